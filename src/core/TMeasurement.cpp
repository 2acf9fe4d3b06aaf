/*
 * Holds the description, type, axis titles and ranges that a scan and a container have in common,
 * and writes and reads them as one native-file record. The type string carries a prefix that is
 * put on when a type name is set and cut off when it is read back. That bare name then drives the
 * choice of plot kind, where a container also consults its first scan and falls back on the kind
 * stored at construction. Description and plot kind are not part of the record, so reading one
 * leaves both as they were.
 */
#include "core/TMeasurement.h"

#include "core/PlotAxisDefaults.h"
#include "core/TMeasContainer.h"
#include "platform/UiService.h"

#include <array>
#include <cmath>
#include <string_view>

TMeasurement::TMeasurement(const std::string& name, int32_t typeCode,
                           const std::string& typeName, int32_t plotKind)
{
    TMeasurement::SetDescription(name);
    TMeasurement::SetTypeName(typeName);
    FTypeCode = typeCode;
    // A kind of 0 or below, or no defaults object, leaves the titles as they are.
    if (plotKind > 0) {
        if (vexa::PlotAxisDefaults* defaults = vexa::plotAxisDefaults()) {
            const vexa::AxisTitles titles = defaults->axisTitles(plotKind);
            FXTitle = titles.xTitle;
            FYTitle = titles.yTitle;
        }
    }
    FPlotKind = plotKind;
}

TMeasurement::~TMeasurement() = default;

// Copies the fields directly, so no illegal-character message appears and no override of the
// setters runs. dest keeps its own FMeasVersion and FPlotKind.
void TMeasurement::AssignTo(TMeasurement& dest) const
{
    dest.FDescription = FDescription;
    dest.FTypeString = FTypeString;
    dest.FTypeCode = FTypeCode;
    dest.FComment = FComment;
    dest.FHeaderSize = FHeaderSize;
    dest.FXMin = FXMin;
    dest.FXMax = FXMax;
    dest.FXTitle = FXTitle;
    dest.FXUnit = FXUnit;
    dest.FYMin = FYMin;
    dest.FYMax = FYMax;
    dest.FYTitle = FYTitle;
}

// The order and widths here must match ReadFromFile exactly, since the record has no field tags.
// FHeaderSize is written as held, not recomputed.
void TMeasurement::WriteToFile(vexa::NativeWriter& file)
{
    WriteNulString(file, FTypeString);
    WriteLineEnd(file);
    file.writeInt32(FTypeCode);
    WriteNulString(file, FComment);
    file.writeInt32(FHeaderSize);
    file.writeInt32(FMeasVersion);
    file.writeFloat(FXMin);
    file.writeFloat(FXMax);
    WriteNulString(file, FXTitle);
    WriteNulString(file, FXUnit);
    file.writeFloat(FYMin);
    file.writeFloat(FYMax);
    WriteNulString(file, FYTitle);
}

// Fields are assigned as they are read, so a read that raises midway leaves the earlier ones
// already replaced.
void TMeasurement::ReadFromFile(vexa::NativeReader& file)
{
    ReadNulString(file, FTypeString);
    SkipLineEnd(file);
    FTypeCode = file.readInt32();
    ReadNulString(file, FComment);
    FHeaderSize = file.readInt32();
    FMeasVersion = file.readInt32();
    FXMin = file.readFloat();
    FXMax = file.readFloat();
    ReadNulString(file, FXTitle);
    ReadNulString(file, FXUnit);
    FYMin = file.readFloat();
    FYMax = file.readFloat();
    ReadNulString(file, FYTitle);
}

void TMeasurement::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    // A scan's y range is its data's: NaN when it holds no finite value,
    // never an infinity.
    if (std::isinf(FYMin))
        out.emplace_back("y minimum", FYMin);
    if (std::isinf(FYMax))
        out.emplace_back("y maximum", FYMax);
}

void TMeasurement::SetDescription(const std::string& text)
{
    static constexpr std::string_view illegal = "\"*/<>\\|";
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (illegal.find(c) == std::string_view::npos)
            kept += c;
    }
    // Filtering only removes characters, so a differing length means something was stripped:
    // "a/b*c" becomes "abc", 3 against 5, and the operator is told.
    if (kept.size() != text.size()) {
        const std::string message =
            "Illegal characters stripped from Description Label\n\rDescription Label is now   '" +
            kept + "'";
        vexa::messageBox(QString::fromLatin1(message), QStringLiteral("Description Label"),
                         vexa::MsgIcon::Information, vexa::MsgButtons::Ok);
    }
    FDescription = std::move(kept);
}

void TMeasurement::SetTypeName(const std::string& name)
{
    FTypeString = std::string(vexa::kTypeMagic) + name;
}

std::string TMeasurement::GetTypeName() const
{
    // Skips the four-character prefix. The length test keeps substr from throwing on a shorter
    // string, which gives an empty name.
    return FTypeString.size() > 4 ? FTypeString.substr(4) : std::string();
}

