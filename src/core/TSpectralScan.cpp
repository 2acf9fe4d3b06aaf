/*
 * Stores, reloads, copies and corrects wavelength scans, from a plain scan with one set of arm
 * settings to scans with a fixed or an offset second arm. A record is built in layers: a class
 * lets its base write first and then adds its own fields, and the data follow once the last
 * layer's fields are out. Correction factors sit in arrays parallel to the data, guarded by the
 * shared stored and applied flags. Drawing, peak search and corrected copies work on a copy of the
 * data divided by the applied factors, and zero factors are gathered in one notice per call.
 */
#include "core/TSpectralScan.h"

#include "core/MeasurementClasses.h"
#include "core/NumberFormat.h"
#include "core/TCorrFiles.h"
#include "core/TVugFile.h"

#include "core/ModelOptions.h"
#include "core/TFixedWaveScan.h"
#include "core/MeasurementFiles.h"
#include "core/TMeasContainer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kSpectralCode = 100;
constexpr int32_t kExEmCode = 200;
constexpr int32_t kSynCode = 300;
constexpr int32_t kWrittenVersion = 110;
constexpr int32_t kExEmWrittenVersion = 200;
// These objects are not used by name; constructing them at program start ties the type codes 100,
// 200 and 300 to their classes. The same codes decide in the write and read methods which layer
// handles the data.
const vexa::ScanClassRegistration<TSpectralScan> spectralRegistration(kSpectralCode);
const vexa::ScanClassRegistration<TExEmSpectralScan> exEmRegistration(kExEmCode);
const vexa::ScanClassRegistration<TSynSpectralScan> synRegistration(kSynCode);

void addRow(std::vector<std::string>& names, std::vector<std::string>& values, const char* name,
            std::string value)
{
    names.emplace_back(name);
    values.push_back(std::move(value));
}

std::string nm(float value)
{
    return vexa::Format("%.2fnm", static_cast<double>(value));
}
} // namespace

TSpectralScan::TSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TScan(name, typeCode, typeName, 1)
{
}

void TSpectralScan::AssignTo(TMeasurement& dest) const
{
    // Copies only the fields that the destination's class also has, then passes the destination
    // up. A destination of a less derived class therefore still receives the layers it shares with
    // this scan.
    if (auto* d = dynamic_cast<TSpectralScan*>(&dest)) {
        d->FDwell = FDwell;
        d->FRepeats = FRepeats;
        d->FLampSource = FLampSource;
        d->FArmSettings.Assign(FArmSettings);
        d->FTemperature = FTemperature;
        d->FTempUnit = FTempUnit;
    }
    TScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TSpectralScan::NewInstance() const
{
    return std::make_unique<TSpectralScan>("", 0, "");
}

int32_t TSpectralScan::HeaderSize() const
{
    // The 18 bytes are version, dwell, repeats and temperature (4 each) plus the closing NULs of
    // the lamp source and the temperature unit. This counts the layout that WriteToFile produces;
    // a record of version 100 lacks the temperature fields and is shorter.
    return TScan::HeaderSize() + static_cast<int32_t>(FLampSource.size()) +
           FArmSettings.RecordSize() + static_cast<int32_t>(FTempUnit.size()) + 18;
}

void TSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    // The size has to be known before the base layers are written. For codes 200 and 300 the
    // subclass has already stored its own longer size before calling here, and the test keeps that
    // from being overwritten with this shorter one.
    if (FTypeCode == kSpectralCode)
        FHeaderSize = HeaderSize();
    TScan::WriteToFile(file);
    // The version is raised whatever was read, because the temperature fields below are always
    // written and the reader expects them only above version 100.
    FSpectralVersion = kWrittenVersion;
    file.writeInt32(FSpectralVersion);
    file.writeFloat(FDwell);
    file.writeInt32(FRepeats);
    WriteNulString(file, FLampSource);
    FArmSettings.WriteToFile(file);
    file.writeFloat(FTemperature);
    WriteNulString(file, FTempUnit);
    // With another type code more header fields follow, so the subclass writes the data after
    // them.
    if (FTypeCode == kSpectralCode)
        WriteData(file);
}

