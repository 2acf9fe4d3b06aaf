// ASCII import text: any bytes split into lines, find their data start and
// delimiters and parse with and without x values, without a fault. Every
// value the parse accepts is the number its row holds in the column read,
// found again here by a plain split of the row and strtod; the container
// built from the record holds exactly those values on a rising axis, or
// the file is refused with a message. An axis regular to a float's
// precision, made from the first bytes, is never refused. The proposed
// data start skips no row of numbers above a NUL-only line, and no line
// holding a NUL is taken for a header.
#include "FuzzSupport.h"

#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "importexport/AsciiImport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace vexa::fuzz;

namespace {

bool isNumberChar(char c) { return c != 0 && std::strchr("+-.0123456789Ee", c) != nullptr; }

// The column'th (1-based) field of a row as the import's rules describe
// it: fields are the runs between delimiters (repeated ones making no
// empty field), and a last character that is neither a number character
// nor a delimiter only ends the row.
std::string fieldOf(std::string_view row, const vexa::AsciiDelimiterSet& delimiters, int column)
{
    if (!row.empty() && !isNumberChar(row.back()) && !delimiters[static_cast<unsigned char>(row.back())])
        row.remove_suffix(1);
    int n = 0;
    size_t i = 0;
    while (i < row.size()) {
        if (delimiters[static_cast<unsigned char>(row[i])]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < row.size() && !delimiters[static_cast<unsigned char>(row[j])])
            ++j;
        if (++n == column)
            return std::string(row.substr(i, j - i));
        i = j;
    }
    return {};
}

// The field's number as the C library reads it; aborts when the field is
// not wholly one.
double numberIn(const std::string& field)
{
    if (field.empty() || !std::all_of(field.begin(), field.end(), isNumberChar))
        fail("an accepted field is not wholly a number");
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size())
        fail("an accepted field does not read whole by strtod");
    return v;
}

void checkRecord(const vexa::AsciiText& text, const vexa::AsciiParseOptions& o, const vexa::AsciiFileRecord& record)
{
    const vexa::AsciiDelimiterSet set = vexa::DelimiterSet(o.delimiters);
    for (size_t i = 0; i < record.values.size(); ++i) {
        const std::string_view row = text.line(size_t(record.firstDataRow) + i);
        if (static_cast<float>(numberIn(fieldOf(row, set, o.dataColumn))) != record.values[i])
            fail("an accepted value is not the number its row holds");
    }
    if (!o.readX || record.values.empty())
        return;
    const double x0 = numberIn(fieldOf(text.line(size_t(record.firstDataRow)), set, o.xColumn));
    if (record.xStart != static_cast<float>(x0))
        fail("the x start is not the first row's x value");
    if (record.values.size() < 2)
        return;
    const double x1 = numberIn(fieldOf(text.line(size_t(record.firstDataRow) + 1), set, o.xColumn));
    // The step is taken in decimal arithmetic: it agrees with the plain
    // difference to far better than a float's precision (which is absolute
    // among a float's smallest values).
    const double step = x1 - x0;
    const double tolerance = 1e-6 * std::max({std::fabs(x0), std::fabs(x1), std::fabs(step)}) +
                             double(std::numeric_limits<float>::denorm_min());
    if (!(std::fabs(double(record.xStep) - step) <= tolerance))
        fail("the x step is not the difference of the first two x values");
}

// A container of each kind from the record: its one scan holds the values
// (at most 10000 for a decay), rising, or it was refused with a message.
void checkContainers(const vexa::AsciiFileRecord& record)
{
    for (auto type : {vexa::AsciiContainerType::TimeScans, vexa::AsciiContainerType::EmissionScans,
                      vexa::AsciiContainerType::ExcitationScans}) {
        const int messages = quietUi().messages;
        const std::unique_ptr<TMeasContainer> c = vexa::BuildAsciiContainer({record}, type, nullptr);
        const bool decays = type == vexa::AsciiContainerType::TimeScans;
        const size_t kept = decays ? std::min<size_t>(record.values.size(), vexa::kMaxLifetimePoints)
                                   : record.values.size();
        if (!c) {
            if (quietUi().messages == messages)
                fail("a refused import told nothing");
            continue;
        }
        if (c->ScanCount() != 1)
            fail("an import built other than one scan");
        const auto& scan = dynamic_cast<const TScan&>(c->GetScan(0));
        if (scan.GetPointCount() != int32_t(kept) || scan.Data().size() != kept || !(scan.GetStep() > 0))
            fail("an imported scan holds other than the rows read");
        std::vector<float> expected = record.values;
        if (record.xStep < 0)
            std::reverse(expected.begin(), expected.end());
        if (!std::equal(scan.Data().begin(), scan.Data().end(), expected.begin()))
            fail("an imported value differs from its field");
    }
}

