// Vug import as the chooser runs it: the first byte picks the "Open as"
// choice (its value modulo 6) and joining (bit 3); the rest, cut at each
// "#VUG#", are up to four files, named as that choice expects them. The
// import never lets an exception escape. What it keeps and what it refuses
// are both checked against a plain reading of the files' layout:
// - every scan it keeps is the record of the file it is named after: the
//   record's points on a rising, finite axis (the step the record's, or one
//   channel where it has none; a falling record reversed), its values and
//   variances bit for bit in that order; a map's axis is finite; the
//   container saves to a native file that reopens with the same scans,
//   telling nothing but values that are not finite, and saves again to the
//   same bytes;
// - a file it refuses is told: at least as many messages as files left out,
//   and a refusal that names a scan's step, start or end as damaged is true
//   of that file's record.
#include "FuzzSupport.h"

#include "core/MeasurementFiles.h"
#include "core/StoredReals.h"
#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "importexport/VugImport.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

using namespace vexa::fuzz;

namespace {

// A Vug file as its layout gives it: header A's words, the step, the data
// block and, where the record has one, the second block.
struct PlainVug {
    int16_t fileType = 0, dataFlag = 0, first = 0, last = 0;
    float step = 0;
    std::vector<float> data, second;
    bool hasSecond = false;
    // The axis the record gives its points: x(i) = (first + i) * step, where
    // a record without a step counts channels.
    float axisStep() const { return step == 0 ? 1.0f : step; }
    float start() const { return float(first) * axisStep(); }
    float end() const { return float(last) * axisStep(); }
};

std::optional<PlainVug> plainVug(const std::string& bytes)
{
    PlainFields f(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    PlainVug v;
    const auto type = f.get<int16_t>();
    const auto flag = f.get<int16_t>();
    const auto aux = f.get<int16_t>();
    if (!aux || !f.skip(4))
        return std::nullopt;
    const auto ext = f.get<int16_t>();
    const auto first = f.get<int16_t>();
    const auto last = f.get<int16_t>();
    if (!last || !f.skip(4))
        return std::nullopt;
    const auto step = f.get<float>();
    if (!step || !f.skip(24) || *last < *first)
        return std::nullopt;
    v.fileType = *type;
    v.dataFlag = *flag;
    v.first = *first;
    v.last = *last;
    v.step = *step;
    const int n = int(*last) - int(*first) + 1;
    auto floats = [&f, n](std::vector<float>& out) {
        for (int i = 0; i < n; ++i) {
            const auto x = f.get<float>();
            if (!x)
                return false;
            out.push_back(*x);
        }
        return true;
    };
    if (!floats(v.data) || (*ext == -1 && !f.skip(110)))
        return std::nullopt;
    v.hasSecond = *flag == -1 && *type <= 0;
    if (v.hasSecond && !floats(v.second))
        return std::nullopt;
    return v;
}

struct InputFile {
    std::string path;
    std::string name; // as the importer names its scan: the first "." a blank
    std::string bytes;
};

const InputFile* fileNamed(const std::vector<InputFile>& files, const std::string& name)
{
    for (const InputFile& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

bool sameBits(const float* a, const float* b, size_t n) { return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0; }

// The record's values in the order of a rising axis.
std::vector<float> rising(std::vector<float> values, float step)
{
    if (step < 0)
        std::reverse(values.begin(), values.end());
    return values;
}

// x values equal but for the rounding of the sums that place them, on an
// axis whose values reach `scale`.
bool nearX(float a, float b, double scale)
{
    return std::fabs(double(a) - double(b)) <= 1e-5 * scale;
}

void checkKept(const TScan& scan, const std::vector<InputFile>& files, const std::vector<QString>& told)
{
    const InputFile* file = fileNamed(files, scan.GetDescription());
    if (!file)
        fail("a kept scan is named after no file");
    const std::optional<PlainVug> plain = plainVug(file->bytes);
    if (!plain)
        fail("a scan was kept from a file that holds no complete record");
    const float step = scan.GetStep();
    if (!std::isfinite(step) || !(step > 0) || !std::isfinite(scan.GetXMin()) || !std::isfinite(scan.GetXMax()))
        fail("a kept scan has no rising, finite axis");
    if (step != std::fabs(plain->axisStep()))
        fail("a kept scan's step is not its record's");
    const size_t n = plain->data.size();
    if (scan.GetPointCount() != int(n) || scan.Data().size() != n)
        fail("a kept scan holds other than its record's points");
    const float low = plain->axisStep() > 0 ? plain->start() : plain->end();
    const float high = plain->axisStep() > 0 ? plain->end() : plain->start();
    const double scale = std::max({std::fabs(double(low)), std::fabs(double(high)), double(step) * double(n)});
    if (!nearX(scan.GetXMin(), low, scale) || !nearX(scan.GetXMax(), high, scale))
        fail("a kept scan's axis is not where its record places the points");
    const std::vector<float> values = rising(plain->data, plain->axisStep());
    if (!sameBits(scan.Data().data(), values.data(), n))
        fail("a kept scan's values are not its record's, in the order of its axis");
    const auto* decay = dynamic_cast<const TTimeScan*>(&scan);
    if (decay && plain->hasSecond) {
        const std::vector<float> variances = rising(plain->second, plain->axisStep());
        if (decay->SecondData().size() != n || !sameBits(decay->SecondData().data(), variances.data(), n))
            fail("a kept decay's variances are not its record's, in the order of its axis");
    }
    const QString warning = QStringLiteral("File ") + QString::fromStdString(file->path) +
                            QStringLiteral(" holds values that are not finite numbers.");
    if (std::any_of(values.begin(), values.end(), [](float v) { return !std::isfinite(v); }) &&
        std::none_of(told.begin(), told.end(), [&warning](const QString& t) { return t.startsWith(warning); }))
        fail("values that are not finite were kept without a word");
}

void checkContainer(const TMeasContainer& c, const std::vector<InputFile>& files, const std::vector<QString>& told)
{
    if (c.ScanCount() == 0)
        fail("an import made a container without scans");
    for (int i = 0; i < c.ScanCount(); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        if (!scan)
            fail("an imported container holds other than scans");
        checkKept(*scan, files, told);
    }
    if (const auto* map = dynamic_cast<const TMapContainer*>(&c)) {
        float start, stop, step;
        map->GetMapAxis(start, stop, step);
        if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step))
            fail("an imported map has no finite axis");
    }
}

bool holdsNonFinite(const TMeasContainer& c)
{
    for (int i = 0; i < c.ScanCount(); ++i)
        if (const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i)))
            if (std::any_of(scan->Data().begin(), scan->Data().end(), [](float v) { return !std::isfinite(v); }))
                return true;
    std::vector<std::pair<std::string, float>> fields;
    vexa::NonFiniteStoredReals(c, fields);
    for (int i = 0; i < c.ScanCount(); ++i)
        vexa::NonFiniteStoredReals(c.GetScan(i), fields);
    return !fields.empty();
}

