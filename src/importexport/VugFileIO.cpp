/*
 * Converts legacy Vug files between bytes and a TVugFile record. Loading passes from LoadVugFile
 * to ReadVug, which takes the blocks in file order, lets the header words decide which optional
 * blocks follow, and then derives range, kind and axis texts. Saving passes from SaveVugFile to
 * SerialiseVug, which checks the block sizes against those same header words before any file is
 * opened. The plausibility test stands apart and looks at the header alone.
 */
#include "importexport/VugFileIO.h"

#include "core/CoreExceptions.h"
#include "core/FilePath.h"
#include "platform/UiService.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>
#include <cstring>

namespace vexa {

namespace {

// Goes through unsigned char so that a byte of 0x80 or more is not sign-extended into the other
// half. Bytes E7 03 give 0x03E7 = 999, FF FF give -1.
int16_t int16At(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

// Builds the bits by shifting, so the result does not depend on the host's byte order, and copies
// them with memcpy because p need not be aligned for a float.
float floatAt(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const uint32_t bits = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                          (uint32_t(b[3]) << 24);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void putInt16(QByteArray& out, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
}

// The inverse of floatAt: lowest byte first, with the bit pattern kept exactly.
void putFloat(QByteArray& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void putFloats(QByteArray& out, const std::vector<float>& values)
{
    for (float v : values)
        putFloat(out, v);
}

// Changes ASCII letters only, so the comparisons in the decoders do not depend on the locale.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Reads exactly n bytes or raises the end-of-file error.
QByteArray readExactly(QIODevice& device, qint64 n)
{
    // Refuses a too large block before a buffer is allocated for it. A sequential device may
    // report only what has arrived so far, so there the size check after the read decides.
    if (n > device.bytesAvailable() && !device.isSequential())
        throw readBeyondEnd();
    QByteArray bytes = device.read(n);
    if (bytes.size() != n)
        throw readBeyondEnd();
    return bytes;
}

std::vector<float> floatsOf(const QByteArray& bytes)
{
    std::vector<float> values(static_cast<size_t>(bytes.size() / 4));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = floatAt(bytes.constData() + 4 * i);
    return values;
}

// Reading and writing both ask these two predicates, which keeps the layout the same in both
// directions.
bool hasSecondBlock(const TVugFile& vug) { return vug.DataFlag == -1 && vug.FileType <= 0; }
bool hasFitBlock(const TVugFile& vug)
{
    return (vug.FileType == 5 || vug.FileType == 6) && vug.AuxWord > 0;
}

} // namespace

bool IsValidVugHeader(const QByteArray& bytes)
{
    if (bytes.size() < kVugHeaderBytes)
        return false;
    const char* p = bytes.constData();
    const int16_t fileType = int16At(p);
    const bool reservedZero = int16At(p + 6) == 0 && int16At(p + 8) == 0;
    const int16_t first = int16At(p + 12);
    const int16_t last = int16At(p + 14);
    if (last < first)
        return false;
    // Offset 28 is tested here but 32 below. A 999 file failing this test also fails the next one,
    // since 999 exceeds 14.
    if (fileType == 999 && reservedZero && floatAt(p + 28) == 0.0f && floatAt(p + 44) == 0.0f)
        return true;
    return fileType >= -9 && fileType <= 14 && last <= 9999 && reservedZero &&
           floatAt(p + 32) == 0.0f && floatAt(p + 44) == 0.0f;
}

bool IsValidVugFile(const std::string& path)
{
    const QString name = pathToQString(path);
    const QFileInfo info(name);
    if (!info.exists() || !info.isFile())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than the header yields fewer bytes, which IsValidVugHeader rejects.
    return IsValidVugHeader(file.read(kVugHeaderBytes));
}

void ReadVug(TVugFile& vug, QIODevice& device)
{
    // Filled locally and moved into vug at the very end, so an exception on the way leaves the
    // caller's record unchanged.
    TVugFile in;
    const QByteArray header = readExactly(device, kVugHeaderBytes);
    const char* p = header.constData();
    in.FileType = int16At(p);
    in.DataFlag = int16At(p + 2);
    in.AuxWord = int16At(p + 4);
    in.Reserved1 = int16At(p + 6);
    in.Reserved2 = int16At(p + 8);
    in.ExtFlag = int16At(p + 10);
    in.FirstChannel = int16At(p + 12);
    in.LastChannel = int16At(p + 14);
    in.AcqTime = floatAt(p + 16);
    in.XStep = floatAt(p + 20);
    // The floats after AcqTime and XStep, from offset 24 up to the end of the 48-byte header.
    for (size_t i = 0; i < in.HeaderBRest.size(); ++i)
        in.HeaderBRest[i] = floatAt(p + 24 + 4 * static_cast<int>(i));
    // Must precede the size calculation, which would otherwise give zero or a negative count.
    if (in.LastChannel < in.FirstChannel)
        throw EInOutError("The last channel of the VUG file lies below its first channel");

    // At most 65536 values: the 16-bit channels bound every block size.
    const qint64 values = qint64(in.LastChannel) - in.FirstChannel + 1;
    in.DataBlock = floatsOf(readExactly(device, 4 * values));
    if (in.ExtFlag == -1) {
        const QByteArray ext = readExactly(device, kVugExtBlockBytes);
        std::memcpy(in.ExtBlock.data(), ext.constData(), kVugExtBlockBytes);
    }
    if (hasSecondBlock(in))
        in.SecondDataBlock = floatsOf(readExactly(device, 4 * values));
    if (hasFitBlock(in)) {
        // With AuxWord 2 this reads 8 * 2 + 4 = 20 bytes.
        const QByteArray fit = readExactly(device, 8 * qint64(in.AuxWord) + 4);
        in.FitBlock.assign(fit.begin(), fit.end());
    }
    DeriveVugRange(in);
    // Has to be stored before the three calls below, because they choose their texts by
    // in.ScanKind.
    in.ScanKind = DecodeVugScanKind(in);
    in.XTitle = DecodeVugXName(in);
    in.XUnit = DecodeVugXUnit(in);
    in.YTitle = DecodeVugYName(in);
    vug = std::move(in);
}

void LoadVugFile(TVugFile& vug, const std::string& path)
{
    QFile file(pathToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError("Cannot open file " + textOfPath(path), file.error() == QFileDevice::PermissionsError ? kErrorAccessDenied : 0);
    ReadVug(vug, file);
}

bool SerialiseVug(const TVugFile& vug, QByteArray& out)
{
    const qint64 values = qint64(vug.LastChannel) - vug.FirstChannel + 1;
    if (values < 0 || qint64(vug.DataBlock.size()) != values)
        return false;
    if (hasSecondBlock(vug) && qint64(vug.SecondDataBlock.size()) != values)
        return false;
    if (hasFitBlock(vug) && qint64(vug.FitBlock.size()) != 8 * qint64(vug.AuxWord) + 4)
        return false;
    QByteArray bytes;
    // An upper bound: 8 * values covers both data blocks at 4 bytes per value, whether or not the
    // second is written.
    bytes.reserve(int(kVugHeaderBytes + 8 * values + kVugExtBlockBytes + vug.FitBlock.size()));
    for (int16_t w : {vug.FileType, vug.DataFlag, vug.AuxWord, vug.Reserved1, vug.Reserved2,
                      vug.ExtFlag, vug.FirstChannel, vug.LastChannel})
        putInt16(bytes, w);
    putFloat(bytes, vug.AcqTime);
    putFloat(bytes, vug.XStep);
    for (float f : vug.HeaderBRest)
        putFloat(bytes, f);
    putFloats(bytes, vug.DataBlock);
    if (vug.ExtFlag == -1)
        bytes.append(reinterpret_cast<const char*>(vug.ExtBlock.data()), kVugExtBlockBytes);
    if (hasSecondBlock(vug))
        putFloats(bytes, vug.SecondDataBlock);
    if (hasFitBlock(vug))
        bytes.append(reinterpret_cast<const char*>(vug.FitBlock.data()),
                     static_cast<qsizetype>(vug.FitBlock.size()));
    // Assigned only once everything is built, so a refusal above leaves out untouched.
    out = std::move(bytes);
    return true;
}

bool SaveVugFile(const TVugFile& vug, const std::string& path)
{
    QByteArray bytes;
    bool ok = SerialiseVug(vug, bytes);
    if (ok) {
        // QSaveFile writes to a temporary file and replaces the target only in commit(). If open
        // or write fails, commit is skipped and the destructor discards the temporary file.
        QSaveFile file(pathToQString(path));
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok)
        messageBox(QStringLiteral("Unable to write to file ") + pathToQString(path),
                   QStringLiteral("File write error"), MsgIcon::Warning, MsgButtons::Ok);
    return ok;
}

void DeriveVugRange(TVugFile& vug)
{
    // A zero step means plain channel numbers, so 1 is used and XStep itself keeps the 0 that the
    // axis decoders test. Channels 10 to 20 with step 0.5 run from 5 to 10.
    vug.DerivedStep = vug.XStep == 0.0f ? 1.0f : vug.XStep;
    vug.XStart = static_cast<float>(vug.FirstChannel) * vug.DerivedStep;
    vug.XEnd = static_cast<float>(vug.LastChannel) * vug.DerivedStep;
}

int32_t DecodeVugScanKind(const TVugFile& vug)
{
    if (vug.FileType != 999)
        return vug.FileType;
    // Takes precedence over the kind text, which is then not looked at.
    if (vug.AuxWord == -1)
        return 105;
    // Uppercased first, so "em" and "EM" both give 102. A text missing from the table ends as 100.
    const std::string text = upper(VugKindText(vug));
    static const std::pair<const char*, int32_t> kinds[] = {
        {"AB", 101}, {"EM", 102}, {"EX", 103}, {"QC", 104}, {"%T", 102}, {"SY", 106}, {"", 102}};
    for (const auto& [name, kind] : kinds)
        if (text == name)
            return kind;
    return 100;
}

std::string DecodeVugXName(const TVugFile& vug)
{
    switch (vug.ScanKind) {
    case 101: return "Abs Wavelength";
    case 102: return "Em Wavelength";
    case 103:
    case 104:
    case 106: return "Ex Wavelength";
    case 105: return "Temperature";
    // Reached by the time-domain kinds and by 100, where a nonzero step tells a time axis from a
    // channel axis.
    default: return vug.XStep != 0.0f ? "Time" : "Channel";
    }
}

std::string DecodeVugXUnit(const TVugFile& vug)
{
    const int32_t k = vug.ScanKind;
    if ((k >= 101 && k <= 104) || k == 106)
        return "nm";
    if (k == 105)
        return VugTemperatureUnit(vug.extText(95));
    // Follows the same XStep test as DecodeVugXName, so "Time" is paired with "s" and "Channel"
    // with no unit.
    return vug.XStep != 0.0f ? "s" : "";
}

std::string DecodeVugYName(const TVugFile& vug)
{
    const int32_t k = vug.ScanKind;
    if (k == -5)
        return "Anisotropy";
    if (k == -2)
        return "Correlation";
    if (k == -1)
        return "Std Dev";
    // Answers before the unit text is consulted, so for kinds 1 to 14 that text has no effect.
    if (k >= 1 && k <= 14)
        return "Counts";
    const std::string unit = upper(vug.extText(98));
    if (unit == "V")
        return "volts";
    if (unit == "OD")
        return "delta OD";
    // The && binds tighter than the ?:, so "Intensity" needs both kind 0 and DataFlag 1. Other
    // kinds that get this far are "Counts".
    return k == 0 && vug.DataFlag == 1 ? "Intensity" : "Counts";
}

} // namespace vexa