void TSpectralScan::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    // Adds to the list and never clears it, so the entries of the base layers stay in front.
    TScan::NonFiniteFields(out);
    if (!std::isfinite(FDwell))
        out.emplace_back("dwell time", FDwell);
    if (!std::isfinite(FTemperature))
        out.emplace_back("temperature", FTemperature);
}

void TSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TScan::ReadFromFile(file);
    FSpectralVersion = file.readInt32();
    FDwell = file.readFloat();
    FRepeats = file.readInt32();
    ReadNulString(file, FLampSource);
    FArmSettings.ReadFromFile(file);
    // Records up to version 100 end this layer at the arm settings. Reading on regardless would
    // take the next layer's bytes as a temperature; skipped, both fields keep the values they had.
    if (FSpectralVersion > 100) {
        FTemperature = file.readFloat();
        ReadNulString(file, FTempUnit);
    }
    // Mirrors WriteToFile: only a plain spectral scan has its data directly after these fields.
    // The subclasses read their remaining fields first and then call ReadData themselves.
    if (FTypeCode == kSpectralCode) {
        ReadData(file);
        UpdateYRange();
    }
}

void TSpectralScan::SetScanParameters(float start, float stop, float step, float dwellS,
                                      int32_t repeats)
{
    SetRange(start, stop, step);
    FDwell = dwellS;
    FRepeats = repeats;
}

void TSpectralScan::SetTemperature(const std::string& unit, float value)
{
    FTempUnit = unit;
    FTemperature = value;
}

void TSpectralScan::GetTemperature(float& value, std::string& unit) const
{
    value = FTemperature;
    unit = FTempUnit;
}

void TSpectralScan::AddRangeRows(std::vector<std::string>& names,
                                 std::vector<std::string>& values) const
{
    // Range rows are kept apart from AddInfoRows so that the subclasses can reuse them and then
    // list two arms instead of one.
    TScan::AddRangeRows(names, values);
    names.emplace_back("Dwell ");
    values.push_back(vexa::Format("%.2fs", static_cast<double>(FDwell)));
    names.emplace_back("Repeats ");
    values.push_back(vexa::Format("%d", FRepeats));
}

void TSpectralScan::AddInfoRows(std::vector<std::string>& names,
                                std::vector<std::string>& values) const
{
    AddRangeRows(names, values);
    // The scanned arm is recognised by a case-sensitive search of the type name: one containing
    // "Ex" labels the rows as excitation, any other as emission.
    const bool excitation = GetTypeName().find("Ex") != std::string::npos;
    AddArmSettingsRows(FArmSettings, excitation ? "Ex" : "Em", names, values);
    AddTemperatureRow(names, values);
}

void TSpectralScan::AddTemperatureRow(std::vector<std::string>& names,
                                      std::vector<std::string>& values) const
{
    // An empty unit means that no temperature is listed, even if the value is not 0. With the unit
    // "C", 25 is shown as "25.00C".
    if (FTempUnit.empty())
        return;
    names.emplace_back("Temp ");
    values.push_back(vexa::Format("%.2f%s", static_cast<double>(FTemperature), FTempUnit.c_str()));
}

void TSpectralScan::GetCorrection(vexa::FloatArray& values, int /*kind*/) const
{
    // The result has one value per point, and stays all zero when the reference detector file has
    // no name. Callers can thus rely on the length but must expect zeros.
    values.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    TCorrFile& file = CorrFiles().File(TCorrFiles::RefDetector);
    if (!file.GetFileName().empty())
        file.FillNormalised(*this, values);
}

void TSpectralScan::ImportVugRecord(const TVugFile& vug)
{
    TScan::ImportVugRecord(vug);
    FDwell = vug.extFloat(20);
    // Absorption and emission files were scanned by the emission arm.
    const bool emissionArm = vug.ScanKind == 101 || vug.ScanKind == 102;
    // The scanned arm's polariser and slit come from fields 83 and 12 for emission, 80 and 8 for
    // excitation. TExEmSpectralScan picks the opposite set for its fixed arm, so the two choices
    // must stay mirrored.
    const std::string polariser = vug.extText(emissionArm ? 83 : 80);
    FArmSettings.PolIn = VugPolariserPresent(polariser) ? 1 : 0;
    FArmSettings.PolAngle = VugPolariserAngle(polariser);
    FArmSettings.Slit = vug.extFloat(emissionArm ? 12 : 8);
    FTemperature = vug.extFloat(24);
    FTempUnit = VugTemperatureUnit(vug.extText(95));
    FRepeats = VugWholeNumber(vug, 28, "repeat count");
}