void checkSavedOpensAgain(TMeasContainer& c)
{
    const std::string path = (scratchFolder() + "/imported.fl").toStdString();
    c.SaveAs(path);
    if (!c.Saved)
        fail("an imported container cannot be saved");
    const std::string first = readScratch(path);
    const int before = quietUi().messages;
    std::vector<std::string> paths{path};
    const std::vector<TMeasContainer*> again = OpenMeasurementFiles(paths, false);
    if (again.size() != 1 || again[0]->ScanCount() != c.ScanCount())
        fail("a saved import does not open as it was");
    const int told = quietUi().messages - before;
    if (told > (holdsNonFinite(c) ? 1 : 0) ||
        (told == 1 && !quietUi().last.contains(QStringLiteral("holds values that are not finite numbers"))))
        fail("opening a saved import tells something else than values that are not finite");
    for (int i = 0; i < c.ScanCount(); ++i) {
        const auto& want = dynamic_cast<const TScan&>(c.GetScan(i));
        const auto* got = dynamic_cast<const TScan*>(&again[0]->GetScan(i));
        if (!got || got->GetStep() != want.GetStep() || got->GetXMin() != want.GetXMin() ||
            got->GetPointCount() != want.GetPointCount() || got->Data().size() != want.Data().size() ||
            !sameBits(got->Data().data(), want.Data().data(), want.Data().size()))
            fail("a saved import reopens with other scans");
    }
    again[0]->Saved = false;
    again[0]->SaveAs(path);
    if (readScratch(path) != first)
        fail("a reopened import saves to other bytes");
}

