/*
 * Turns the scans of a measurement container into delimited text and writes that text to a file.
 * BuildAsciiExportText places the scans on one common x grid that spans the container's range,
 * then lays them out with either a column or a line for each scan. The options are kept in the
 * registry; ResolveExportDelimiters and ExportDelimiterChoiceOf translate their delimiters from
 * and to a set of choices. A failure to build or write the text is told to the user on the spot,
 * and the caller gets just an empty result or false.
 */
#include "importexport/AsciiExport.h"

#include "core/FilePath.h"
#include "core/NumberFormat.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"

#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <new>
#include <vector>

namespace vexa {

namespace {

constexpr const char* kExportKey = "\\Software\\Qorv\\Vexa\\6.10\\ExportASCII";
// Entry 0 heads the scan descriptions. Entries 1 to 8 must stay in the order in which
// propertyCells fills its eight cells, because the two are matched by position alone.
const char* const kLabels[] = {"Labels", "Type", "Comment", "start(nm)", "stop(nm)", "step(nm)",
                               "fixed/offset(nm)", "Xaxis", "Yaxis"};

void tell(const char* text, const char* caption, MsgIcon icon)
{
    messageBox(QString::fromLatin1(text), QString::fromLatin1(caption), icon, MsgButtons::Ok);
}

// A scan made ready for the grid: position j shows values[j - first], and a position that falls
// outside the vector is left blank.
struct ExportScan {
    TScan* scan;
    std::vector<float> values; // corrected where the scan carries corrections
    int64_t first;             // grid position of the first value
};

} // namespace

AsciiExportOptions AsciiExportOptions::read()
{
    TRegIniQAZ reg(kExportKey);
    AsciiExportOptions o;
    o.properties = reg.ReadBool("", "Properties", true);
    o.columns = reg.ReadBool("", "Columns", true);
    o.columnDelimiter = reg.ReadString("", "ColumnDelimiter", ",");
    const std::string end = reg.ReadString("", "LineTermination", "CR&LF");
    // The three usual line ends are stored by name; other text is taken as the line end itself.
    o.lineEnd = end == "CR&LF" ? "\r\n" : end == "CR" ? "\r" : end == "LF" ? "\n" : end;
    return o;
}

void AsciiExportOptions::write() const
{
    TRegIniQAZ reg(kExportKey);
    reg.WriteBool("", "Properties", properties);
    reg.WriteBool("", "Columns", columns);
    reg.WriteString("", "ColumnDelimiter", columnDelimiter);
    // The names must match those in read(), which would otherwise use the name itself as the line
    // end.
    reg.WriteString("", "LineTermination",
                    lineEnd == "\r\n" ? "CR&LF" : lineEnd == "\r" ? "CR" : lineEnd == "\n" ? "LF" : lineEnd);
}

bool ResolveExportDelimiters(const AsciiExportDelimiterChoice& c, AsciiExportOptions& options)
{
    using Column = AsciiExportDelimiterChoice::Column;
    std::string delimiter;
    switch (c.column) {
    case Column::Tab: delimiter = "\t"; break;
    case Column::Semicolon: delimiter = ";"; break;
    case Column::Comma: delimiter = ","; break;
    case Column::Space: delimiter = " "; break;
    // Just the first character counts; an empty text gives an empty delimiter, which is refused
    // below.
    case Column::Other: delimiter = c.otherColumn.substr(0, 1); break;
    }
    std::string lineEnd = c.cr && c.lf ? "\r\n" : c.cr ? "\r" : c.lf ? "\n" : c.otherLineEnd.substr(0, 1);
    bool ok = true;
    // Both delimiters are checked before leaving, so the user hears of both mistakes in one go,
    // and options changes only when both are usable.
    if (delimiter.empty()) {
        tell("Invalid Column Delimiter", "Check Measurements steps", MsgIcon::Error);
        ok = false;
    }
    if (lineEnd.empty()) {
        tell("Invalid New Line Delimiter", "Check Measurements steps", MsgIcon::Error);
        ok = false;
    }
    if (ok) {
        options.columnDelimiter = delimiter;
        options.lineEnd = lineEnd;
    }
    return ok;
}

// The inverse of ResolveExportDelimiters: "\r\n" sets both cr and lf, "\n" sets lf alone, and a
// line end that is none of the three known ones goes to otherLineEnd with both flags off.
AsciiExportDelimiterChoice ExportDelimiterChoiceOf(const AsciiExportOptions& o)
{
    using Column = AsciiExportDelimiterChoice::Column;
    AsciiExportDelimiterChoice c;
    const std::string& d = o.columnDelimiter;
    c.column = d == "\t" ? Column::Tab : d == " " ? Column::Space : d == "," ? Column::Comma
             : d == ";" ? Column::Semicolon : Column::Other;
    if (c.column == Column::Other)
        c.otherColumn = d;
    c.cr = o.lineEnd == "\r\n" || o.lineEnd == "\r";
    c.lf = o.lineEnd == "\r\n" || o.lineEnd == "\n";
    if (!c.cr && !c.lf)
        c.otherLineEnd = o.lineEnd;
    return c;
}

std::string FormatExportValue(float value)
{
    // to_chars ignores the locale, so the decimal sign is a point on any system and cannot clash
    // with a comma as delimiter. With three decimals 1500 comes out as "1.500e+03" and leaves the
    // function as "1.500E+3".
    char buffer[40];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                         std::chars_format::scientific, 3);
    if (ec != std::errc())
        return "0.000E+0";
    std::string text(buffer, end);
    const size_t e = text.find('e');
    if (e == std::string::npos) // inf or nan
        return text;
    text[e] = 'E';
    // "1.234E+03" -> "1.234E+3": at least one exponent digit.
    size_t digits = e + 2;
    // Stops at the last digit, so an exponent of 00 keeps one 0, while the 10 of "1.000E-10" is
    // not touched.
    while (digits + 1 < text.size() && text[digits] == '0')
        text.erase(digits, 1);
    return text;
}

