/*
 * Turns chosen VUG files into containers of scans. RunVugImport sorts the paths and hands them to
 * one importer, which validates them, builds a scan from each record and puts the scans into
 * containers for the caller to show. In measurement and correction imports a file that fails is
 * reported and passed over; in anisotropy sets and maps a failure while building ends the whole
 * import. The importers share an ImportCounter: its value goes into a container's name, and take()
 * moves it on. Files are not cached, so checks and builders load the same path more than once.
 */
#include "importexport/VugImport.h"

#include "core/CoreExceptions.h"
#include "core/FilePath.h"
#include "core/NumberFormat.h"
#include "core/TAnisoContainer.h"
#include "core/TFitScan.h"
#include "core/TFixedWaveScan.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "importexport/VugFileIO.h"
#include "platform/Registry.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// ReadVugImportDir and StoreVugImportDir both use this key, so a folder stored by one import is
// found by the next. Changing the text leaves folders already stored under it unread.
constexpr const char* kPathsKey = "\\Software\\Qorv\\Vexa\\6.10\\Paths";

// The text is taken as Latin-1 with its length given, so each byte becomes one character and a
// zero byte does not cut it short.
void warn(const std::string& text, const char* caption)
{
    messageBox(QString::fromLatin1(text.data(), qsizetype(text.size())),
               QString::fromLatin1(caption), MsgIcon::Warning, MsgButtons::Ok);
}

// Raises a to z and leaves other bytes alone, so the result does not depend on the locale. The
// name and extension checks use it to ignore case; an accented letter still has to match exactly.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string fileNameOf(const std::string& path)
{
    return descriptionOfPath(pathFromQString(QFileInfo(pathToQString(path)).fileName()));
}

// The polarisation of an anisotropy file, from its extension alone: a folder
// or base name holding "HV" says nothing about the file.
std::string extensionOf(const std::string& path)
{
    // suffix() takes what follows the last dot, so "run.a.vv" gives "VV", while VugDisplayName and
    // CheckVugSameBaseName work from the first dot.
    return upper(textOfPath(pathFromQString(QFileInfo(pathToQString(path)).suffix())));
}

// Nothing is kept between calls: a map's kind check, axis check and build each read the file
// again, so it must stay unchanged on disk until the import ends. A read failure leaves as an
// exception for the caller to handle.
TVugFile load(const std::string& path)
{
    TVugFile vug;
    LoadVugFile(vug, path);
    return vug;
}

// Kinds up to 100, negative ones included, are time data: 0 and -5 answer true, 101 and 106 false.
// The choice of container code 1500 or 1000 and the rule against mixed joint containers both rest
// on this border.
bool isTimeDomain(int32_t kind) { return kind <= 100; }

// The scan `build` makes of the record in the file at path. A record it
// cannot take is refused naming the file, as opening a native file does.
template <class Build>
auto fromFile(const std::string& path, Build build)
{
    try {
        return build();
    } catch (const EInOutError& e) {
        // The OS code is carried over so that a handler further out still has the cause.
        // Exceptions of other types pass through unchanged.
        throw EInOutError("File " + textOfPath(path) + " failed to load.\n" + e.message(), e.osCode());
    }
}

// The scan built from the file at path, after telling the operator of any
// value in it that is not a finite number, as opening a native file does.
template <class Scan>
std::unique_ptr<Scan> told(std::unique_ptr<Scan> scan, const std::string& path)
{
    // Only a borrowed pointer is handed over; ownership stays here and goes back to the caller.
    // Callers have turned away a missing scan before they get this far.
    ReportNonFiniteValues(path, {scan.get()}, "Import VUG File");
    return scan;
}

// The importers' lamp-source and detector-name texts: empty.
const std::string kLampSource;
const std::string kDetectorName;

// Makes and fills a scan of the given class. The axis can be turned only after the record has
// supplied the values, so the two calls keep this order. The exact class is returned, not TScan,
// so that the builders can go on to call that class's own setters.
template <class Scan>
std::unique_ptr<Scan> importScan(const TVugFile& vug, const std::string& name, int32_t code,
                                 const std::string& typeName)
{
    auto scan = std::make_unique<Scan>(name, code, typeName);
    scan->ImportVugRecord(vug);
    // A record whose step is negative counts its x down; the program keeps
    // every axis rising (a falling one is neither drawn nor fitted), so its
    // values are taken in reverse order, each at its x.
    scan->MakeAxisRising();
    return scan;
}

