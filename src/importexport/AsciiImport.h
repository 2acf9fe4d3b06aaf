#pragma once
// ASCII import: text files of numbers in columns become one container of
// decays or of emission or excitation spectra, one scan per file.
//
// Number characters are "+", "-", ".", the digits, "E" and "e"; the
// standard separators are tab, space, comma and semicolon. A data line is
// not empty, holds only number characters and standard separators, and at
// least one number character. A decimal comma is therefore a separator and
// a quoted field is no data.
//
// Text is 8-bit bytes; numbers are read in the C locale.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMeasContainer;
class TScan;

namespace vexa {

class AsciiImportProgress;

// The delimiter choice of the dialog.
struct AsciiDelimiters {
    bool tab = false;
    bool comma = false;
    bool semicolon = false;
    bool space = false;
    bool other = false;
    char otherChar = 0;
    bool skipRepeats = true;
    bool operator==(const AsciiDelimiters&) const = default;
};

// The delimiter set as a byte table.
using AsciiDelimiterSet = std::array<bool, 256>;
AsciiDelimiterSet DelimiterSet(const AsciiDelimiters& delimiters);

// The stored settings: HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\ImportASCII",
// "Data Column" and "X Value Column" (reals, default 1) and "Read X Values"
// (Boolean, default false). Columns are 1-based.
struct AsciiImportSettings {
    int dataColumn = 1;
    int xColumn = 1;
    bool readX = false;
    static AsciiImportSettings read();
    void write() const;
};

// A loaded text file: its bytes and its lines as ranges of them.
class AsciiText {
public:
    // Splits bytes into lines. A file holding LF immediately followed by CR
    // is split at LF with every CR dropped; any other file at CR, LF or
    // CR LF. An empty remainder after the last line end is no line, and a
    // leading UTF-8 byte-order mark belongs to no line.
    // nonText tells whether a byte outside NUL, tab, LF, CR and 32..126 came
    // before the first LF CR (or the end).
    static AsciiText fromBytes(std::string bytes);
    // The same, followed by progress (may be null); false, with text left
    // as it was, when the operator stopped it.
    static bool fromBytes(std::string bytes, AsciiText& text, AsciiImportProgress* progress);