// --- TCorrSpectralScan -------------------------------------------------------

TCorrSpectralScan::TCorrSpectralScan(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TSpectralScan(name, typeCode, typeName)
{
}

// An array longer than the point count is accepted, since copying and writing take only the first
// FPointCount values. A negative count is treated as 0.
bool TCorrSpectralScan::holdsPoints(const vexa::FloatArray& values) const
{
    return values.size() >= static_cast<size_t>(std::max(FPointCount, 0));
}

bool TCorrSpectralScan::HasCorrectionData(int flag) const
{
    // Flag 0 is the reference array, 1 the scan correction and 2 the second correction. The last
    // is judged by its flag alone here, because in TExEmSpectralScan it is a single number with no
    // length to check; TSynSpectralScan adds the check for its array.
    switch (flag) {
    case 0:
        return FStored[0] && holdsPoints(FReference);
    case 1:
        return FStored[1] && holdsPoints(FScanCorr);
    default:
        return FStored[2];
    }
}

void TCorrSpectralScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TCorrSpectralScan*>(&dest)) {
        for (int i = 0; i < 3; ++i) {
            // A flag is copied only if its data can be copied too. With 5 points and 3 reference
            // values, the copy gets an empty reference array and both reference flags off, so it
            // never claims values that it lacks.
            const bool present = HasCorrectionData(i);
            d->FStored[static_cast<size_t>(i)] = present;
            d->FApplied[static_cast<size_t>(i)] = FApplied[static_cast<size_t>(i)] && present;
        }
        d->FCorrArm = FCorrArm;
        const auto n = static_cast<ptrdiff_t>(std::max(FPointCount, 0));
        d->FScanCorr.clear();
        d->FReference.clear();
        if (HasCorrectionData(1))
            d->FScanCorr.assign(FScanCorr.begin(), FScanCorr.begin() + n);
        if (HasCorrectionData(0))
            d->FReference.assign(FReference.begin(), FReference.begin() + n);
    }
    TSpectralScan::AssignTo(dest);
}

int32_t TCorrSpectralScan::HeaderSize() const
{
    // Version (4), three flag bytes (3) and the arm number (4) make 11.
    return TSpectralScan::HeaderSize() + 11;
}

void TCorrSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    // Clears flags whose data are missing or too short, in this scan itself and before anything is
    // written. The flag bytes tell the reader which arrays follow, and writeArray takes
    // FPointCount floats from a flagged array without checking its length.
    for (int i = 0; i < 3; ++i) {
        const bool present = HasCorrectionData(i);
        FStored[static_cast<size_t>(i)] = present;
        FApplied[static_cast<size_t>(i)] = FApplied[static_cast<size_t>(i)] && present;
    }
    TSpectralScan::WriteToFile(file);
    FCorrVersion = kWrittenVersion;
    file.writeInt32(FCorrVersion);
    for (bool flag : FStored)
        file.writeByte(flag ? 1 : 0);
    file.writeInt32(FCorrArm);
}

void TCorrSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TSpectralScan::ReadFromFile(file);
    FCorrVersion = file.readInt32();
    for (bool& flag : FStored)
        flag = file.readByte() != 0;
    if (FCorrVersion > 100)
        FCorrArm = file.readInt32();
    // Only the stored flags are in the record, so after loading each stored correction counts as
    // applied.
    FApplied = FStored;
}

void TCorrSpectralScan::readArray(vexa::NativeReader& file, int flag, vexa::FloatArray& values)
{
    // The length is not in front of the array: it is FPointCount, which the base layers must have
    // read already. Without the flag nothing is consumed and the array keeps its content.
    if (FStored[static_cast<size_t>(flag)])
        values = file.readFloats(FPointCount);
}