// A line as the data start is judged by: NUL bytes only; numbers (number
// characters and tab, space, comma or semicolon, with a digit among them,
// NUL bytes allowed anywhere); anything else.
enum class LineKind { NulOnly, Numbers, Other };

LineKind kindOf(std::string_view line)
{
    bool nulOnly = true, digit = false;
    for (const char c : line) {
        if (c == '\0')
            continue;
        nulOnly = false;
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!isNumberChar(c) && std::strchr("\t ,;", c) == nullptr)
            return LineKind::Other;
    }
    if (line.empty())
        return LineKind::Other;
    return nulOnly ? LineKind::NulOnly : digit ? LineKind::Numbers : LineKind::Other;
}

// The header ends at a line that is not data: neither the line just above
// the start nor, across NUL-only lines (damage inside the data), the first
// line above those holds only numbers and NUL bytes.
void checkDataStart(const vexa::AsciiText& text, int start)
{
    if (start <= 0)
        return;
    size_t above = size_t(start);
    while (above > 0 && kindOf(text.line(above - 1)) == LineKind::NulOnly)
        --above;
    if (above > 0 && kindOf(text.line(above - 1)) == LineKind::Numbers) {
        std::fprintf(stderr, "data start %d, line %zu holds numbers\n", start + 1, above);
        fail(above == size_t(start) ? "a line of numbers (with NUL bytes) above the data start is taken for a header"
                                    : "a row of numbers above a NUL-only line is skipped");
    }
}

// A regular axis as a program writes one from floats: x0 + i * step held
// as a float, printed with the nine digits that read back the same float
// (in exponent form or decimals, as the value falls), through 0 or not. Every
// such axis whose points rise or fall strictly is regular to a float's
// precision and must not be refused.
void checkRegularAxisIsTaken(const uint8_t* data, size_t size)
{
    if (size < 9)
        return;
    float x0 = 0, step = 0;
    std::memcpy(&x0, data, 4);
    std::memcpy(&step, data + 4, 4);
    const int rows = 3 + data[8] % 30;
    if (!std::isfinite(x0) || !std::isfinite(step) || step == 0)
        return;
    // With the high bit, the axis passes 0 (as an oscilloscope's time axis
    // does) at one of its rows.
    if (data[8] & 0x80)
        x0 = -static_cast<float>(data[8] % rows) * step;
    std::vector<float> x;
    for (int i = 0; i < rows; ++i) {
        const float v = static_cast<float>(double(x0) + i * double(step));
        if (!std::isfinite(v) || (i > 0 && !(step > 0 ? v > x.back() : v < x.back())))
            return;
        x.push_back(v);
    }
    const float held = static_cast<float>(double(x[1]) - double(x[0]));
    if (!std::isfinite(held) || held == 0)
        return;
    std::string text;
    for (int i = 0; i < rows; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%.9g,%d\n", double(x[size_t(i)]), i);
        text += row;
    }
    vexa::AsciiParseOptions o;
    o.delimiters.comma = true;
    o.autoDetect = false;
    o.firstDataRow = 0;
    o.readX = true;
    o.xColumn = 1;
    o.dataColumn = 2;
    vexa::AsciiFileRecord record;
    int faultLine = -1;
    if (vexa::ParseAsciiText(vexa::AsciiText::fromBytes(text), o, record, faultLine) != 0) {
        std::fprintf(stderr, "refused at line %d of:\n%s", faultLine + 1, text.c_str());
        fail("an axis regular to a float's precision is refused");
    }
    if (record.values.size() != size_t(rows))
        fail("a regular axis lost rows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const vexa::AsciiText text =
        vexa::AsciiText::fromBytes(std::string(reinterpret_cast<const char*>(data), size));
    const int start = vexa::FindDataStart(text);
    checkDataStart(text, start);
    for (bool readX : {false, true}) {
        vexa::AsciiParseOptions o;
        o.delimiters = vexa::DetectDelimiters(text, start);
        o.autoDetect = true;
        o.readX = readX;
        o.xColumn = 1;
        o.dataColumn = 2;
        vexa::AsciiFileRecord record;
        int faultLine = -1;
        const int code = vexa::ParseAsciiText(text, o, record, faultLine);
        if (code != 0 && (faultLine < 0 || size_t(faultLine) >= text.lineCount()))
            fail("a parse fault names no line of the text");
        checkRecord(text, o, record);
        if (!record.values.empty())
            checkContainers(record);
    }
    checkRegularAxisIsTaken(data, size);
    return 0;
}
