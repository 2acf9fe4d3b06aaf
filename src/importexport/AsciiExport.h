#pragma once
// ASCII export: every scan of a container as delimited text, one scan per
// row or per column, optionally with eight property cells per scan. Every
// cell is followed by the column delimiter (the last of a line too) and
// every line by the line end. Data values are written in exponent form with
// 4 significant digits ("1.234E+3"); text is Latin-1.

#include <QString>

#include <optional>
#include <string>

class TMeasContainer;

namespace vexa {

struct AsciiExportOptions {
    bool properties = true;
    bool columns = true;
    std::string columnDelimiter = ",";
    std::string lineEnd = "\r\n";

    // HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\ExportASCII": "Properties"
    // and "Columns" (Booleans, default true), "ColumnDelimiter" (the
    // character itself, default ","), "LineTermination" ("CR&LF" (default),
    // "CR", "LF", or the line end itself).
    static AsciiExportOptions read();
    void write() const;
};

// The dialog's delimiter controls.
struct AsciiExportDelimiterChoice {
    enum class Column { Tab, Semicolon, Comma, Space, Other };
    Column column = Column::Semicolon;
    std::string otherColumn; // the "Other" column edit
    bool cr = true;
    bool lf = false;
    std::string otherLineEnd; // the "Other" new-line edit
};
// The delimiter and line end of the controls; an empty "Other" edit that
// is needed is told ("Invalid Column Delimiter", "Invalid New Line
// Delimiter", caption "Check Measurements steps"; both checks run) and the
// answer is false.
bool ResolveExportDelimiters(const AsciiExportDelimiterChoice& choice, AsciiExportOptions& options);
// The controls that show stored options.
AsciiExportDelimiterChoice ExportDelimiterChoiceOf(const AsciiExportOptions& options);

// A data value: 4 significant digits, exponent without leading zeros.
std::string FormatExportValue(float value);

// The text of the export. Scans whose steps differ are told ("Different
// step sizes were found.", caption "All scans should have the same step
// size") and give nullopt, as does a lack of memory ("Not enough internal
// memory to output this data", caption "Export Error"). Scans that carry
// corrections contribute their corrected values. A scan starts at position
// round((start - X0) / S) of the container's grid X0 + S x j.
std::optional<std::string> BuildAsciiExportText(TMeasContainer& container,
                                                const AsciiExportOptions& options);

// Writes the text through a save file: a failure is told ("Unaccessible
// file", caption "File access violation") and leaves no partial file.
bool WriteAsciiExportFile(const std::string& path, const std::string& text);

// The proposed file name: the name of the container's own file (see
// TMeasContainer::OwnFileName), else its description, + ".txt".
QString ProposedExportFileName(const TMeasContainer& container);

} // namespace vexa