void TCorrSpectralScan::writeArray(vexa::NativeWriter& file, int flag,
                                   const vexa::FloatArray& values) const
{
    // Needs at least FPointCount values in a flagged array. The test must match the one in
    // readArray, or the arrays after this one would be read from the wrong place.
    if (FStored[static_cast<size_t>(flag)])
        file.writeFloats(values.data(), FPointCount);
}

void TCorrSpectralScan::DropLeadingPoints(int32_t index, int32_t count)
{
    TSpectralScan::DropLeadingPoints(index, count);
    // The correction arrays must lose the same points as the data, otherwise factor i would no
    // longer belong to data value i. TruncatePoints and ReversePointArrays keep the same pairing.
    if (FStored[1])
        DropLeadingValues(FScanCorr, index, count);
    if (FStored[0])
        DropLeadingValues(FReference, index, count);
}

void TCorrSpectralScan::TruncatePoints(int32_t count)
{
    TSpectralScan::TruncatePoints(count);
    // A negative count empties the arrays. An array shorter than count is padded with zeros by
    // resize, and those then act as zero factors.
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (FStored[1])
        FScanCorr.resize(n);
    if (FStored[0])
        FReference.resize(n);
}

void TCorrSpectralScan::ReversePointArrays()
{
    TSpectralScan::ReversePointArrays();
    if (FStored[1])
        ReverseValues(FScanCorr, FPointCount);
    if (FStored[0])
        ReverseValues(FReference, FPointCount);
}

void TCorrSpectralScan::ImportVugRecord(const TVugFile& vug)
{
    TSpectralScan::ImportVugRecord(vug);
    FCorrArm = 1;
}

void TCorrSpectralScan::GetCorrection(vexa::FloatArray& values, int kind) const
{
    values.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    // Kind 0 uses the reference detector file if FUseRefFile is set; otherwise the file depends on
    // the kind and the scanned arm's detector. ForKind may give no file, and the values then stay
    // zero.
    TCorrFile* file = kind == 0 && FUseRefFile ? &CorrFiles().File(TCorrFiles::RefDetector)
                                               : CorrFiles().ForKind(kind, FArmSettings.DetIndex);
    if (file)
        file->FillNormalised(*this, values);
}

void TCorrSpectralScan::SetCorrectionFlags(bool scan, bool second, bool reference)
{
    // The arguments arrive as scan, second, reference, but the arrays hold reference at index 0,
    // scan at 1 and second at 2. Every use of FStored and FApplied relies on that order.
    FStored = {reference, scan, second};
    FApplied = FStored;
}

void TCorrSpectralScan::GetCorrectionFlags(std::array<bool, 3>& stored,
                                           std::array<bool, 3>& applied) const
{
    stored = FStored;
    applied = FApplied;
}

void TCorrSpectralScan::divideByArray(vexa::FloatArray& values, const vexa::FloatArray& factors,
                                      float offsetNm, ZeroCorrectionNotice& notice) const
{
    // Stops at the shorter array, so values without a factor stay as they are. The wavelength
    // passed along belongs to the point: with FXMin 300, step 0.5 and offset 20, index 4 gives
    // 322.
    const size_t n = std::min(values.size(), factors.size());
    for (size_t i = 0; i < n; ++i)
        DivideByCorrection(values[i], factors[i], FXMin + static_cast<float>(i) * FStep + offsetNm,
                           notice);
}

namespace {
// The first PointCount data values (zeros past the end of a short array).
void copyData(const TScan& scan, vexa::FloatArray& values)
{
    // With a point count of 5, three stored values give those three and two zeros, and eight give
    // the first five. The target must not be the scan's own data vector, because assign may not
    // read from the vector it fills.
    const vexa::FloatArray& data = scan.Data();
    const size_t n = static_cast<size_t>(std::max(scan.GetPointCount(), 0));
    values.assign(data.begin(), data.begin() + static_cast<ptrdiff_t>(std::min(n, data.size())));
    values.resize(n);
}
} // namespace

// --- TExEmSpectralScan -------------------------------------------------------