std::optional<std::string> BuildAsciiExportText(TMeasContainer& container,
                                                const AsciiExportOptions& options)
{
    std::vector<ExportScan> scans;
    // Entries that are not a TScan are left out of the export without a message.
    for (int i = 0; i < container.ScanCount(); ++i)
        if (auto* scan = dynamic_cast<TScan*>(&container.GetScan(i)))
            scans.push_back({scan, {}, 0});
    for (const ExportScan& s : scans) {
        // Compared exactly with the first scan: one step serves the whole grid, so a scan with
        // another step could not be placed on it.
        if (s.scan->GetStep() != scans.front().scan->GetStep()) {
            tell("Different step sizes were found.", "All scans should have the same step size",
                 MsgIcon::Error);
            return std::nullopt;
        }
    }
    try {
        const double x0 = container.GetXMin();
        const double x1 = container.GetXMax();
        const double S = scans.empty() ? 1.0 : scans.front().scan->GetStep();
        // Rounded, because the quotient of decimal steps is often not quite whole. From 400 to 500
        // in steps of 0.5 gives 200 + 1 = 201 positions, both ends included.
        const double positions = std::nearbyint((x1 - x0) / S) + 1;
        // A step of 0 makes positions infinite or NaN; the grid is then empty, as casting such a
        // value to an integer would be undefined.
        const int64_t N = std::isfinite(positions) && positions > 0 ? int64_t(positions) : 0;
        for (ExportScan& s : scans) {
            // A negative count is raised to 0, since the conversion to size_t below would make it
            // huge.
            const int32_t count = std::max(s.scan->GetPointCount(), 0);
            if (auto* corrected = dynamic_cast<TCorrSpectralScan*>(s.scan)) {
                FloatArray values;
                corrected->ApplyCorrections(values);
                s.values.assign(values.begin(), values.end());
            } else {
                s.values.assign(s.scan->Data().begin(), s.scan->Data().end());
            }
            // Cuts surplus values only; without the min, resize would add zeros as if they were
            // measured when there are fewer values than points.
            s.values.resize(std::min(s.values.size(), size_t(count)));
            // On a grid from 400 in steps of 0.5, a scan that starts at 410 has first = 20, so
            // position 25 shows its value number 5, counted from 0.
            const double f = std::nearbyint((double(s.scan->GetXMin()) - x0) / S);
            s.first = std::isfinite(f) ? int64_t(f) : 0;
        }
        const std::string& d = options.columnDelimiter;
        const std::string& eol = options.lineEnd;
        auto propertyCells = [&](const ExportScan& s) {
            std::vector<std::string> cells;
            cells.push_back(s.scan->GetTypeName());
            cells.push_back(s.scan->GetComment());
            cells.push_back(FloatToStrSig(2, 6, s.scan->GetXMin()));
            cells.push_back(FloatToStrSig(2, 6, s.scan->GetXMax()));
            cells.push_back(FloatToStrSig(2, 6, s.scan->GetStep()));
            // A scan of neither kind gets a blank cell, so that the axis titles after it stay
            // under their own labels.
            if (auto* exem = dynamic_cast<const TExEmSpectralScan*>(s.scan))
                cells.push_back(FloatToStrSig(2, 6, exem->GetFixedWavelength()));
            else if (auto* syn = dynamic_cast<const TSynSpectralScan*>(s.scan))
                cells.push_back(FloatToStrSig(2, 6, syn->GetOffset()));
            else
                cells.push_back(" ");
            cells.push_back(container.GetXTitle());
            cells.push_back(container.GetYTitle());
            return cells;
        };
        // Computed from the index instead of adding the step repeatedly, so that rounding errors
        // do not build up along the axis.
        auto xAt = [&](int64_t j) { return x0 + S * double(j); };

        std::string text;
        // Roughly: 10 bytes a value and a delimiter; appending grows the
        // buffer geometrically beyond that.
        size_t estimate = 256;
        for (const ExportScan& s : scans)
            estimate += (s.values.size() + 16) * (10 + d.size());
        text.reserve(estimate + size_t(N) * (16 + eol.size()) + scans.size() * 64);

        // One line for each scan: the header line carries the x values, and a scan's line its
        // description, properties and values. Each cell, the last one included, is followed by the
        // delimiter.
        if (!options.columns) {
            text += "Labels";
            text += d;
            if (options.properties)
                for (int k = 1; k < 9; ++k) {
                    text += kLabels[k];
                    text += d;
                }
            for (int64_t j = 0; j < N; ++j) {
                text += FloatToStrSig(1, 6, xAt(j));
                text += d;
            }
            text += eol;
            for (const ExportScan& s : scans) {
                text += s.scan->GetDescription();
                text += d;
                if (options.properties)
                    for (const std::string& cell : propertyCells(s)) {
                        text += cell;
                        text += d;
                    }
                for (int64_t j = 0; j < N; ++j) {
                    // k is the index within the scan. Positions before its start or past its end
                    // still get a cell, or the values after them would slip under the wrong x.
                    const int64_t k = j - s.first;
                    if (k >= 0 && k < int64_t(s.values.size()))
                        text += FormatExportValue(s.values[size_t(k)]);
                    else
                        text += "  ";
                    text += d;
                }
                text += eol;
            }
        } else {
            // One column for each scan: a line of descriptions, the property lines if wanted, then
            // a line for each x.
            text += "Labels";
            text += d;
            for (const ExportScan& s : scans) {
                text += s.scan->GetDescription();
                text += d;
            }
            text += eol;
            if (options.properties) {
                // Collected for all scans first, because a line here runs across them: the line of
                // label k takes cell k - 1 of each scan.
                std::vector<std::vector<std::string>> cells;
                for (const ExportScan& s : scans)
                    cells.push_back(propertyCells(s));
                for (int k = 1; k < 9; ++k) {
                    text += kLabels[k];
                    text += d;
                    for (const auto& c : cells) {
                        text += c[size_t(k - 1)];
                        text += d;
                    }
                    text += eol;
                }
            }
            for (int64_t j = 0; j < N; ++j) {
                text += FloatToStrSig(2, 6, xAt(j));
                text += d;
                for (const ExportScan& s : scans) {
                    const int64_t k = j - s.first;
                    if (k >= 0 && k < int64_t(s.values.size()))
                        text += FormatExportValue(s.values[size_t(k)]);
                    else
                        text += " ";
                    text += d;
                }
                text += eol;
            }
        }
        return text;
    } catch (const std::bad_alloc&) {
        // Only a lack of memory is handled here, and the partly built text is dropped; other
        // exceptions pass on to the caller.
        tell("Not enough internal memory to output this data", "Export Error", MsgIcon::Warning);
        return std::nullopt;
    }
}

bool WriteAsciiExportFile(const std::string& path, const std::string& text)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(pathToQString(path));
    // Opened without QIODevice::Text, so Qt does not translate the line ends and the chosen one
    // reaches the file unchanged.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
                    file.commit();
    if (!ok)
        tell("Unaccessible file", "File access violation", MsgIcon::Warning);
    return ok;
}

QString ProposedExportFileName(const TMeasContainer& container)
{
    const QString own = container.OwnFileName();
    // The ending is appended, so an extension already in the container's file name stays in front
    // of it. The description serves only when there is no file name.
    return (own.isEmpty() ? QString::fromLatin1(container.GetDescription().c_str()) : own) + QStringLiteral(".txt");
}

} // namespace vexa