// Shares its class and code 200 with buildEmission. The two differ in type name and in the
// detector setter, SetFixedDetectorName here and SetDetectorName there, so one cannot stand in for
// the other.
std::unique_ptr<TScan> buildExcitation(const TVugFile& vug, const std::string& name)
{
    auto scan = importScan<TExEmSpectralScan>(vug, name, 200, "Excitation Scan");
    scan->SetLampSource(kLampSource);
    scan->SetFixedDetectorName(kDetectorName);
    return scan;
}

std::unique_ptr<TScan> buildEmission(const TVugFile& vug, const std::string& name)
{
    auto scan = importScan<TExEmSpectralScan>(vug, name, 200, "Emission Scan");
    scan->SetLampSource(kLampSource);
    scan->SetDetectorName(kDetectorName);
    return scan;
}

std::unique_ptr<TScan> buildSynchronous(const TVugFile& vug, const std::string& name)
{
    auto scan = importScan<TSynSpectralScan>(vug, name, 300, "Synchronous Scan");
    scan->SetLampSource(kLampSource);
    scan->SetDetectorName(kDetectorName);
    return scan;
}

std::unique_ptr<TScan> buildTemperature(const TVugFile& vug, const std::string& name)
{
    auto scan = importScan<TTemperatureScan>(vug, name, 400, "Temperature Scan");
    scan->SetSourceName(kLampSource);
    scan->SetEmDetectorName(kDetectorName);
    return scan;
}

// The type name is a parameter because plain time scans, impulse responses and the rows of a TRES
// map all become a TTimeScan with code 5000 and differ in name alone.
std::unique_ptr<TScan> buildTime(const TVugFile& vug, const std::string& name,
                                 const std::string& typeName)
{
    auto scan = importScan<TTimeScan>(vug, name, 5000, typeName);
    scan->SetEmDetectorName(kDetectorName);
    return scan;
}

// Serves kinds -3 to -5 and -7 to -9 in buildByKind and kind -5 in an anisotropy set. The type
// name alone tells them apart, as class and code 5100 are the same.
std::unique_ptr<TScan> buildTimeAniso(const TVugFile& vug, const std::string& name,
                                      const std::string& typeName)
{
    auto scan = importScan<TTimeAnisoScan>(vug, name, 5100, typeName);
    scan->SetEmDetectorName(kDetectorName);
    return scan;
}

// The scan a measurement file of a kind becomes; nullptr for a kind that
// has no scan.
std::unique_ptr<TScan> buildByKind(const TVugFile& vug, const std::string& name)
{
    const int32_t kind = vug.ScanKind;
    // Kinds 5 to 100, those below -9 and those above 106 reach the default, and the caller must
    // test for nullptr before using the scan. A kind added here also has to fall on the right side
    // of isTimeDomain, which picks the container code.
    switch (kind) {
    case 0: return buildTime(vug, name, "Time Scan");
    case 1: case 2: case 3: case 4:
        return importScan<TFitExponentialScan>(vug, name, 6100, "Exponential Fit Time Scan");
    case -1: return importScan<TFitResidualsScan>(vug, name, 6000, "Weighted Residuals Time Scan");
    case -2:
        return importScan<TFitAutoCorrScan>(vug, name, 6010, "Autocorrelation Residuals Time Scan");
    case -3: return buildTimeAniso(vug, name, "Anisotropy Diff Time Scan");
    case -4: return buildTimeAniso(vug, name, "Anisotropy Sum Time Scan");
    case -5: return buildTimeAniso(vug, name, "Anisotropy Time Scan");
    case -6: return buildTime(vug, name, "Impulse Response Time Scan");
    case -7: return buildTimeAniso(vug, name, "Impulse Anisotropy Diff Time Scan");
    case -8: return buildTimeAniso(vug, name, "Impulse Anisotropy Sum Time Scan");
    case -9: return buildTimeAniso(vug, name, "Impulse Anisotropy Time Scan");
    case 101: case 102: return buildEmission(vug, name);
    case 103: case 104: return buildExcitation(vug, name);
    case 105: return buildTemperature(vug, name);
    case 106: return buildSynchronous(vug, name);
    default: return nullptr;
    }
}