TExEmSpectralScan::TExEmSpectralScan(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TCorrSpectralScan(name, typeCode, typeName)
{
}

void TExEmSpectralScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TExEmSpectralScan*>(&dest)) {
        d->FFixedArm.Assign(FFixedArm);
        d->FFixedCorr = FFixedCorr;
    }
    TCorrSpectralScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TExEmSpectralScan::NewInstance() const
{
    return std::make_unique<TExEmSpectralScan>("", 0, "");
}

int32_t TExEmSpectralScan::HeaderSize() const
{
    return TCorrSpectralScan::HeaderSize() + FFixedArm.RecordSize() + 4;
}

void TExEmSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    // An old scan is written as version 200, whose data are drawn as
    // stored: it takes the values it is drawn with now, so that the file
    // reopens showing what was saved. Zero factors were told when drawn.
    if (FExEmVersion == 100) {
        // The corrected values overwrite FData in place, so saving changes the scan in memory as
        // well. Setting FExEmVersion to 200 further down keeps a second save from dividing them
        // again.
        vexa::FloatArray values;
        ZeroCorrectionNotice quiet;
        correctOldData(values, quiet);
        std::copy(values.begin(), values.begin() + static_cast<ptrdiff_t>(
                                                       std::min(values.size(), FData.size())),
                  FData.begin());
    }
    FHeaderSize = HeaderSize();
    TCorrSpectralScan::WriteToFile(file);
    FExEmVersion = kExEmWrittenVersion;
    file.writeInt32(FExEmVersion);
    FFixedArm.WriteToFile(file);
    // The order is data, scan correction, fixed factor, reference, which is not the order of the
    // flag indexes. ReadFromFile repeats it exactly.
    WriteData(file);
    writeArray(file, 1, FScanCorr);
    if (FStored[2])
        file.writeFloat(FFixedCorr);
    writeArray(file, 0, FReference);
}

void TExEmSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TCorrSpectralScan::ReadFromFile(file);
    FExEmVersion = file.readInt32();
    FFixedArm.ReadFromFile(file);
    ReadData(file);
    readArray(file, 1, FScanCorr);
    if (FStored[2])
        FFixedCorr = file.readFloat();
    readArray(file, 0, FReference);
}

float TExEmSpectralScan::ValueAtX(float x) const
{
    // A negative index would become a huge size_t here, which the bound check on FScanCorr turns
    // away.
    const size_t i = static_cast<size_t>(IndexOfX(x));
    float value = TScan::ValueAtX(x);
    ZeroCorrectionNotice notice;
    if (FApplied[1] && HasCorrectionData(1) && FExEmVersion == 100 && i < FScanCorr.size())
        DivideByCorrection(value, FScanCorr[i], x, notice);
    if (FApplied[2] && FFixedCorr != 0)
        DivideByCorrection(value, FFixedCorr, FFixedArm.Wavelength, notice);
    notice.Show();
    return value;
}

void TExEmSpectralScan::correctOldData(vexa::FloatArray& values,
                                       ZeroCorrectionNotice& notice) const
{
    copyData(*this, values);
    // The values are already a plain copy at this point. They stay so for scans newer than version
    // 100, whose data are drawn as stored, and when the option to correct old files is off.
    if (FExEmVersion != 100 || !vexa::correctOldFilesOnOpen())
        return;
    if (FApplied[1] && HasCorrectionData(1))
        divideByArray(values, FScanCorr, 0, notice);
    // A factor of 0 stands for no correction; UpdateFixedCorrectionFor sets it when it finds no
    // file. Testing it here skips the division instead of reporting every point as a zero factor.
    if (FApplied[2] && FFixedCorr != 0) {
        for (float& v : values)
            DivideByCorrection(v, FFixedCorr, FFixedArm.Wavelength, notice);
    }
}

void TExEmSpectralScan::ApplyCorrections(vexa::FloatArray& values)
{
    ZeroCorrectionNotice notice;
    correctOldData(values, notice);
    // A scan that has not been added to a container has no saved state to change, hence the null
    // test.
    if (FApplied[1] && HasCorrectionData(1) && FExEmVersion == 100 && FContainer)
        FContainer->Saved = false;
    notice.Show();
    // The scan's own Y range is set from the values handed out, so the call changes the scan
    // although its data stay untouched.
    SetYRangeFromData(std::span<const float>(values.data(), values.size()));
}

