#include "importexport/AsciiImport.h"

#include "core/FilePath.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vexa {

namespace {

constexpr const char* kImportKey = "\\Software\\Qorv\\Vexa\\6.10\\ImportASCII";
constexpr const char* kNoData = "No data found in this file\n- remove any comments following data";

// The two fixed character classes as one table, so that a character is
// classified with one look-up.
enum CharClass : uint8_t { kOther = 0, kNumberChar = 1, kStandardSeparator = 2 };

constexpr std::array<uint8_t, 256> classTable()
{
    std::array<uint8_t, 256> t{};
    for (char c : std::string_view("+-.0123456789Ee"))
        t[static_cast<unsigned char>(c)] = kNumberChar;
    for (char c : std::string_view("\t ,;"))
        t[static_cast<unsigned char>(c)] = kStandardSeparator;
    return t;
}
constexpr std::array<uint8_t, 256> kClass = classTable();

uint8_t classOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
bool isNumberChar(char c) { return classOf(c) == kNumberChar; }
bool isStandardSeparator(char c) { return classOf(c) == kStandardSeparator; }

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string fileNameOf(const std::string& path)
{
    return descriptionOfPath(pathFromQString(QFileInfo(pathToQString(path)).fileName()));
}

// A number text beyond the double range: an infinity of its sign when its
// decimal exponent is positive, else a 0 of its sign. The exponent is found
// from the digits' positions, never by reading them as a number, so that a
// field of megabytes of digits costs one pass.
double beyondDoubleRange(std::string_view t)
{
    const bool negative = !t.empty() && t.front() == '-';
    size_t i = negative ? 1 : 0;
    auto digit = [&] { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    long long integerDigits = 0; // after leading zeros
    long long fractionZeros = 0; // before the first non-zero digit, when the integer part is 0
    bool nonZero = false;
    for (; digit(); ++i) {
        nonZero = nonZero || t[i] != '0';
        integerDigits += nonZero;
    }
    if (i < t.size() && t[i] == '.')
        for (++i; digit(); ++i) {
            if (!nonZero && t[i] == '0')
                ++fractionZeros;
            nonZero = nonZero || t[i] != '0';
        }
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        const bool down = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            ++i;
        for (; digit(); ++i)
            exponent = std::min(exponent * 10 + (t[i] - '0'), 1000000000000000LL);
        exponent = down ? -exponent : exponent;
    }
    const long long magnitude = integerDigits > 0 ? integerDigits - 1 + exponent : exponent - fractionZeros - 1;
    const double sign = negative ? -1.0 : 1.0;
    return nonZero && magnitude > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
}

// The value of a field: 0 when empty, NaN when the text is not a number,
// an infinity of its sign beyond the double range; a magnitude too small
// for a double reads as 0.
double numberOf(std::string_view text)
{
    if (text.empty())
        return 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading plus.
    if (*begin == '+' && text.size() > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::numeric_limits<double>::quiet_NaN();
    if (ec == std::errc::result_out_of_range)
        return beyondDoubleRange(std::string_view(begin, size_t(end - begin)));
    // Within range, only the words "nan" and "inf" read as non-finite.
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

// "nan", "inf" and "infinity" in any case, with an optional sign: the words
// other programs write for non-finite values.
bool isNonFiniteWord(std::string_view t)
{
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    auto is = [&](std::string_view word) {
        return t.size() == word.size() &&
               std::equal(t.begin(), t.end(), word.begin(),
                          [](char a, char b) { return (a | 0x20) == b; });
    };
    return is("nan") || is("inf") || is("infinity");
}

// The longest non-finite word with its sign: "-infinity".
constexpr size_t kLongestWord = 9;

// A line of data in which some cells hold non-finite words: still a data
// line, so that one bad cell is reported where it stands instead of
// ending the data above it. NUL bytes count as absent.
bool isDataLineWithWords(std::string_view line)
{
    bool any = false;
    size_t i = 0;
    while (i < line.size()) {
        if (classOf(line[i]) == kStandardSeparator) {
            ++i;
            continue;
        }
        bool number = true;
        size_t length = 0;
        // The token without NULs, as far as it could still be a word.
        char word[kLongestWord];
        size_t j = i;
        for (; j < line.size() && classOf(line[j]) != kStandardSeparator; ++j) {
            if (line[j] == '\0')
                continue;
            number = number && isNumberChar(line[j]);
            if (length < kLongestWord)
                word[length] = line[j];
            ++length;
        }
        i = j;
        if (length == 0)
            continue;
        if (!number && (length > kLongestWord || !isNonFiniteWord(std::string_view(word, length))))
            return false;
        any = true;
    }
    return any;
}

// What the step arithmetic needs of an x text, found in one pass over it:
// the digits after its first "." and whether it is in exponent form.
struct XText {
    double value = 0;
    int decimals = 0;
    bool exponent = false;
};

XText describeX(std::string_view text, double value)
{
    XText x;
    x.value = value;
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && dot == std::string_view::npos)
            dot = i;
        else if (c == 'E' || c == 'e')
            x.exponent = true;
    }
    x.decimals = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    return x;
}

// s x value in whole decimal units; s is at most 10^8, so the products of
// the x values an instrument writes stay far inside double's exact integers.
double roundScaled(double s, double x) { return std::nearbyint(s * x); }

struct LineEndCounts {
    size_t lf = 0;
    size_t cr = 0;
};

// Both counts in one pass. The sums of a block of 255 bytes fit in 8 bits,
// which lets the compiler compare and add many bytes at a time.
LineEndCounts countLineEnds(const char* p, size_t n)
{
    LineEndCounts counts;
    for (size_t i = 0; i < n; i += 255) {
        const size_t end = std::min(n, i + 255);
        uint8_t lf = 0;
        uint8_t cr = 0;
        for (size_t j = i; j < end; ++j) {
            lf = uint8_t(lf + (p[j] == '\n'));
            cr = uint8_t(cr + (p[j] == '\r'));
        }
        counts.lf += lf;
        counts.cr += cr;
    }
    return counts;
}

constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// Tells a progress how far one pass over a file's bytes is, at most once a
// step, and remembers a stop.
class ProgressTicker {
public:
    ProgressTicker(AsciiImportProgress* progress, size_t totalBytes) : progress_(progress), total_(totalBytes)
    {
        at(0);
    }
    // false once the operator stopped the work.
    bool at(size_t doneBytes)
    {
        if (progress_ && !stopped_ && doneBytes >= next_) {
            stopped_ = !progress_->proceed(doneBytes, total_);
            next_ = doneBytes + kAsciiProgressStepBytes;
        }
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    AsciiImportProgress* progress_;
    size_t total_;
    size_t next_ = 0;
    bool stopped_ = false;
};

} // namespace

AsciiDelimiterSet DelimiterSet(const AsciiDelimiters& d)
{
    AsciiDelimiterSet set{};
    set['\t'] = d.tab;
    set[','] = d.comma;
    set[';'] = d.semicolon;
    set[' '] = d.space;
    if (d.other)
        set[static_cast<unsigned char>(d.otherChar)] = true;
    return set;
}

AsciiImportSettings AsciiImportSettings::read()
{
    TRegIniQAZ reg(kImportKey);
    AsciiImportSettings s;
    auto column = [&](const char* name) {
        const double v = reg.ReadFloat("", name, 1.0);
        return std::isfinite(v) && v >= 1 && v <= kMaxAsciiFields ? static_cast<int>(std::lround(v)) : 1;
    };
    s.dataColumn = column("Data Column");
    s.xColumn = column("X Value Column");
    s.readX = reg.ReadBool("", "Read X Values", false);
    return s;
}

void AsciiImportSettings::write() const
{
    TRegIniQAZ reg(kImportKey);
    reg.WriteFloat("", "Data Column", dataColumn);
    reg.WriteFloat("", "X Value Column", xColumn);
    reg.WriteBool("", "Read X Values", readX);
}

AsciiText AsciiText::fromBytes(std::string bytes)
{
    AsciiText text;
    fromBytes(std::move(bytes), text, nullptr);
    return text;
}

bool AsciiText::fromBytes(std::string bytes, AsciiText& result, AsciiImportProgress* progress)
{
    AsciiText text;
    const size_t n = bytes.size();
    ProgressTicker ticker(progress, n);
    // Checked per byte, not per line: a file may be one line of megabytes.
    size_t tickAt = kAsciiProgressStepBytes;
    // One line per LF or per CR, whichever ends more: the line table is
    // allocated once, never grown by copying (it is the largest part of a
    // big file's memory after the bytes).
    const LineEndCounts ends = countLineEnds(bytes.data(), bytes.size());
    text.lines_.reserve(std::max(ends.lf, ends.cr) + 1);
    // One pass: ordinary line ends (CR, LF, CR LF) and the non-text test,
    // until an LF followed by CR says that the file ends its lines that way.
    const char* p = bytes.data();
    bool lfcr = false;
    // A UTF-8 byte-order mark, as many editors write, is text: no line
    // holds it.
    const size_t bom = std::string_view(bytes).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    size_t start = bom;
    for (size_t i = bom; i < n; ++i) {
        if (i >= tickAt) {
            if (!ticker.at(i))
                return false;
            tickAt = i + kAsciiProgressStepBytes;
        }
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 32 && c <= 126)
            continue;
        if (c == '\n') {
            if (i + 1 < n && p[i + 1] == '\r') {
                lfcr = true;
                break;
            }
            text.lines_.push_back({start, i - start});
            start = i + 1;
        } else if (c == '\r') {
            text.lines_.push_back({start, i - start});
            if (i + 1 < n && p[i + 1] == '\n') {
                if (i + 2 < n && p[i + 2] == '\r') {
                    lfcr = true;
                    break;
                }
                ++i;
            }
            start = i + 1;
        } else if (c != 0 && c != '\t') {
            text.nonText_ = true;
        }
    }
    if (lfcr) {
        // Lines end with LF CR: split at LF, every CR dropped.
        text.lines_.clear();
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
        start = bom;
        for (size_t i = bom; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                text.lines_.push_back({start, i - start});
                start = i + 1;
            }
        }
    }
    if (start < bytes.size())
        text.lines_.push_back({start, bytes.size() - start});
    text.bytes_ = std::move(bytes);
    result = std::move(text);
    return true;
}