// Names the container of a single spectral file. The default is right only because
// importMeasurementFile calls this after buildByKind has accepted the kind, which leaves 106 as
// the one spectral kind without a case. A new spectral kind needs its own case here.
std::string spectralTypeName(int32_t kind)
{
    switch (kind) {
    case 101: case 102: return "Emission Scan";
    case 103: case 104: return "Excitation Scan";
    case 105: return "Temperature Scan";
    default: return "Synchronous Scan";
    }
}

// Takes over the container and appends it, so the result keeps the order of the calls. The code
// set here is the final one for maps; importEachFile writes its own afterwards.
void addShown(VugImportResult& result, std::unique_ptr<TMeasContainer> container)
{
    result.containers.push_back(std::move(container));
    result.code = 1;
}

// One measurement file; false when nothing was imported. The joint
// container is created by the first file that gets that far.
bool importMeasurementFile(const std::string& path, const VugImportOptions& options,
                           ImportCounter& counter, std::unique_ptr<TMeasContainer>& joint,
                           int32_t& jointKind, VugImportResult& result)
{
    // The try covers one file, so a failure costs that file alone: the operator is told, false is
    // returned and importEachFile goes on with the next path.
    try {
        const TVugFile vug = load(path);
        const std::string name = VugDisplayName(path);
        std::unique_ptr<TScan> scan = fromFile(path, [&] { return buildByKind(vug, name); });
        if (!scan)
            throw EInOutError("File: \"" + name + "\" illegal/not supported VUG scan " +
                              VugKindText(vug));
        scan = told(std::move(scan), path);
        if (options.joinFiles) {
            if (!joint) {
                // The number is only read here; importEachFile takes it when all files are
                // through. With the counter at 3 the container is VUGFiles3, and the next one gets
                // 4. The first file also fixes the code, 1500 or 1000, for those that follow.
                joint = std::make_unique<TMeasContainer>(
                    "VUGFiles" + std::to_string(counter.value),
                    isTimeDomain(vug.ScanKind) ? 1500 : 1000, "Multiple Scans");
                jointKind = vug.ScanKind;
            } else if (isTimeDomain(jointKind) != isTimeDomain(vug.ScanKind)) {
                // Goes to the catch below, which shows the text and skips this file. The joint
                // container and the scans already in it stay.
                throw EInOutError(fileNameOf(path) +
                                  " skipped...cannot open Spectral and Lifetime data into same container");
            }
            joint->AddScan(std::move(scan));
            return true;
        }
        // Read before the scan is moved into the container, since the pointer is empty after that.
        const std::string typeName =
            isTimeDomain(vug.ScanKind) ? scan->GetTypeName() : spectralTypeName(vug.ScanKind);
        auto container = std::make_unique<TMeasContainer>(
            "VUGFile" + std::to_string(counter.take()), isTimeDomain(vug.ScanKind) ? 1500 : 1000,
            typeName);
        container->AddScan(std::move(scan));
        addShown(result, std::move(container));
        return true;
    } catch (const EInOutError& e) {
        warn(e.message(), "Import VUG File");
        return false;
    }
}