void TMeasurement::AppendToDescription(const std::string& text)
{
    const std::string t = " " + text;
    // The search includes the leading space, so "ab" does not count as already holding "b".
    // Setting goes through the virtual SetDescription, so a container's caption follows.
    if (FDescription.find(t) == std::string::npos)
        SetDescription(FDescription + t);
}

void TMeasurement::SetAxisTitles(const std::string& xTitle, const std::string& xUnit,
                                 const std::string& yTitle)
{
    // An empty argument means keep the present text, so this method cannot clear a title or unit.
    if (!xTitle.empty())
        FXTitle = xTitle;
    if (!xUnit.empty())
        FXUnit = xUnit;
    if (!yTitle.empty())
        FYTitle = yTitle;
}

int32_t TMeasurement::HeaderSize() const
{
    // Counts the bytes WriteToFile puts after FHeaderSize: 4 for the version, 16 for four floats
    // and 3 string terminators make 23, plus the texts. "Wavelength", "nm" and "Counts" give 18 +
    // 23 = 41.
    return static_cast<int32_t>(FXTitle.size() + FXUnit.size() + FYTitle.size()) + 23;
}

int TMeasurement::PlotKindFromTypeName(const std::string& typeName)
{
    struct Entry {
        std::string_view name;
        int kind;
    };
    // Order matters: the last name found decides.
    static constexpr std::array<Entry, 44> table{{
        {"Emission Scan", 1},
        {"Emission T Scan", 1},
        {"Excitation Scan", 1},
        {"Excitation T Scan", 1},
        {"Synchronous Scan", 1},
        {"Synchronous T Scan", 1},
        {"Correction Emission Scan", 1},
        {"Correction Excitation Scan", 1},
        {"Excitation Emission Map", 1},
        {"Offset Synchronous Map", 1},
        {"Temperature Emission Map", 1},
        {"Temperature Excitation Map", 1},
        {"Temperature Synchronous Map", 1},
        {"Time Emission Map", 2},
        {"Time Excitation Map", 2},
        {"Time Scan", 2},
        {"Multiple Time Scan", 2},
        {"Instrument Response Time Scan", 2},
        {"Impulse Response Time Scan", 2},
        {"Excitation Time Map", 2},
        {"Emission Time Map", 2},
        {"TRES Excitation Time T Map", 2},
        {"TRES Emission Time T Map", 2},
        {"Temperature Time Map", 2},
        {"Temperature Time T Map", 2},
        {"Kinetic Scan", 3},
        {"Anisotropy Emission Scan", 4},
        {"Anisotropy Emission Measurement", 4},
        {"G Factor Emission Scan", 4},
        {"Anisotropy Excitation Scan", 4},
        {"Anisotropy Excitation Measurement", 4},
        {"Exponential Fit Time Scan", 5},
        {"Level2 Fit Time Scan", 5},
        {"Anisotropy Time Scan", 6},
        {"Anisotropy Sum Time Scan", 6},
        {"Anisotropy Diff Time Scan", 6},
        {"Impulse Anisotropy Time Scan", 6},
        {"Impulse Anisotropy Sum Time Scan", 6},
        {"Impulse Anisotropy Diff Time Scan", 6},
        {"Time Resolved Anisotropy Fit Plots", 7},
        {"Temperature Scan", 8},
        {"Temperature T Scan", 8},
        {"Weighted Residuals Time Scan", 9},
        {"Autocorrelation Residuals Time Scan", 9},
    }};
    int kind = -1;
    for (const Entry& e : table) {
        // Matches anywhere in the name, so short names also hit longer ones: "Exponential Fit Time
        // Scan" first gets 2 from "Time Scan", then 5 from its own later entry. A new longer name
        // must therefore come after the names it contains. No match leaves -1.
        if (typeName.find(e.name) != std::string::npos)
            kind = e.kind;
    }
    return kind;
}

int TMeasurement::GetPlotKind() const
{
    int k = PlotKindFromTypeName(GetTypeName());
    const auto* container = dynamic_cast<const TMeasContainer*>(this);
    const TMeasurement* first =
        container && container->ScanCount() > 0 ? &container->GetScan(0) : nullptr;
    // Must precede the first-scan lookup: turning 2 into 5 here keeps a fit set from being classed
    // by its first scan alone.
    if (k == 2 && container && container->HasFitSet())
        k = 5;
    // The first scan's name replaces a general 2 as well as an unknown kind: a "Multiple Time
    // Scan" container whose first scan is a "Kinetic Scan" gives 3. An unrecognised scan name
    // brings -1 back, and the stored kinds below decide.
    if ((k == -1 || k == 2) && first)
        k = PlotKindFromTypeName(first->GetTypeName());
    if (k == -1) {
        // A stored 0 counts as not set, so the container then takes its first scan's stored kind,
        // whatever that is.
        if (FPlotKind != 0)
            k = FPlotKind;
        else if (first)
            k = first->GetStoredPlotKind();
        else
            k = -1;
    }
    return k;
}