// Divides by the applied factors whatever the version and the option for old files, unlike
// ApplyCorrections. It starts from the stored data, so repeated calls give the same values and do
// not add up.
void TExEmSpectralScan::ApplyCorrectionsAlways(vexa::FloatArray& values)
{
    copyData(*this, values);
    ZeroCorrectionNotice notice;
    if (FApplied[2] && FFixedCorr != 0) {
        for (float& v : values)
            DivideByCorrection(v, FFixedCorr, FFixedArm.Wavelength, notice);
    }
    if (FApplied[1] && HasCorrectionData(1))
        divideByArray(values, FScanCorr, 0, notice);
    notice.Show();
    SetYRangeFromData(std::span<const float>(values.data(), values.size()));
}

void TExEmSpectralScan::GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                                          std::vector<std::string>& names) const
{
    GetCorrectionFlags(stored, applied);
    names = {"Scan File", "Fixed Value", "QC Data"};
}

void TExEmSpectralScan::UpdateFixedCorrection(int kind)
{
    UpdateFixedCorrectionFor(kind, FFixedArm.DetIndex);
}

void TExEmSpectralScan::UpdateFixedCorrectionFor(int kind, int detectorIndex)
{
    TCorrFile* file = CorrFiles().ForKind(kind, detectorIndex);
    // Without a file the factor becomes 0, which the correction methods skip. The value belongs to
    // the fixed arm's wavelength, so it has to be fetched again when that wavelength or the
    // detector changes.
    FFixedCorr = file ? file->LoadedValueAt(FFixedArm.Wavelength) : 0.0f;
}

void TExEmSpectralScan::AddInfoRows(std::vector<std::string>& names,
                                    std::vector<std::string>& values) const
{
    AddRangeRows(names, values);
    // The name test decides which arm moved: with "Ex" the scanned arm is listed as excitation and
    // the fixed one as emission, otherwise the reverse. The excitation rows come first in both
    // cases.
    if (GetTypeName().find("Ex") != std::string::npos) {
        AddArmSettingsRows(FArmSettings, "Ex", names, values);
        addRow(names, values, "Em ", nm(FFixedArm.Wavelength));
        AddArmSettingsRows(FFixedArm, "Em", names, values);
    } else {
        addRow(names, values, "Ex ", nm(FFixedArm.Wavelength));
        // The fixed excitation arm's slit is listed only when above 0.
        TArmSettings fixed = FFixedArm;
        // Works on a copy, since the method is const and the stored slit must keep its value.
        if (fixed.Slit < 0)
            fixed.Slit = 0;
        AddArmSettingsRows(fixed, "Ex", names, values);
        AddArmSettingsRows(FArmSettings, "Em", names, values);
    }
    AddTemperatureRow(names, values);
}

void TExEmSpectralScan::ImportVugRecord(const TVugFile& vug)
{
    TCorrSpectralScan::ImportVugRecord(vug);
    const bool emissionScanned = vug.ScanKind == 101 || vug.ScanKind == 102;
    // The arm that stood still: the excitation arm when the emission arm
    // scanned, else the emission arm.
    FFixedArm.Wavelength = vug.extFloat(emissionScanned ? 0 : 4);
    const std::string polariser = vug.extText(emissionScanned ? 80 : 83);
    FFixedArm.PolIn = VugPolariserPresent(polariser) ? 1 : 0;
    FFixedArm.PolAngle = VugPolariserAngle(polariser);
    FFixedArm.Slit = vug.extFloat(emissionScanned ? 8 : 12);
}

// --- TSynSpectralScan --------------------------------------------------------

TSynSpectralScan::TSynSpectralScan(const std::string& name, int32_t typeCode,
                                   const std::string& typeName)
    : TCorrSpectralScan(name, typeCode, typeName)
{
}