// Runs like importMeasurementFile, but the accepted kinds are all spectral, so the container code
// is 1000 throughout and no joint kind has to be remembered. Emission and excitation corrections
// alike become a TSpectralScan with code 100 and differ in type name.
bool importCorrectionFile(const std::string& path, const VugImportOptions& options,
                          ImportCounter& counter, std::unique_ptr<TMeasContainer>& joint,
                          VugImportResult& result)
{
    try {
        const TVugFile vug = load(path);
        const std::string name = VugDisplayName(path);
        const int32_t kind = vug.ScanKind;
        // Narrower than the measurement import: kind 101, which buildByKind takes as emission, is
        // turned away here, and so are time, temperature and synchronous data.
        if (kind != 102 && kind != 103 && kind != 104) {
            warn("File: \"" + name + "\" illegal VUG correction file " + VugKindText(vug),
                 "Import VUG File");
            return false;
        }
        const std::string typeName =
            kind == 102 ? "Correction Emission Scan" : "Correction Excitation Scan";
        auto scan = told(fromFile(path, [&] { return importScan<TSpectralScan>(vug, name, 100, typeName); }), path);
        scan->SetLampSource(kLampSource);
        scan->SetDetectorName(kDetectorName);
        if (options.joinFiles) {
            if (!joint)
                joint = std::make_unique<TMeasContainer>(
                    "VUGCorrFiles" + std::to_string(counter.value), 1000, "Multiple Correction Scans");
            joint->AddScan(std::move(scan));
            return true;
        }
        auto container = std::make_unique<TMeasContainer>(
            "VUGCorrFile" + std::to_string(counter.take()), 1000, typeName);
        container->AddScan(std::move(scan));
        addShown(result, std::move(container));
        return true;
    } catch (const EInOutError& e) {
        warn(e.message(), "Import VUG File");
        return false;
    }
}

// Runs perFile on each valid path and closes the joint container at the end. perFile either adds a
// container of its own to result or puts its scan into joint, and answers whether it imported
// something.
template <class PerFile>
VugImportResult importEachFile(std::vector<std::string> files, ImportCounter& counter,
                               PerFile perFile)
{
    VugImportResult result;
    ValidateVugFiles(files);
    std::unique_ptr<TMeasContainer> joint;
    bool any = false;
    // perFile stands to the left of || so that it runs for every file. With the operands swapped,
    // the first success would keep all later files from being imported.
    for (const std::string& path : files)
        any = perFile(path, joint, result) || any;
    // joint is still null when the files are not joined or none got far enough. One number is
    // taken for the joint container, however many scans it holds.
    if (joint && joint->ScanCount() > 0) {
        counter.take();
        addShown(result, std::move(joint));
    }
    // Replaces what addShown set: the answer is 2 when each file failed or no valid file was left.
    result.code = any ? 1 : 2;
    return result;
}

// The z value of a file on a map's axis.
float mapZ(const TVugFile& vug, int mapType)
{
    // Types 1 and 6 use the float at 0, type 7 the one at 4, and the temperature types 3 to 5 the
    // one at 24. Type 2 is a difference: 400 at 4 and 380 at 0 give 20.
    switch (mapType) {
    case 1: case 6: return vug.extFloat(0);
    case 2: return vug.extFloat(4) - vug.extFloat(0);
    case 3: case 4: case 5: return vug.extFloat(24);
    default: return vug.extFloat(4);
    }
}

// start, step and end of the map axis, the files in name order. Every
// neighbouring difference after the first lies within 1 % of the first; the
// step must be positive, since the rows are in name order and the axis
// rises.
bool mapAxisSteps(const std::vector<std::string>& files, int mapType, float& start,
                  float& step, float& end)
{
    std::vector<float> z;
    z.reserve(files.size());
    for (const std::string& path : files) {
        z.push_back(mapZ(load(path), mapType));
        // A row that cannot be placed on the axis: refused by its name.
        if (!std::isfinite(z.back())) {
            warn("File: \"" + VugDisplayName(path) + "\" has the Zaxis value " +
                     Format("%g", double(z.back())),
                 "Import VUG Map");
            return false;
        }
    }
    // Needs at least two files; both callers have refused shorter lists by now. Values of 300, 310
    // and 320.05 give a step of 10 and a next difference of about 10.05, inside 9.9 to 10.1. A
    // last value of 320.2 would be refused.
    start = z[0];
    step = z[1] - z[0];
    // Finite values far apart can still give an infinite step.
    bool ok = step > 0.0f && std::isfinite(step);
    // Each difference is held against the first step, not against the one before it, so small
    // deviations cannot add up along the axis. With two files there is nothing left to compare.
    for (size_t i = 2; ok && i < z.size(); ++i) {
        const float d = z[i] - z[i - 1];
        ok = 0.99 * double(step) <= double(d) && double(d) <= 1.01 * double(step);
    }
    if (!ok) {
        warn("File(s) have different Zaxis step values.", "Import VUG Map");
        return false;
    }
    // The end is the last file's own value. It can differ a little from start plus the steps,
    // because each step has its tolerance.
    end = z.back();
    return true;
}