    size_t lineCount() const { return lines_.size(); }
    std::string_view line(size_t index) const
    {
        return {bytes_.data() + lines_[index].begin, lines_[index].length};
    }
    bool nonText() const { return nonText_; }
    size_t byteCount() const { return bytes_.size(); }
    // Where a line starts among the bytes.
    size_t offsetOf(size_t index) const { return lines_[index].begin; }

private:
    struct Range {
        size_t begin;
        size_t length;
    };
    std::string bytes_;
    std::vector<Range> lines_;
    bool nonText_ = false;
};

// Loads a file. When it holds non-text bytes the operator is asked whether
// to go on ("File <path> contains non-text characters ...", caption "Error
// importing ASCII file", Yes / No); No, or a file that cannot be read
// (told), answers false. progress (may be null) follows the reading and the
// line split; when the operator stops them the answer is false, stopped
// (may be null) is set and nothing is told.
bool LoadAsciiFile(const std::string& path, AsciiText& text, AsciiImportProgress* progress = nullptr,
                   bool* stopped = nullptr);

// Fields of one line, reused from line to line. Texts point into the line.
struct AsciiFields {
    std::vector<std::string_view> texts;
    std::vector<double> values;
    int count() const { return static_cast<int>(texts.size()); }
};
inline constexpr int kMaxAsciiFields = 100;

// Splits a line into at most 100 fields: 0, or -1 when the line holds a
// character that is neither a number character nor a delimiter (the last
// character of a line ends a field whatever it is). With skipRepeats,
// delimiters after a delimiter (or at the start) make no empty field. A
// field's value is its text as a number: 0 when empty, NaN when not a
// number ("nan" and "inf" included), an infinity beyond the double range.
// dataLine (may be null) receives IsDataLine of the line, found on the way.
int SplitLine(std::string_view line, const AsciiDelimiterSet& delimiters, bool skipRepeats,
              AsciiFields& fields, bool* dataLine = nullptr);
// Not empty, only number characters and standard separators, at least one
// number character; cells that read "nan" or "inf" (other programs' words
// for non-finite values), and NUL bytes in a line that is a data line
// without them, keep a line among the data, where the parse reports them.
bool IsDataLine(std::string_view line);
// The first line of the last block of data lines, where a block reaches up
// across lines of nothing but NUL bytes and separators to the data lines
// above them; -1 without lines, 0 when no line is a data line. progress (may be null) follows the search; when
// the operator stops it the answer is kAsciiParseStopped.
int FindDataStart(const AsciiText& text, AsciiImportProgress* progress = nullptr);
// The delimiters that occur from firstRow to the end: tab, comma,
// semicolon, space, and the first other non-number character but NUL as
// "other".
// skipRepeats stays as given. progress (may be null) follows the scan; a
// stop leaves the delimiters found so far, and the caller asks progress.
AsciiDelimiters DetectDelimiters(const AsciiText& text, int firstRow, bool skipRepeats = true,
                                 AsciiImportProgress* progress = nullptr);

// The x step between two x texts in exact decimal arithmetic: with s = 10 to
// the larger number of decimals (at most 8), (round(s x2) - round(s x1)) / s.
// Texts in exponent form or with more than 8 decimals give the plain
// difference x2 - x1.
struct DecimalStepResult {
    double step = 0;
    // 10^decimals, or 0 when the plain difference was taken.
    double scale = 0;
};
DecimalStepResult DecimalStep(std::string_view x2, std::string_view x1);
// Whether x continues prev by step within 0.001 % of x (in the decimal
// units of the three texts' scale when there is one).
bool ContinuesStep(std::string_view xText, std::string_view prevText, double prev, double x,
                   const DecimalStepResult& step);

// The columns and rows the parse reads.
struct AsciiParseOptions {
    AsciiDelimiters delimiters;
    int firstDataRow = 0; // 0-based; used unless autoDetect
    bool autoDetect = false;
    int dataColumn = 1;
    bool readX = false;
    int xColumn = 1;
};

// One parsed file.
struct AsciiFileRecord {
    std::string path;
    float xStart = 0;   // first x value; 0 without an x column
    float xStep = 1;    // 1 without an x column; negative for falling x
    int32_t firstDataRow = 0;
    std::vector<float> values; // the data column, one value per data line
    int32_t pointCount() const { return static_cast<int32_t>(values.size()); }
};

// The code of a parse the operator stopped through the progress: no fault
// of the file, so it has no message of its own.
inline constexpr int kAsciiParseStopped = -6;

struct AsciiParseResult {
    // 0, or the negative code of the error at which the operator stopped,
    // or kAsciiParseStopped (no file kept) when the progress was cancelled.
    int code = 0;
    // The files that gave data, in list order.
    std::vector<AsciiFileRecord> files;
};

// The message of a parse code.
std::string AsciiParseMessage(int code);

// Told what the parse and the build are doing: "Checking " or "Importing "
// + a file's name (without folder), and an empty text when the import
// ends. The main window shows it as its operation text and lets pending
// window messages run.
// The passes over a file's bytes (reading, splitting into lines, finding
// the data, parsing) tell proceed how far they are, doneBytes of the file's
// totalBytes, at the start of each pass and then about every
// kAsciiProgressStepBytes, within long lines too (only a single number
// field is read in one go); an answer false stops the work, which then
// keeps nothing of it.
class AsciiImportProgress {
public:
    virtual ~AsciiImportProgress() = default;
    virtual void operation(const std::string& text) = 0;
    virtual bool proceed(uint64_t /*doneBytes*/, uint64_t /*totalBytes*/) { return true; }
};
inline constexpr uint64_t kAsciiProgressStepBytes = uint64_t(1) << 20;

// Parses the files in order. A refused non-text file is dropped. At a fault
// the operator is asked whether to keep the lines before it ("Error in
// parsing", OK / Cancel); Cancel ends the parse with the code. A file that
// gives no data point is told ("No data found in this file ...") and
// dropped. A zero x step is code -4. A stop through progress ends the parse
// with kAsciiParseStopped and no file.
AsciiParseResult ParseAsciiFiles(const std::vector<std::string>& paths,
                                 const AsciiParseOptions& options,
                                 AsciiImportProgress* progress = nullptr);
// One loaded text (no messages): the record and the code of the first
// fault (0 when none), with faultLine the 0-based line of that fault. An
// empty field in a column read (as after a line's last delimiter) is that
// column's missing code, never a 0. A stop through progress (may be null)
// answers kAsciiParseStopped with no values.
int ParseAsciiText(const AsciiText& text, const AsciiParseOptions& options,
                   AsciiFileRecord& record, int& faultLine, AsciiImportProgress* progress = nullptr);

enum class AsciiContainerType { TimeScans, EmissionScans, ExcitationScans };

// Shows a new scan to the operator (the property dialog in edit mode);
// false refuses it. joined follows each accepted scan once it is in the
// container (first: the first accepted); the container may then go to a
// plot window, which owns it from then on.
class AsciiScanReview {
public:
    virtual ~AsciiScanReview() = default;
    virtual bool review(TScan& scan, TMeasContainer& container) = 0;
    virtual void joined(TMeasContainer& container, bool first) {}
};

inline constexpr int32_t kMaxLifetimePoints = 10000;

// Builds the container: named after the first file (without folder), a
// scan per file named after its file, later scans taking the first
// accepted scan's settings, start and step. A time scan starts at 0 and
// holds at most 10000 points (told once per file); falling x values are
// stored rising. review (may be null: every scan accepted) sees each scan
// before it joins and hears when it joined. nullptr when no scan was
// accepted, or when the container went to a plot window during the build.
std::unique_ptr<TMeasContainer> BuildAsciiContainer(const std::vector<AsciiFileRecord>& files,
                                                    AsciiContainerType type,
                                                    AsciiScanReview* review,
                                                    AsciiImportProgress* progress = nullptr);

} // namespace vexa