bool TSynSpectralScan::HasCorrectionData(int flag) const
{
    // The second correction is an array here, one factor per point, so its length must be checked
    // as for the other two.
    if (flag == 2)
        return FStored[2] && holdsPoints(FOffsetCorr);
    return TCorrSpectralScan::HasCorrectionData(flag);
}

void TSynSpectralScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TSynSpectralScan*>(&dest)) {
        d->FOffsetArm.Assign(FOffsetArm);
        d->FOffsetCorr.clear();
        // Copied under the same test that decides the stored flag in the base class, and cut to
        // the point count, so that flag and array agree in the copy.
        if (HasCorrectionData(2))
            d->FOffsetCorr.assign(FOffsetCorr.begin(),
                                  FOffsetCorr.begin() + static_cast<ptrdiff_t>(std::max(FPointCount, 0)));
    }
    TCorrSpectralScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TSynSpectralScan::NewInstance() const
{
    return std::make_unique<TSynSpectralScan>("", 0, "");
}

int32_t TSynSpectralScan::HeaderSize() const
{
    return TCorrSpectralScan::HeaderSize() + FOffsetArm.RecordSize() + 4;
}

void TSynSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    FHeaderSize = HeaderSize();
    TCorrSpectralScan::WriteToFile(file);
    file.writeInt32(FSynVersion);
    FOffsetArm.WriteToFile(file);
    // Data, scan correction, offset correction, reference: the arrays follow in this order, not by
    // flag index, and carry no lengths. ReadFromFile must keep to it.
    WriteData(file);
    writeArray(file, 1, FScanCorr);
    writeArray(file, 2, FOffsetCorr);
    writeArray(file, 0, FReference);
}

void TSynSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TCorrSpectralScan::ReadFromFile(file);
    FSynVersion = file.readInt32();
    FOffsetArm.ReadFromFile(file);
    ReadData(file);
    readArray(file, 1, FScanCorr);
    readArray(file, 2, FOffsetCorr);
    readArray(file, 0, FReference);
}

void TSynSpectralScan::DropLeadingPoints(int32_t index, int32_t count)
{
    TCorrSpectralScan::DropLeadingPoints(index, count);
    // The offset factors are parallel to the data too, and the base class does not know this
    // array, so each method that changes the points has to treat it here.
    if (FStored[2])
        DropLeadingValues(FOffsetCorr, index, count);
}

void TSynSpectralScan::TruncatePoints(int32_t count)
{
    TCorrSpectralScan::TruncatePoints(count);
    if (FStored[2])
        FOffsetCorr.resize(static_cast<size_t>(std::max(count, 0)));
}

void TSynSpectralScan::ReversePointArrays()
{
    TCorrSpectralScan::ReversePointArrays();
    if (FStored[2])
        ReverseValues(FOffsetCorr, FPointCount);
}

float TSynSpectralScan::ValueAtX(float x) const
{
    const size_t i = static_cast<size_t>(IndexOfX(x));
    float value = TScan::ValueAtX(x);
    ZeroCorrectionNotice notice;
    if (FApplied[1] && HasCorrectionData(1) && i < FScanCorr.size())
        DivideByCorrection(value, FScanCorr[i], x, notice);
    if (FApplied[2] && HasCorrectionData(2) && i < FOffsetCorr.size())
        DivideByCorrection(value, FOffsetCorr[i], x, notice);
    notice.Show();
    return value;
}

void TSynSpectralScan::applyCorrections(vexa::FloatArray& values, bool clear)
{
    copyData(*this, values);
    ZeroCorrectionNotice notice;
    if (FApplied[1] && HasCorrectionData(1)) {
        divideByArray(values, FScanCorr, 0, notice);
        // Switches off only the applied flag, while the stored flag and the factors remain. If the
        // caller keeps the divided values as the scan's data, a later ApplyCorrections does not
        // divide them again.
        if (clear)
            FApplied[1] = false;
    }
    if (FApplied[2] && HasCorrectionData(2)) {
        // The second arm runs a fixed distance from the scanned one, so its wavelength is the
        // point's plus the offset: 300 nm with an offset of 20 gives 320.
        divideByArray(values, FOffsetCorr, FOffsetArm.Wavelength, notice);
        if (clear)
            FApplied[2] = false;
    }
    notice.Show();
    SetYRangeFromData(std::span<const float>(values.data(), values.size()));
}