// What the checks decide and buildMap carries out. Type 0 means that no map was recognised; 1 and
// 2 are spectral maps, 3 to 5 temperature maps, 6 and 7 TRES maps. mapZ and both switches in
// buildMap go by these numbers, so a new type has to be considered in all three.
struct MapPlan {
    int type = 0;
    std::string axisTitle;
    std::string axisUnit;
};

// Adds one row per file, in the order that mapAxisSteps has checked. A file that fails throws out
// of here and the unfinished container is destroyed: leaving the row out would put the axis and
// the scans out of step.
VugImportResult buildMap(const std::vector<std::string>& files, const MapPlan& plan,
                         float start, float step, float end, ImportCounter& counter)
{
    VugImportResult result;
    std::unique_ptr<TMapContainer> container;
    const std::string n = std::to_string(counter.value);
    switch (plan.type) {
    case 1: container = std::make_unique<TMapContainer>("VUGEmMap" + n, 1300, "Excitation Emission Map"); break;
    case 2: container = std::make_unique<TMapContainer>("VUGSynMap" + n, 1300, "Offset Synchronous Map"); break;
    case 3: container = std::make_unique<TTempMapContainer>("VUGTempEmMap" + n, 1400, "Temperature Emission Map"); break;
    case 4: container = std::make_unique<TTempMapContainer>("VUGTempExMap" + n, 1400, "Temperature Excitation Map"); break;
    case 5: container = std::make_unique<TTempMapContainer>("VUGTempSynMap" + n, 1400, "Temperature Synchronous Map"); break;
    case 6: container = std::make_unique<TTRESContainer>("VUG TRES Ex" + n, 1501, "Time Scan"); break;
    case 7: container = std::make_unique<TTRESContainer>("VUG TRES Em" + n, 1501, "Time Scan"); break;
    default: throw EInOutError("Unrecognised Map Type");
    }
    container->SetMapAxisTitles(plan.axisTitle, plan.axisUnit);
    // The order here is start, end, step, while mapAxisSteps and this function's own parameters
    // run start, step, end. All are floats, so a swap would go unnoticed.
    container->SetMapAxis(start, end, step);
    for (const std::string& path : files) {
        const TVugFile vug = load(path);
        const std::string name = VugDisplayName(path);
        // The plan's type, not the file's own kind, picks the builder. That works because the
        // callers have checked that the files share one kind. Types 6 and 7 reach the default.
        std::unique_ptr<TScan> scan = fromFile(path, [&]() -> std::unique_ptr<TScan> {
            switch (plan.type) {
            case 1: case 3: return buildEmission(vug, name);
            case 2: case 5: return buildSynchronous(vug, name);
            case 4: return buildExcitation(vug, name);
            default: return buildTime(vug, name, "Time Scan");
            }
        });
        container->AddScan(told(std::move(scan), path));
    }
    // The number is taken only now, so a map that failed on the way leaves the counter as it was.
    if (container->ScanCount() > 0) {
        counter.take();
        addShown(result, std::move(container));
    }
    return result;
}

} // namespace

// Made at the first call and then kept. The importers do not reach for it themselves but use the
// counter passed to them.
ImportCounter& vugImportCounter()
{
    static ImportCounter counter;
    return counter;
}

std::string VugDisplayName(const std::string& path)
{
    std::string name = fileNameOf(path);
    // Only the first dot is changed: "run1.a.vv" becomes "run1 a.vv". A name without a dot is
    // returned as it is.
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name[dot] = ' ';
    return name;
}