// A refusal that calls a record's step, start or end damaged ("Damaged
// record: scan '<name>' has the <what> <value>") is true of the record the
// file holds: that value of its axis is no finite number.
void checkRefusal(const QString& text, const std::vector<InputFile>& files)
{
    static const QRegularExpression damaged(QStringLiteral("^Damaged record: scan '(.*)' has the (step|start|end) (.*)$"));
    const QRegularExpressionMatch m = damaged.match(text);
    if (!m.hasMatch())
        return;
    const InputFile* file = fileNamed(files, m.captured(1).toStdString());
    if (!file)
        fail("a refusal names a scan of no file");
    const std::optional<PlainVug> plain = plainVug(file->bytes);
    if (!plain)
        return; // the reading had more to say than the axis
    const QString what = m.captured(2);
    const float value = what == QLatin1String("step") ? plain->axisStep()
                        : what == QLatin1String("start") ? plain->start()
                                                          : plain->end();
    // The last point's x of a falling axis is summed again when it is made
    // rising: at the float's end that sum may overflow where the product
    // did not.
    const bool damagedValue = !std::isfinite(value) || (what == QLatin1String("end") && std::fabs(value) > 3e38f);
    if (!damagedValue)
        fail("a file was refused for an axis value its record does not hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const auto openAs = static_cast<vexa::VugOpenAs>(data[0] % 6);
    const vexa::VugImportOptions options{(data[0] & 8) != 0};
    const bool anisotropy = openAs == vexa::VugOpenAs::Anisotropy;
    static const char* const anisotropyNames[] = {"S.VV", "S.VH", "S.HH", "S.HV"};
    static const char* const seriesNames[] = {"F.001", "F.002", "F.003", "F.004"};

    QDir(scratchFolder()).mkpath("vug");
    std::vector<std::string> files;
    std::vector<InputFile> inputs;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (int i = 0; i < 4; ++i) {
        const size_t cut = rest.find("#VUG#");
        const std::string_view file = rest.substr(0, cut);
        const std::string name = std::string("vug/") + (anisotropy ? anisotropyNames : seriesNames)[i];
        files.push_back(writeScratch(name.c_str(), reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        inputs.push_back({files.back(), vexa::VugDisplayName(files.back()), std::string(file)});
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 5);
    }

    windows().clear();
    vexa::ImportCounter counter;
    std::vector<QString> told;
    quietUi().onMessage = [&told](const QString& text) { told.push_back(text); };
    vexa::VugImportResult result = vexa::RunVugImport(openAs, files, options, counter);
    quietUi().onMessage = nullptr;
    for (const QString& text : told)
        checkRefusal(text, inputs);
    std::set<std::string> kept;
    for (std::unique_ptr<TMeasContainer>& c : result.containers) {
        checkContainer(*c, inputs, told);
        for (int i = 0; i < c->ScanCount(); ++i)
            kept.insert(c->GetScan(i).GetDescription());
    }
    // Every file left out was told, by a message of its own (the measurement
    // and correction importers go file by file) or one for the whole set.
    const size_t leftOut = size_t(std::count_if(inputs.begin(), inputs.end(),
                                                [&kept](const InputFile& f) { return !kept.count(f.name); }));
    const bool fileByFile = openAs == vexa::VugOpenAs::Measurement || openAs == vexa::VugOpenAs::Correction;
    if (told.size() < (fileByFile ? leftOut : std::min<size_t>(leftOut, 1)))
        fail("a file was refused without a word");
    for (std::unique_ptr<TMeasContainer>& c : result.containers)
        checkSavedOpensAgain(*c);
    windows().clear();
    return 0;
}