void TSynSpectralScan::ApplyCorrections(vexa::FloatArray& values)
{
    applyCorrections(values, false);
}

void TSynSpectralScan::ApplyAndClearCorrections(vexa::FloatArray& values)
{
    applyCorrections(values, true);
}

void TSynSpectralScan::GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                                         std::vector<std::string>& names) const
{
    GetCorrectionFlags(stored, applied);
    names = {"Scan File", "Offset File", "QC Data"};
}

void TSynSpectralScan::AddInfoRows(std::vector<std::string>& names,
                                   std::vector<std::string>& values) const
{
    AddRangeRows(names, values);
    AddArmSettingsRows(FArmSettings, "Ex", names, values);
    addRow(names, values, "EmOff ", nm(FOffsetArm.Wavelength));
    AddArmSettingsRows(FOffsetArm, "Em", names, values);
    AddTemperatureRow(names, values);
}

void TSynSpectralScan::ImportVugRecord(const TVugFile& vug)
{
    TCorrSpectralScan::ImportVugRecord(vug);
    // The second arm is always taken from the emission fields. For scan kinds other than 101 and
    // 102 the base class has taken the excitation fields, so both arms are covered.
    FOffsetArm.Wavelength = vug.extFloat(4);
    const std::string polariser = vug.extText(83);
    FOffsetArm.PolIn = VugPolariserPresent(polariser) ? 1 : 0;
    FOffsetArm.PolAngle = VugPolariserAngle(polariser);
    FOffsetArm.Slit = vug.extFloat(12);
}

// --- free functions ----------------------------------------------------------

void BuildCorrectionArray(const TScan& scan, vexa::FloatArray& values, int kind, int detectorIndex)
{
    values.assign(static_cast<size_t>(std::max(scan.GetPointCount(), 0)), 0.0f);
    if (TCorrFile* file = CorrFiles().ForKind(kind, detectorIndex))
        file->FillNormalised(scan, values);
}

std::unique_ptr<TMeasurement> CopyScanCorrected(TScan& scan)
{
    std::unique_ptr<TMeasurement> copy = CopyScan(scan);
    // The unchecked casts to the source's class below rely on CopyScan returning an object of that
    // same class.
    auto& target = static_cast<TScan&>(*copy);
    if (auto* corr = dynamic_cast<TCorrSpectralScan*>(&scan)) {
        // The source's data are divided straight into the copy's vector. The copy's flags must
        // then be cleared, or its values would be divided a second time when drawn, and its Y
        // range is taken anew from the new data.
        corr->ApplyCorrections(target.Data());
        static_cast<TCorrSpectralScan&>(target).SetCorrectionFlags(false, false, false);
        target.UpdateYRange();
    } else if (auto* fixed = dynamic_cast<TFixedWaveScan*>(&scan)) {
        fixed->ApplyCorrections(target.Data());
        static_cast<TFixedWaveScan&>(target).SetCorrectionFlags(false, false, false);
        target.UpdateYRange();
    }
    return copy;
}

void GetCorrectedData(TScan& scan, vexa::FloatArray& values)
{
    // Scans without corrections fall through to a plain copy. For the others, ApplyCorrections
    // also updates the scan's Y range, which is why the scan is not const.
    if (auto* corr = dynamic_cast<TCorrSpectralScan*>(&scan))
        corr->ApplyCorrections(values);
    else if (auto* fixed = dynamic_cast<TFixedWaveScan*>(&scan))
        fixed->ApplyCorrections(values);
    else
        copyData(scan, values);
}

float GetCorrectedPeakX(TScan& scan)
{
    vexa::FloatArray values;
    GetCorrectedData(scan, values);
    // max_element keeps the first of equal largest values.
    const auto peak = std::max_element(values.begin(), values.end());
    // With GetXMin 400, step 2 and the peak at index 5 the result is 410. An empty scan gives
    // index 0, and so the start of the range.
    const auto index = static_cast<float>(peak - values.begin());
    return scan.GetXMin() + index * scan.GetStep();
}