void SortVugFiles(std::vector<std::string>& files)
{
    // Equal names from different folders fall back to the full path, so the order does not depend
    // on how the files were picked. Digits compare as characters: "a.10" comes before "a.9", and a
    // map with 300 in the first and 290 in the second gets a step of -10 and is refused.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const QString na = QFileInfo(pathToQString(a)).fileName();
        const QString nb = QFileInfo(pathToQString(b)).fileName();
        const int c = na.compare(nb, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

void ValidateVugFiles(std::vector<std::string>& files)
{
    std::vector<std::string> valid;
    for (const std::string& path : files) {
        if (IsValidVugFile(path))
            valid.push_back(path);
        else
            warn("File " + textOfPath(path) + " is not a valid VUG file", "Import VUG File");
    }
    // The files that pass keep their order. The list can come back empty, so an importer that
    // reads files[0] tests for that first.
    files = std::move(valid);
}

bool CheckVugSameBaseName(const std::vector<std::string>& files)
{
    if (files.empty())
        return true;
    const std::string first = upper(fileNameOf(files[0]));
    // "Run1.vv" gives the base "RUN1.", found in "RUN1.VH" but not in "RUN12.VH"; without the dot
    // the second would match too. A first name that has no dot is used whole.
    const std::string base = first.substr(0, first.find('.') == std::string::npos ? first.size() : first.find('.') + 1);
    for (size_t i = 1; i < files.size(); ++i) {
        if (upper(fileNameOf(files[i])).find(base) == std::string::npos) {
            warn("All selected files must have identical names up to, but not including, the extension",
                 "Import VUG Files");
            return false;
        }
    }
    return true;
}

int32_t VugFileKind(const std::string& path) { return load(path).ScanKind; }

bool CheckVugSameKind(const std::vector<std::string>& files)
{
    if (files.empty())
        return true;
    // Kinds are compared exactly, so 101 and 102 do not go together although both become emission
    // scans. A file that cannot be read throws instead of giving false.
    const int32_t kind = VugFileKind(files[0]);
    for (size_t i = 1; i < files.size(); ++i) {
        if (VugFileKind(files[i]) != kind) {
            warn("All files must be of the same type", "Import VUG File");
            return false;
        }
    }
    return true;
}

VugImportResult ImportVugMeasurementFiles(std::vector<std::string> files,
                                          const VugImportOptions& options, ImportCounter& counter)
{
    // Held outside the lambda because the kind of the joint container's first file has to last
    // from one file to the next. The 0 is never compared, as the kind is set together with the
    // container.
    int32_t jointKind = 0;
    return importEachFile(std::move(files), counter,
                          [&](const std::string& path, std::unique_ptr<TMeasContainer>& joint,
                              VugImportResult& result) {
                              return importMeasurementFile(path, options, counter, joint,
                                                           jointKind, result);
                          });
}

VugImportResult ImportVugCorrectionFiles(std::vector<std::string> files,
                                         const VugImportOptions& options, ImportCounter& counter)
{
    return importEachFile(std::move(files), counter,
                          [&](const std::string& path, std::unique_ptr<TMeasContainer>& joint,
                              VugImportResult& result) {
                              return importCorrectionFile(path, options, counter, joint, result);
                          });
}

// The extensions are judged first, then the scan kinds, which need the files loaded, and only then
// is the container built. There is no sort here, so the order given decides which file sets the
// kind for the whole set.
VugImportResult ImportVugAnisotropySet(std::vector<std::string> files, ImportCounter& counter)
{
    VugImportResult result;
    ValidateVugFiles(files);
    if (files.empty() || !CheckVugSameBaseName(files))
        return result;
    auto refuse = [&](const char* text) {
        warn(text, "Import VUG Anisotropy");
        return VugImportResult{};
    };
    int vv = 0, vh = 0, hh = 0, hv = 0;
    for (const std::string& path : files) {
        const std::string ext = extensionOf(path);
        vv += ext.find("VV") != std::string::npos;
        vh += ext.find("VH") != std::string::npos;
        hh += ext.find("HH") != std::string::npos;
        hv += ext.find("HV") != std::string::npos;
    }
    // A sum other than the number of files means that some extension held none of the four letter
    // pairs or more than one: "VVVH" counts twice.
    const int sum = vv + vh + hh + hv;
    if (sum != int(files.size()))
        return refuse("All files must have valid extensions (*.VV,*.VH,*.HV,*.HH)");
    if (sum > 4)
        return refuse("Can only have one file of each type.");
    // Passes when both are present or both absent. The sum is at least 1 here, so getting past
    // this test and the next one means that there is a complete pair.
    if ((vv > 0) != (vh > 0))
        return refuse("Must have both \".VV\" and \".VH\" files.");
    if ((hh > 0) != (hv > 0))
        return refuse("Must have both \".HH\" and \".HV\" files.");
    const int32_t firstKind = VugFileKind(files[0]);
    // Kind 0 leads to the time container, 103 to excitation and 102 to emission. Kinds 101 and 104
    // are refused here, although buildByKind takes them.
    if (firstKind != 0 && firstKind != 102 && firstKind != 103)
        return refuse("Anisotropy data files must be Ex or Em.");
    const bool decays = firstKind == 0;
    const bool excitation = firstKind == 103;
    for (size_t i = 1; i < files.size(); ++i) {
        const int32_t kind = VugFileKind(files[i]);
        // A file of kind -5 may stand beside a first file of kind 0, and the loop below then
        // builds it with buildTimeAniso. Spectral sets allow no such mix.
        const bool mixedDecays = (firstKind == 0 || firstKind == -5) && (kind == 0 || kind == -5);
        if (kind != firstKind && !mixedDecays) {
            warn("All files must be same type", "Import VUG File");
            return result;
        }
    }
    std::unique_ptr<TMeasContainer> container;
    // Read now but taken only after the scans are in, so a set that fails on the way uses up no
    // number.
    const std::string n = std::to_string(counter.value);
    if (decays)
        container = std::make_unique<TAnisoTimeContainer>("VUGAnisoTimeScan " + n, 1510, "Anisotropy Time Scan");
    else if (excitation)
        container = std::make_unique<TAnisoExContainer>("VUGAniso" + n, 1100, "Anisotropy Excitation Measurement");
    else
        container = std::make_unique<TAnisoEmContainer>("VUGAniso" + n, 1200, "Anisotropy Emission Measurement");
    for (const std::string& path : files) {
        const TVugFile vug = load(path);
        const std::string name = VugDisplayName(path);
        std::unique_ptr<TScan> scan = fromFile(path, [&]() -> std::unique_ptr<TScan> {
            if (decays)
                return vug.ScanKind == -5 ? buildTimeAniso(vug, name, "Anisotropy Time Scan")
                                          : buildTime(vug, name, "Time Scan");
            return excitation ? buildExcitation(vug, name) : buildEmission(vug, name);
        });
        const std::string ext = extensionOf(path);
        // The first match wins, and the pair goes in front of the name the builder gave: a .vh
        // emission file becomes "VH Emission Scan". This has to happen before the scan is moved
        // into the container.
        for (const char* prefix : {"VV", "VH", "HH", "HV"}) {
            if (ext.find(prefix) != std::string::npos) {
                scan->SetTypeName(std::string(prefix) + " " + scan->GetTypeName());
                break;
            }
        }
        container->AddScan(told(std::move(scan), path));
    }
    if (container->ScanCount() > 0) {
        counter.take();
        addShown(result, std::move(container));
    }
    result.code = 1;
    return result;
}

namespace {

// Serves both map importers. Validation comes before the count, because dropped files can leave
// fewer than two. Sorting comes before files[0] is read, because the axis check and the build take
// the rows in that order.
VugImportResult importSpectralMap(std::vector<std::string> files, ImportCounter& counter,
                                  bool temperature)
{
    ValidateVugFiles(files);
    if (files.empty())
        return {};
    if (files.size() < 2) {
        warn("Must have at least two data files for a map.", "Import VUG Map");
        return {};
    }
    SortVugFiles(files);
    if (!CheckVugSameBaseName(files))
        return {};
    const int32_t kind = VugFileKind(files[0]);
    MapPlan plan;
    if (!temperature) {
        // Excitation scans do not form this map; kinds 103 and 104 are taken only when temperature
        // is the axis.
        if (kind == 101 || kind == 102)
            plan = {1, "Ex Wavelength", "nm"};
        else if (kind == 106)
            plan = {2, "Em Offset Wavelength", "nm"};
        else {
            warn("Map data files must be Em or Syn.", "Import VUG Map");
            return {};
        }
    } else {
        if (kind == 101 || kind == 102)
            plan.type = 3;
        else if (kind == 103 || kind == 104)
            plan.type = 4;
        else if (kind == 106)
            plan.type = 5;
        else {
            warn("Temperature map data files must be Em, Ex or Syn.", "Import VUG Map");
            return {};
        }
        plan.axisTitle = "Temperature";
        plan.axisUnit = "K";
    }
    // So far the first file alone has chosen the plan. The rest must match it, since buildMap uses
    // one builder for all rows.
    if (!CheckVugSameKind(files))
        return {};
    float start = 0, step = 0, end = 0;
    if (!mapAxisSteps(files, plan.type, start, step, end))
        return {};
    return buildMap(files, plan, start, step, end, counter);
}

} // namespace

VugImportResult ImportVugMap(std::vector<std::string> files, ImportCounter& counter)
{
    return importSpectralMap(std::move(files), counter, false);
}

VugImportResult ImportVugTemperatureMap(std::vector<std::string> files, ImportCounter& counter)
{
    return importSpectralMap(std::move(files), counter, true);
}

VugImportResult ImportVugTres(std::vector<std::string> files, ImportCounter& counter)
{
    ValidateVugFiles(files);
    if (files.empty())
        return {};
    if (files.size() < 2) {
        warn("Must have at least two data files for a map.", "Import VUG TRES file");
        return {};
    }
    SortVugFiles(files);
    if (!CheckVugSameBaseName(files))
        return {};
    const TVugFile first = load(files[0]);
    if (first.ScanKind != 0) {
        warn("Invalid VUG file type for TRES", "Import VUG TRES file");
        return {};
    }
    const TVugFile second = load(files[1]);
    MapPlan plan;
    // The first two files decide the axis. 300 and 310 at 0 give type 6, even if the values at 4
    // differ as well. A NaN compares unequal and so picks a type too; mapAxisSteps then refuses
    // that file by name.
    if (first.extFloat(0) != second.extFloat(0))
        plan = {6, "Ex Wavelength", "nm"};
    else if (first.extFloat(4) != second.extFloat(4))
        plan = {7, "Em Wavelength", "nm"};
    for (size_t i = 1; i < files.size(); ++i) {
        if (VugFileKind(files[i]) != first.ScanKind) {
            warn("All files must be same type", "Import VUG TRES File");
            return {};
        }
    }
    // Files equal in both wavelengths have no map axis: say so before the
    // step check would call their zero step irregular.
    if (plan.type == 0)
        throw EInOutError("Not TRES Map files");
    float start = 0, step = 0, end = 0;
    if (!mapAxisSteps(files, plan.type, start, step, end))
        return {};
    return buildMap(files, plan, start, step, end, counter);
}

VugImportResult RunVugImport(VugOpenAs openAs, std::vector<std::string> files,
                             const VugImportOptions& options, ImportCounter& counter)
{
    // The measurement, correction and anisotropy importers do not sort for themselves, so their
    // containers and scans come out in name order only through this call.
    SortVugFiles(files);
    try {
        switch (openAs) {
        case VugOpenAs::Measurement: return ImportVugMeasurementFiles(std::move(files), options, counter);
        case VugOpenAs::Correction: return ImportVugCorrectionFiles(std::move(files), options, counter);
        case VugOpenAs::Anisotropy: return ImportVugAnisotropySet(std::move(files), counter);
        case VugOpenAs::Map: return ImportVugMap(std::move(files), counter);
        case VugOpenAs::TemperatureMap: return ImportVugTemperatureMap(std::move(files), counter);
        case VugOpenAs::Tres: return ImportVugTres(std::move(files), counter);
        }
    } catch (const EInOutError& e) {
        // An empty message ends the import without a box. Either way the importer's own result is
        // lost with the exception, and an empty one with code 2 is returned.
        if (!e.message().empty())
            warn(e.message(), "Import Vug File");
    }
    return {};
}

std::string ReadVugImportDir()
{
    const auto value = Registry::instance().readValue(Hive::CurrentUser, kPathsKey, "ImportDir");
    // A value of another registry type counts as none stored, so the dialog still gets a folder to
    // open in.
    if (value && value->type == RegType::String)
        return value->data;
    return pathFromQString(QDir::currentPath());
}

void StoreVugImportDir(const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    // The first path speaks for all of them, and absolutePath() leaves the file name off. With an
    // empty list the stored folder stays as it was.
    const std::string folder = pathFromQString(QFileInfo(pathToQString(files[0])).absolutePath());
    Registry::instance().writeString(Hive::CurrentUser, kPathsKey, "ImportDir", folder);
}

} // namespace vexa