bool LoadAsciiFile(const std::string& path, AsciiText& text, AsciiImportProgress* progress, bool* stopped)
{
    if (stopped)
        *stopped = false;
    QFile file(pathToQString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        messageBox(QStringLiteral("Cannot open file ") + pathToQString(path),
                   QStringLiteral("Error importing ASCII file"), MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    std::string bytes(static_cast<size_t>(file.size()), '\0');
    // Read a step at a time, so that the operator sees it go and can stop it.
    ProgressTicker ticker(progress, bytes.size());
    qint64 got = 0;
    while (got < qint64(bytes.size())) {
        const qint64 chunk = file.read(bytes.data() + got,
                                       std::min(qint64(kAsciiProgressStepBytes), qint64(bytes.size()) - got));
        if (chunk <= 0) {
            got = chunk < 0 ? chunk : got;
            break;
        }
        got += chunk;
        if (!ticker.at(size_t(got))) {
            if (stopped)
                *stopped = true;
            return false;
        }
    }
    if (got < 0) {
        messageBox(QStringLiteral("Cannot read file ") + pathToQString(path),
                   QStringLiteral("Error importing ASCII file"), MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    bytes.resize(static_cast<size_t>(got));
    AsciiText loaded;
    if (!AsciiText::fromBytes(std::move(bytes), loaded, progress)) {
        if (stopped)
            *stopped = true;
        return false;
    }
    if (loaded.nonText()) {
        const int answer = messageBox(
            QStringLiteral("File ") + pathToQString(path) +
                QStringLiteral(" contains non-text characters\nIt may be a binary file\n"
                               "Do you wish to continue processing the file ? "),
            QStringLiteral("Error importing ASCII file"), MsgIcon::Warning, MsgButtons::YesNo);
        if (answer != MrYes)
            return false;
    }
    text = std::move(loaded);
    return true;
}

namespace {

// Bytes of a line between two looks at the progress: a line may be the
// whole of a large file.
constexpr size_t kLineProgressMask = (size_t(1) << 16) - 1;

// IsDataLine, telling ticker (may be null) how far it is, the line's
// bytes counted from base; a stop answers false at once.
bool isDataLine(std::string_view line, ProgressTicker* ticker, size_t base)
{
    uint8_t seen = 0;
    for (size_t j = 0; j < line.size(); ++j) {
        if (ticker && (j & kLineProgressMask) == 0 && !ticker->at(base + j))
            return false;
        const char c = line[j];
        const uint8_t k = classOf(c);
        // A stray NUL must not hide a row of data: the rows above it would
        // be taken for a header and skipped unseen. Kept among the data,
        // the parse reports it where it stands. It is passed over, never
        // cut out of a copy: a line may be the whole of a large file.
        if (k == kOther && c != '\0')
            return isDataLineWithWords(line);
        seen |= k;
    }
    return (seen & kNumberChar) != 0;
}

// SplitLine, followed as isDataLine is.
int splitLine(std::string_view line, const AsciiDelimiterSet& delimiters, bool skipRepeats,
              AsciiFields& fields, bool* dataLine, ProgressTicker* ticker, size_t base)
{
    fields.texts.clear();
    fields.values.clear();
    int result = 0;
    bool afterDelimiter = true;
    // The data-line test on the way: only number characters and standard
    // separators, at least one number character.
    bool standardOnly = true;
    bool anyNumber = false;
    size_t pendingBegin = 0;
    size_t pendingLength = 0;
    auto emitField = [&] {
        const std::string_view t = line.substr(pendingBegin, pendingLength);
        fields.texts.push_back(t);
        fields.values.push_back(numberOf(t));
    };
    const size_t n = line.size();
    size_t i = 0;
    // The pending text is always one run of the line: any character that
    // does not end a field joins it.
    for (; i < n && fields.count() < kMaxAsciiFields; ++i) {
        if (ticker && (i & kLineProgressMask) == 0 && !ticker->at(base + i))
            return 0;
        const char c = line[i];
        if (pendingLength == 0)
            pendingBegin = i;
        if (isNumberChar(c)) {
            ++pendingLength;
            afterDelimiter = false;
            anyNumber = true;
            continue;
        }
        standardOnly = standardOnly && isStandardSeparator(c);
        if (delimiters[static_cast<unsigned char>(c)] || i == n - 1) {
            if (!(afterDelimiter && skipRepeats))
                emitField();
            pendingLength = 0;
            afterDelimiter = true;
        } else {
            ++pendingLength;
            afterDelimiter = false;
            result = -1;
        }
    }
    if (dataLine)
        *dataLine = i < n || !standardOnly ? isDataLine(line, ticker, base) : anyNumber;
    if (fields.count() < kMaxAsciiFields) {
        if (pendingLength == 0)
            pendingBegin = n;
        emitField();
    }
    return result;
}

} // namespace

int SplitLine(std::string_view line, const AsciiDelimiterSet& delimiters, bool skipRepeats,
              AsciiFields& fields, bool* dataLine)
{
    return splitLine(line, delimiters, skipRepeats, fields, dataLine, nullptr, 0);
}

bool IsDataLine(std::string_view line)
{
    return isDataLine(line, nullptr, 0);
}

namespace {

// Not empty, at least one NUL byte, nothing but NULs and standard
// separators: no number and no word.
bool isDamagedLine(std::string_view line)
{
    bool nul = false;
    for (const char c : line) {
        if (c == '\0')
            nul = true;
        else if (classOf(c) != kStandardSeparator)
            return false;
    }
    return nul;
}

// Whether a data line follows line l after nothing but damaged lines.
bool dataFollowsDamage(const AsciiText& text, size_t l)
{
    size_t next = l + 1;
    while (next < text.lineCount() && isDamagedLine(text.line(next)))
        ++next;
    return next < text.lineCount() && IsDataLine(text.line(next));
}

} // namespace

int FindDataStart(const AsciiText& text, AsciiImportProgress* progress)
{
    int i = static_cast<int>(text.lineCount()) - 1;
    if (i < 0)
        return -1;
    // The search goes from the end: its progress is the bytes behind it.
    ProgressTicker ticker(progress, text.byteCount());
    auto behind = [&](int line) {
        return text.byteCount() - text.offsetOf(size_t(line)) - text.line(size_t(line)).size();
    };
    auto dataLine = [&](int line) { return isDataLine(text.line(size_t(line)), &ticker, behind(line)); };
    while (i > 0 && ticker.at(behind(i)) && !dataLine(i))
        --i;
    while (i > 0 && ticker.at(behind(i - 1)) && dataLine(i - 1))
        --i;
    // Lines of nothing but NUL bytes (and separators) are damage inside the
    // data, not a header: the rows of numbers above them start the data, so
    // that none is skipped unseen; the parse reports the damaged line where
    // it stands.
    for (;;) {
        int above = i - 1;
        while (above >= 0 && ticker.at(behind(above)) && isDamagedLine(text.line(size_t(above))))
            --above;
        if (above == i - 1 || above < 0 || ticker.stopped() || !dataLine(above))
            break;
        i = above;
        while (i > 0 && ticker.at(behind(i - 1)) && dataLine(i - 1))
            --i;
    }
    return ticker.stopped() ? kAsciiParseStopped : i;
}

AsciiDelimiters DetectDelimiters(const AsciiText& text, int firstRow, bool skipRepeats,
                                 AsciiImportProgress* progress)
{
    AsciiDelimiters d;
    d.skipRepeats = skipRepeats;
    ProgressTicker ticker(progress, text.byteCount());
    for (size_t l = size_t(std::max(firstRow, 0)); l < text.lineCount() && ticker.at(text.offsetOf(l)); ++l) {
        const std::string_view line = text.line(l);
        for (size_t j = 0; j < line.size(); ++j) {
            if ((j & kLineProgressMask) == 0 && !ticker.at(text.offsetOf(l) + j))
                return d;
            const char c = line[j];
            switch (c) {
            case '\t': d.tab = true; break;
            case ',': d.comma = true; break;
            case ';': d.semicolon = true; break;
            case ' ': d.space = true; break;
            default:
                // A NUL is damage, not a delimiter: splitting at it would
                // make two numbers of one.
                if (!d.other && c != '\0' && !isNumberChar(c)) {
                    d.other = true;
                    d.otherChar = c;
                }
            }
        }
    }
    return d;
}

namespace {

DecimalStepResult decimalStep(const XText& x2, const XText& x1)
{
    const int decimals = std::max(x2.decimals, x1.decimals);
    if (x2.exponent || x1.exponent || decimals > 8)
        return {x2.value - x1.value, 0};
    const double s = kPowersOfTen[decimals];
    return {(roundScaled(s, x2.value) - roundScaled(s, x1.value)) / s, s};
}

bool continuesStep(const XText& x, const XText& prev, const DecimalStepResult& step)
{
    const int decimals = std::max(x.decimals, prev.decimals);
    // The error a number carries is a part of its own size (its last digit,
    // or the float it was written from), so a step is judged against the
    // step as well as the value: at an x of 0 a bound of the value alone
    // allows no error. Numbers in exponent form are compared as read.
    if (step.scale == 0 || x.exponent || prev.exponent || decimals > 8)
        return std::fabs(prev.value + step.step - x.value) <=
               std::max({std::fabs(x.value), std::fabs(prev.value), std::fabs(step.step)}) * 0.001 / 100;
    const double s = std::max(step.scale, kPowersOfTen[decimals]);
    const double S = roundScaled(s, step.step);
    const double P = roundScaled(s, prev.value);
    const double C = roundScaled(s, x.value);
    return std::fabs(P + S - C) <= std::max({std::fabs(C), std::fabs(P), std::fabs(S)}) * 0.001 / 100;
}

// -1 when a column the parse reads holds no number, -5 when it holds one
// beyond what a stored value (a float) can hold, and the column's missing
// code (-2 data, -3 x) when its field is empty, as after a line's last
// delimiter: an empty field is no value, not a 0; 0 otherwise.
// Halfway from the largest float to 2^128: a number from here on rounds
// to infinity as a float.
constexpr double kFloatOverflow = 3.4028235677973366e38;

int valueFault(const AsciiFields& fields, const AsciiParseOptions& options)
{
    auto fault = [&](int column, int missing) {
        if (fields.texts[size_t(column - 1)].empty())
            return missing;
        const double v = fields.values[size_t(column - 1)];
        if (std::isnan(v))
            return -1;
        // A float holds what rounds to one below 2^128: the largest float
        // written with the nine digits that read back the same float
        // (3.40282347e+38) lies a little above it and is held.
        return std::fabs(v) < kFloatOverflow ? 0 : -5;
    };
    const int data = fault(options.dataColumn, -2);
    return data != 0 || !options.readX ? data : fault(options.xColumn, -3);
}

} // namespace

DecimalStepResult DecimalStep(std::string_view x2, std::string_view x1)
{
    return decimalStep(describeX(x2, numberOf(x2)), describeX(x1, numberOf(x1)));
}

bool ContinuesStep(std::string_view xText, std::string_view prevText, double prev, double x,
                   const DecimalStepResult& step)
{
    return continuesStep(describeX(xText, x), describeX(prevText, prev), step);
}

std::string AsciiParseMessage(int code)
{
    switch (code) {
    case -1: return "Data part of file contains non-numeric data";
    case -2: return "Specified data column does not exist ";
    case -3: return "Specified x-values column does not exist ";
    case -4: return "Specified x-values column does not have regular step size";
    case -5: return "Data part of file contains a number out of range";
    default: return "Undefined fault in parsing";
    }
}

int ParseAsciiText(const AsciiText& text, const AsciiParseOptions& options,
                   AsciiFileRecord& record, int& faultLine, AsciiImportProgress* progress)
{
    record.firstDataRow = options.autoDetect ? FindDataStart(text, progress) : options.firstDataRow;
    record.xStart = 0;
    record.xStep = 1;
    record.values.clear();
    faultLine = -1;
    if (record.firstDataRow == kAsciiParseStopped) {
        record.firstDataRow = 0;
        return kAsciiParseStopped;
    }
    ProgressTicker ticker(progress, text.byteCount());
    const AsciiDelimiterSet set = DelimiterSet(options.delimiters);
    AsciiFields fields;
    fields.texts.reserve(kMaxAsciiFields);
    fields.values.reserve(kMaxAsciiFields);
    XText prevX;
    DecimalStepResult step;
    int taken = 0;
    // One value per remaining line at most: the array is never regrown.
    record.values.reserve(text.lineCount() - std::min(text.lineCount(), size_t(std::max(record.firstDataRow, 0))));
    for (size_t l = size_t(std::max(record.firstDataRow, 0)); l < text.lineCount(); ++l) {
        if (!ticker.at(text.offsetOf(l))) {
            record.values = {};
            return kAsciiParseStopped;
        }
        bool dataLine = false;
        int code = splitLine(text.line(l), set, options.delimiters.skipRepeats, fields, &dataLine, &ticker,
                             text.offsetOf(l));
        if (ticker.stopped()) {
            record.values = {};
            return kAsciiParseStopped;
        }
        // The data end at the first line that is not data; a damaged line
        // with data after it is a fault where it stands, so that the rows
        // after it are not dropped unseen.
        if (!dataLine && !(isDamagedLine(text.line(l)) && dataFollowsDamage(text, l)))
            break;
        if (!dataLine)
            code = -1;
        else if (fields.count() > 0) {
            if (fields.count() < options.dataColumn)
                code = -2;
            else if (options.readX && fields.count() < options.xColumn)
                code = -3;
            else if (const int bad = valueFault(fields, options); bad != 0)
                code = bad;
            else if (options.readX) {
                const XText x = describeX(fields.texts[size_t(options.xColumn - 1)],
                                          fields.values[size_t(options.xColumn - 1)]);
                if (taken == 0) {
                    record.xStart = static_cast<float>(x.value);
                } else if (taken == 1) {
                    step = decimalStep(x, prevX);
                    // The scan keeps its step as a float: one that a float
                    // holds only as 0 or an infinity places no point.
                    const float held = static_cast<float>(step.step);
                    if (step.step == 0)
                        code = -4;
                    else if (held == 0 || !std::isfinite(held))
                        code = -5;
                    else
                        record.xStep = held;
                } else if (!continuesStep(x, prevX, step)) {
                    code = -4;
                }
                prevX = x;
            }
        }
        if (code != 0) {
            faultLine = static_cast<int>(l);
            return code;
        }
        record.values.push_back(fields.count() >= options.dataColumn
                                    ? static_cast<float>(fields.values[size_t(options.dataColumn - 1)])
                                    : 0.0f);
        ++taken;
    }
    return 0;
}

AsciiParseResult ParseAsciiFiles(const std::vector<std::string>& paths,
                                 const AsciiParseOptions& options, AsciiImportProgress* progress)
{
    AsciiParseResult result;
    for (const std::string& path : paths) {
        if (progress)
            progress->operation("Checking " + fileNameOf(path));
        AsciiText text;
        bool stopped = false;
        if (!LoadAsciiFile(path, text, progress, &stopped) && !stopped)
            continue;
        AsciiFileRecord record;
        record.path = path;
        int faultLine = -1;
        const int code = stopped ? kAsciiParseStopped : ParseAsciiText(text, options, record, faultLine, progress);
        if (code == kAsciiParseStopped)
            return {kAsciiParseStopped, {}};
        if (code != 0) {
            // The start of the line tells which it is; a message box laying
            // out a line of megabytes would hold the program for many seconds.
            constexpr size_t kShownChars = 200;
            const std::string_view whole = text.line(size_t(faultLine));
            const std::string line = whole.size() > kShownChars ? std::string(whole.substr(0, kShownChars)) + "..."
                                                                : std::string(whole);
            const QString message = latin1(AsciiParseMessage(code)) + QStringLiteral("\n\nFilename     ") +
                                    pathToQString(path) + QStringLiteral("\nLine number  ") +
                                    QString::number(faultLine + 1) + QStringLiteral("\nLine         ") +
                                    latin1(line) +
                                    QStringLiteral("\n\nContinue processing using valid portion of this file ?");
            if (messageBox(message, QStringLiteral("Error in parsing"), MsgIcon::Question,
                           MsgButtons::OkCancel) != MrOk) {
                result.code = code;
                return result;
            }
        }
        if (record.values.empty()) {
            messageBox(latin1(kNoData) + QStringLiteral("\n\nFilename     ") + pathToQString(path),
                       QStringLiteral("Error importing ASCII file"), MsgIcon::Error, MsgButtons::Ok);
            continue;
        }
        result.files.push_back(std::move(record));
    }
    return result;
}

std::unique_ptr<TMeasContainer> BuildAsciiContainer(const std::vector<AsciiFileRecord>& files,
                                                    AsciiContainerType type,
                                                    AsciiScanReview* review,
                                                    AsciiImportProgress* progress)
{
    if (files.empty())
        return nullptr;
    const bool decays = type == AsciiContainerType::TimeScans;
    const std::string scanType = type == AsciiContainerType::ExcitationScans ? "Excitation Scan"
                                                                             : "Emission Scan";
    auto owned = decays
        ? std::make_unique<TMeasContainer>(fileNameOf(files[0].path), 1500, "Multiple Time Scan")
        : std::make_unique<TMeasContainer>(fileNameOf(files[0].path), 1000, scanType);
    TMeasContainer* container = owned.get();
    TScan* first = nullptr;
    float firstStart = 0;
    float firstStep = 1;
    for (const AsciiFileRecord& file : files) {
        const std::string name = fileNameOf(file.path);
        if (progress)
            progress->operation("Importing " + name);
        std::unique_ptr<TScan> scan;
        if (decays) {
            auto t = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
            // The x values are taken as nanoseconds, the unit of every decay's
            // range: the property dialog shows the range in it before the
            // scan has a window.
            t->SetXUnit("ns");
            t->SetSourceName("External");
            t->SetTemperature("\xB0" "C", 0);
            scan = std::move(t);
        } else {
            auto s = std::make_unique<TExEmSpectralScan>(name, 200, scanType);
            s->SetTemperature("\xB0" "C", 0);
            scan = std::move(s);
        }
        // Falling x values are stored rising: a scan's step is positive.
        std::vector<float> values = file.values;
        float start = file.xStart;
        float step = file.xStep;
        if (step < 0) {
            start = file.xStart + step * static_cast<float>(values.size() - 1);
            step = -step;
            std::reverse(values.begin(), values.end());
        }
        if (first) {
            first->AssignTo(*scan);
            scan->SetComment("");
            scan->SetDescription(name);
            start = firstStart;
            step = firstStep;
        }
        int32_t count = static_cast<int32_t>(values.size());
        if (decays && count > kMaxLifetimePoints) {
            messageBox(QStringLiteral("Only %1 data points allowed for LifeTime Scan.\n"
                                      "Remaining points will be ignored")
                           .arg(kMaxLifetimePoints),
                       QStringLiteral("Warning"), MsgIcon::Warning, MsgButtons::Ok);
            count = kMaxLifetimePoints;
        }
        // The scan finds its point count again from start, stop and step
        // in floats: an axis on which they do not give count points would
        // drop values or make some up.
        const float axisStart = decays ? 0.0f : start;
        const float axisStop = axisStart + step * static_cast<float>(count - 1);
        if (!std::isfinite(axisStop) ||
            std::nearbyintl((static_cast<long double>(axisStop) - axisStart) / step + 1) != count) {
            messageBox(QStringLiteral("The %1 data points of file ").arg(count) + latin1(name) +
                           QStringLiteral(" cannot be placed on an axis from %1 in steps of %2.\nThe file is skipped")
                               .arg(double(axisStart), 0, 'g', 9)
                               .arg(double(step), 0, 'g', 9),
                       QStringLiteral("Error importing ASCII file"), MsgIcon::Error, MsgButtons::Ok);
            continue;
        }
        if (decays) {
            auto* t = static_cast<TTimeScan*>(scan.get());
            t->SetRangeAndRepeats(0, axisStop, step, 1);
            t->SetEmArm(1);
        } else {
            auto* s = static_cast<TExEmSpectralScan*>(scan.get());
            s->SetAxisTitles(type == AsciiContainerType::EmissionScans ? "Em Wavelength" : "Ex Wavelength",
                             "nm", "Counts");
            s->SetScanParameters(start, axisStop, step, 0.1f, 1);
        }
        // The range set the point count from start, stop and step: count.
        scan->Data().assign(values.begin(), values.begin() + std::min(count, scan->GetPointCount()));
        scan->Data().resize(size_t(std::max(scan->GetPointCount(), 0)));
        if (count > 0)
            scan->UpdateYRange();
        if (review && !review->review(*scan, *container))
            continue;
        if (!first) {
            firstStart = start;
            firstStep = step;
        }
        const bool firstJoined = !first;
        container->AddScan(std::move(scan));
        container->ImportSources.push_back(file.path);
        container->UpdateXRange();
        first = static_cast<TScan*>(&container->GetScan(0));
        if (review) {
            review->joined(*container, firstJoined);
            if (owned && container->GetPlotWindow())
                owned.release(); // the window owns the container now
        }
    }
    if (!owned || owned->ScanCount() == 0)
        return nullptr;
    return owned;
}

} // namespace vexa
