// ASCII import: line splitting, data start, decimal steps, and files like
// real instruments write, parsed and built into containers.
#include "ScriptedUi.h"

#include "core/FilePath.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "importexport/AsciiImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace vexa;
using namespace vexa::test;

namespace {

// Each character of which switches on one flag. Whatever is not tab, blank, comma or semicolon
// goes to the single other slot, so of two such characters the later one would stay.
AsciiDelimiters delimiters(const char* which, bool skip)
{
    AsciiDelimiters d;
    d.skipRepeats = skip;
    for (const char* p = which; *p; ++p) {
        if (*p == '\t') d.tab = true;
        else if (*p == ' ') d.space = true;
        else if (*p == ',') d.comma = true;
        else if (*p == ';') d.semicolon = true;
        else {
            d.other = true;
            d.otherChar = *p;
        }
    }
    return d;
}

// Holds the folder for a test's files. QTemporaryDir deletes it when the object goes, so the paths
// that add returns are good for as long as the Files object lives.
struct Files {
    QTemporaryDir dir;
    std::string add(const QString& name, const QByteArray& bytes)
    {
        // f is closed, and with that flushed, when it leaves scope, so the bytes are on disk
        // before the caller gets to use the path.
        QFile f(dir.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QFile::encodeName(f.fileName()).toStdString();
    }
};

AsciiParseOptions autoOptions(const AsciiDelimiters& d, int dataColumn, bool readX, int xColumn = 1)
{
    AsciiParseOptions o;
    o.delimiters = d;
    // Lets the parse look for the data start by itself. Tests that need a faulty first row to be
    // parsed, not passed over as a header, switch this off again.
    o.autoDetect = true;
    o.dataColumn = dataColumn;
    o.readX = readX;
    o.xColumn = xColumn;
    return o;
}

} // namespace

TEST(AsciiImport, SplitLine)
{
    // result is what SplitLine returns, 0 or -1 for a field that is no number. dataLine is a
    // separate judgement on the whole line, and the two may differ: "1 nan 2" is a data line with
    // result -1, "1 2 x" is none with result 0.
    struct Case {
        const char* line;
        const char* delims;
        bool skip;
        int result;
        std::vector<std::string> texts;
        bool dataLine;
    };
    // The last character has a rule of its own. A digit there belongs to its field ("-2"); another
    // character closes the field, is dropped and leaves an empty field behind, as in "1 2 x" and
    // in the quoted pair, whose final quote is lost. With skip set, a run of delimiters counts as
    // one and leading ones vanish; without it, two leading blanks give two empty fields.
    const Case cases[] = {
        {"1\t2\t", "\t", true, 0, {"1", "2", ""}, true},
        {"  1  2", " ", true, 0, {"1", "2"}, true},
        {"  1  2", " ", false, 0, {"", "", "1", "", "2"}, true},
        {"1 2 x", " ", true, 0, {"1", "2", ""}, false},
        {"1 x 2", " ", true, -1, {"1", "x", "2"}, false},
        {"1,5;2", ",;", true, 0, {"1", "5", "2"}, true},
        {"1.5E-3,-2", ",", true, 0, {"1.5E-3", "-2"}, true},
        {"\"1\",\"2\"", ",", true, -1, {"\"1\"", "\"2", ""}, false},
        {" , ", " ,", true, 0, {""}, false},
        {"", ",", true, 0, {""}, false},
        // Other programs' words for non-finite values keep the line among the data.
        {"1 nan 2", " ", true, -1, {"1", "nan", "2"}, true},
        {"1\t-INF 2", "\t ", true, -1, {"1", "-INF", "2"}, true},
        {"1 nano 2", " ", true, -1, {"1", "nano", "2"}, false},
    };
    AsciiFields fields;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Set to the opposite of what is expected, so a call that left the flag untouched would
        // fail the check.
        bool dataLine = !c.dataLine;
        EXPECT_EQ(SplitLine(c.line, DelimiterSet(delimiters(c.delims, c.skip)), c.skip, fields, &dataLine),
                  c.result);
        EXPECT_EQ(std::vector<std::string>(fields.texts.begin(), fields.texts.end()), c.texts);
        EXPECT_EQ(dataLine, c.dataLine);
        // IsDataLine judges the line without splitting it and has to agree with the flag that
        // SplitLine gives.
        EXPECT_EQ(IsDataLine(c.line), c.dataLine);
    }
    // Without skipping, the two commas in a row enclose an empty field, which counts and has the
    // value 0.
    SplitLine("1.5E-3,,+4,abc", DelimiterSet(delimiters(",", false)), false, fields);
    // The last character ends the field ("ab") and an empty one follows;
    // a text that is no number has no value.
    ASSERT_EQ(fields.count(), 5);
    EXPECT_EQ(fields.values[0], 1.5e-3);
    EXPECT_EQ(fields.values[1], 0);
    EXPECT_EQ(fields.values[2], 4);
    EXPECT_TRUE(std::isnan(fields.values[3]));
    EXPECT_EQ(fields.values[4], 0);
    // Beyond the double range: infinite of its sign; below it: zero.
    SplitLine("1e400,-1e400,1e-400,1.2.3,nan,inf,0", DelimiterSet(delimiters(",", false)), false, fields);
    // An overflowing number and the word "inf" are told apart: 1e400 becomes infinite, while "nan"
    // and "inf" have no value here, just like "1.2.3".
    ASSERT_EQ(fields.count(), 7);
    EXPECT_EQ(fields.values[0], HUGE_VAL);
    EXPECT_EQ(fields.values[1], -HUGE_VAL);
    EXPECT_EQ(fields.values[2], 0);
    EXPECT_TRUE(std::isnan(fields.values[3]));
    EXPECT_TRUE(std::isnan(fields.values[4]));
    EXPECT_TRUE(std::isnan(fields.values[5]));
    // Near the edges, and with digits far past what a double holds.
    const std::string megadigits(1000000, '7');
    // 00012e308 is 1.2e309, above the largest double of about 1.8e308. 0.0009e-330 is 9e-334,
    // below the smallest one of about 4.9e-324. The third has an exponent too long for a 64-bit
    // integer, yet a zero mantissa must keep it zero. The last two need the count of a million
    // digits to be weighed together with the exponent.
    SplitLine("00012e308,0.0009e-330,-0.000e999999999999999999," + megadigits + ",0." + megadigits + "e-400",
              DelimiterSet(delimiters(",", false)), false, fields);
    ASSERT_EQ(fields.count(), 5);
    EXPECT_EQ(fields.values[0], HUGE_VAL);
    EXPECT_EQ(fields.values[1], 0);
    EXPECT_EQ(fields.values[2], 0);
    // -0.0 compares equal to 0, so the check above cannot see the sign; signbit can.
    EXPECT_TRUE(std::signbit(fields.values[2]));
    EXPECT_EQ(fields.values[3], HUGE_VAL);
    EXPECT_EQ(fields.values[4], 0);
    // 120 fields against a limit of 100: the numbers start at 0, so the hundredth field holds 99
    // and the rest are not stored.
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += std::to_string(i) + ",";
    bool dataLine = false;
    SplitLine(many, DelimiterSet(delimiters(",", true)), true, fields, &dataLine);
    EXPECT_EQ(fields.count(), 100);
    EXPECT_EQ(fields.values.back(), 99);
    EXPECT_TRUE(dataLine);
    // Past the hundredth field the line is still looked at as a whole.
    SplitLine(many + "x", DelimiterSet(delimiters(",", true)), true, fields, &dataLine);
    // The added x stands after field 120. The stored fields look as before, while the flag turns
    // false because of it.
    EXPECT_EQ(fields.count(), 100);
    EXPECT_FALSE(dataLine);
}

TEST(AsciiImport, DataStartAndDelimiters)
{
    using namespace std::string_view_literals;
    // start counts rows from 0. It is -1 for a text without lines, and 0 where lines exist but
    // none of them is data, as in "a\nb\n".
    struct Case {
        std::string_view text;
        int start;
    };
    // A line of words followed by more numbers moves the start below it, so "1, x, 2, 3" starts at
    // 2. Words after the last numbers do not, so "end of data" and "# comment" leave it at 1. In
    // the case with 5, the x in row 3 moves the start while the NUL lines around it do not count,
    // and the first data row after it is 5.
    const Case cases[] = {
        {"", -1},
        {"Time,Counts\n0,1\n1,2\n", 1},
        {"a\nb\n", 0},
        {"h\n1 2\n3 4\nend of data\n# comment\n", 1},
        {"1\nx\n2\n3\n", 2},
        {"1\n2\n", 0},
        // One bad cell does not move the start past the rows above it.
        {"h\n1 2\n2 nan\n3 4\n", 1},
        {"Time Counts\n0 1\n1 -Infinity\n2 2\n", 1},
        // Lines of NUL bytes are damage inside the data, not a header: the
        // rows of numbers above them are not skipped; a line of words is.
        {"1,10\n2,20\n\0\0\0\n3,30\n4,40\n"sv, 0},
        {"Time,Counts\n1,10\n\0, \0\n\0\n2,20\n"sv, 1},
        {"h\n1 2\n\0\nx\n\0\n3 4\n"sv, 5},
        {"\0\0\n1 2\n"sv, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindDataStart(AsciiText::fromBytes(std::string(c.text))), c.start);
    }
    // The search begins at row 1 and finds four separators in one line. The comma is absent there
    // and must stay off; "|" is no named delimiter and goes to the other slot.
    const AsciiText text = AsciiText::fromBytes("a|b\n1;2|3\t4 5\n");
    const AsciiDelimiters d = DetectDelimiters(text, 1);
    EXPECT_TRUE(d.semicolon && d.tab && d.space && !d.comma);
    EXPECT_TRUE(d.other);
    EXPECT_EQ(d.otherChar, '|');
}

// A NUL byte is damage, not text: a line is a data line or not as it
// would be without its NULs, so that a stray NUL neither hides a row of
// data nor makes one of a header.
TEST(AsciiImport, DataLineWithNulBytes)
{
    using namespace std::string_view_literals;
    // The line is a string_view made with the sv suffix, because a plain C string would end at its
    // first NUL and the bytes behind it would never be tested.
    struct Case {
        std::string_view line;
        bool data;
    };
    // Read each line with its NULs taken out: "na\0n 1" is "nan 1" and counts as data, while "2
    // -infinity\0s" is "2 -infinitys", which is no known word. A line with nothing left but
    // delimiters is no data. In the second case the literal is split because "\03" would be read
    // as one octal character.
    const Case cases[] = {
        {"1,2\0"sv, true},
        {"\0" "3 4"sv, true},
        {"\0\0"sv, false},
        {"\0 ,\0"sv, false},
        {"1\0x"sv, false},
        {"Time\0,Counts"sv, false},
        {"na\0n 1"sv, true},
        {"1\0 -inf\0inity"sv, true},
        {"2 -infinity\0s"sv, false},
        {"\0x\0"sv, false},
    };
    for (const Case& c : cases) {
        // Printed with its NULs escaped, so a failure shows the whole line and not just the part
        // up to the first NUL.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(IsDataLine(c.line), c.data);
    }
}

TEST(AsciiImport, LineEnds)
{
    // CR LF and LF CR each count as one line end, CR alone as well. Two LF in a row are two ends
    // and leave an empty line between them. An end at the close of the text opens no further line.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"1\r2\r3", {"1", "2", "3"}},
        {"1\r\n2\r\n", {"1", "2"}},
        {"1\n\r2\n\r", {"1", "2"}},
        {"1\n2\n\n3", {"1", "2", "", "3"}},
    };
    for (const auto& [bytes, lines] : cases) {
        const AsciiText text = AsciiText::fromBytes(bytes);
        std::vector<std::string> got;
        for (size_t i = 0; i < text.lineCount(); ++i)
            got.emplace_back(text.line(i));
        EXPECT_EQ(got, lines);
    }
    // The byte 0x01 makes the text count as non-text. That flag is what leads to the question
    // asked in NonTextQuestionDropsTheFile.
    EXPECT_TRUE(AsciiText::fromBytes("1\x01\n").nonText());
    EXPECT_FALSE(AsciiText::fromBytes("1\n\r\x01").nonText()); // after the first LF CR
}

TEST(AsciiImport, DecimalStepAndRegularity)
{
    // The x values are texts because the step is worked out from the decimals as written. As
    // binary doubles, 0.25 - 0.10 and 0.40 - 0.25 need not come out equal, though both are 0.15 on
    // paper.
    struct Case {
        const char* x1;
        const char* x2;
        const char* x3;
        double step;
        bool regular;
    };
    // Irregular means off in the digits as written: 0.41 after 0.25 is 0.16, not 0.15. A falling
    // axis has a negative step, and a standing one passes here with step 0, although the parser
    // refuses it (code -4 in ParseFaultsAskToContinueOrStop).
    const Case cases[] = {
        {"0.10", "0.25", "0.40", 0.15, true},
        {"0.10", "0.25", "0.41", 0.15, false},
        {"-1.5", "-1.0", "-0.5", 0.5, true},
        {"1.0E-10", "2.0E-10", "3.0E-10", 1.0e-10, true},
        {"1E-9", "2E-9", "3.5E-9", 1.0e-9, false},
        {"0.000000001", "0.000000002", "0.000000003", 1e-9, true},
        {"500", "499.5", "499", -0.5, true},
        {"1", "1", "1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x3);
        const DecimalStepResult step = DecimalStep(c.x2, c.x1);
        EXPECT_DOUBLE_EQ(step.step, c.step);
        // Mind the order of arguments: the texts come newer first, as in DecimalStep, but the two
        // numbers come older first.
        EXPECT_EQ(ContinuesStep(c.x3, c.x2, std::stod(c.x2), std::stod(c.x3), step), c.regular);
    }
    // A step taken at the axis's start, judged at 0 and beyond: the error
    // the numbers carry is a part of the step, not of the value 0.
    const DecimalStepResult step = DecimalStep("-4.0E-10", "-5.0E-10");
    // The step is -4.0E-10 less -5.0E-10, that is 1.0E-10. Going from -1.0E-10 to 0 and from 0 to
    // 1.0E-10 continues it.
    EXPECT_TRUE(ContinuesStep("0.0E+00", "-1.0E-10", -1.0e-10, 0, step));
    EXPECT_TRUE(ContinuesStep("1.0E-10", "0.0E+00", 0, 1.0e-10, step));
    // From -2.0E-10 to 0 is twice the step. The next case misses by 1.0E-14, a ten-thousandth of
    // the step, and is refused too, so the tolerance has to lie below that.
    EXPECT_FALSE(ContinuesStep("0.0E+00", "-2.0E-10", -2.0e-10, 0, step));
    EXPECT_FALSE(ContinuesStep("1.0E-14", "-1.0E-10", -1.0e-10, 1.0e-14, step));
    // The same in decimals written from floats (the last digit off by one).
    const DecimalStepResult floats = DecimalStep("-344.789062", "-517.183594");
    // The first two numbers give 172.394532 and the third 172.394531 after its predecessor, a
    // difference of 0.000001 in the last written digit, which is accepted. Ending at 0.01 instead
    // of 0 is not.
    EXPECT_TRUE(ContinuesStep("0", "-172.394531", -172.394531, 0, floats));
    EXPECT_FALSE(ContinuesStep("0.01", "-172.394531", -172.394531, 0.01, floats));
}

TEST(AsciiImport, FilesLikeRealInstruments)
{
    // delims names the separators that detection must find, not ones handed to the parser. xStart,
    // xStep and values are what the parser should then make of the file.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* delims;
        int dataColumn;
        bool readX;
        int firstRow;
        float xStart;
        float xStep;
        std::vector<float> values;
    };
    // In semi.txt the closing "# end" adds the blank and "#" to the detected set, since lines
    // after the data are looked at as well; neither splits a data row. In tab.txt the x column is
    // not read, so the axis is plain counting: start 0, step 1. The CR and LF CR files hold the
    // same rows and must give the same record.
    const Case cases[] = {
        {"csv.csv", "Time,Counts\r\n0.0,10\r\n0.5,20\r\n1.0,30\r\n", ",", 2, true, 1, 0, 0.5f, {10, 20, 30}},
        {"semi.txt", "nm;I\n300;1\n301;2\n# end\n", "; #", 2, true, 1, 300, 1, {1, 2}},
        {"tab.txt", "x\ty\n1\t5\n2\t6\n", "\t", 2, false, 1, 0, 1, {5, 6}},
        {"cr.txt", "h\r1 7\r2 8\r", " ", 2, true, 1, 1, 1, {7, 8}},
        {"lfcr.txt", "h\n\r1 7\n\r2 8\n\r", " ", 2, true, 1, 1, 1, {7, 8}},
        {"seconds.txt", "1.0E-9 3\n2.0E-9 4\n3.0E-9 5\n", " ", 2, true, 0, 1e-9f, 1e-9f, {3, 4, 5}},
        {"falling.txt", "500 1\n499.5 2\n499 3\n", " ", 2, true, 0, 500, -0.5f, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        const std::string path = files.add(c.name, c.bytes);
        AsciiText text;
        ASSERT_TRUE(LoadAsciiFile(path, text));
        // Detection runs on the text loaded here, while the parse below reads the file afresh from
        // its path and finds the data start again by itself.
        const AsciiDelimiters detected = DetectDelimiters(text, FindDataStart(text));
        EXPECT_EQ(DelimiterSet(detected), DelimiterSet(delimiters(c.delims, true)));
        const AsciiParseResult r = ParseAsciiFiles({path}, autoOptions(detected, c.dataColumn, c.readX));
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].firstDataRow, c.firstRow);
        EXPECT_FLOAT_EQ(r.files[0].xStart, c.xStart);
        EXPECT_FLOAT_EQ(r.files[0].xStep, c.xStep);
        EXPECT_EQ(r.files[0].values, c.values);
    }
}

TEST(AsciiImport, FallingWavelengthsAreStoredRising)
{
    // Start 500 and step -0.5 with three points end at 500 - 2 * 0.5 = 499. That becomes the lower
    // limit, the step turns positive and the values are reversed, so each stays with its
    // wavelength: 3 at 499, 1 at 500.
    AsciiFileRecord record{"/x/falling.txt", 500, -0.5f, 0, {1, 2, 3}};
    // A null review means that nobody is asked about the scan and it goes into the container as it
    // is.
    auto c = BuildAsciiContainer({record}, AsciiContainerType::EmissionScans, nullptr);
    ASSERT_TRUE(c);
    const auto& scan = static_cast<const TScan&>(c->GetScan(0));
    EXPECT_EQ(scan.GetXMin(), 499.0f);
    EXPECT_EQ(scan.GetXMax(), 500.0f);
    EXPECT_EQ(scan.GetStep(), 0.5f);
    EXPECT_EQ(std::vector<float>(scan.Data().begin(), scan.Data().end()), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(c->GetDescription(), "falling.txt");
    EXPECT_EQ(scan.GetXTitle(), "Em Wavelength");
}

TEST(AsciiImport, SaveNeverGoesOverTheImportedText)
{
    Files files;
    const std::string source = files.add("a_irf.txt", "0 1\n1 5\n2 3\n");
    const QByteArray text = "0 1\n1 5\n2 3\n";
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // Parsed from a real file, not from a record made up by hand, so the container comes from a
    // path that a later save could hit.
    const AsciiParseResult r = ParseAsciiFiles({source}, autoOptions(delimiters(" ", true), 2, true));
    ASSERT_EQ(r.files.size(), 1u);
    auto c = BuildAsciiContainer(r.files, AsciiContainerType::TimeScans, nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetDescription(), "a_irf.txt");
    // Proposed under ".fl", the name does not end in the text's extension.
    EXPECT_EQ(c->ProposedFileName(), "a_irf");
    // Chosen anyway, under any spelling of its path, it is refused.
    const QString folder = files.dir.path();
    // The second spelling names the same file through "/./". Comparing the two paths as plain
    // texts would let it pass and overwrite the measured data.
    for (const QString& target : {folder + "/a_irf.txt", folder + "/./a_irf.txt"}) {
        SCOPED_TRACE(target.toStdString());
        ui.clear();
        c->SaveAs(pathFromQString(target));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
        // A refused save must leave the container as it was: not marked as saved, and its
        // description not renamed.
        EXPECT_FALSE(c->Saved);
        EXPECT_EQ(c->GetDescription(), "a_irf.txt");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), text);
    }
    // The same name under the program's own extension is another file, so it is written. The
    // description then follows the new file and loses its extension.
    c->SaveAs(pathFromQString(folder + "/a_irf.fl"));
    EXPECT_TRUE(c->Saved);
    EXPECT_EQ(c->GetDescription(), "a_irf");
}

TEST(AsciiImport, ParseFaultsAskToContinueOrStop)
{
    Files files;
    // The x values 1 and 2 set the step to 1, and 4 in the third row breaks it. The two rows above
    // form the valid portion, while 5 8 below is lost even when the user continues.
    const std::string bad = files.add("bad.txt", "1 5\n2 6\n4 7\n5 8\n");
    const std::string good = files.add("good.txt", "1 5\n2 6\n");
    const AsciiParseOptions o = autoOptions(delimiters(" ", true), 2, true);
    {
        ScriptedUi ui;
        // One answer for one question. With MrOk the good part of the first file is kept, the
        // second file is still read and the code stays 0.
        ui.answerMessage(MrOk);
        const AsciiParseResult r = ParseAsciiFiles({bad, good}, o);
        EXPECT_EQ(r.code, 0);
        ASSERT_EQ(r.files.size(), 2u);
        EXPECT_EQ(r.files[0].values, (std::vector<float>{5, 6}));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  QString::fromStdString("Specified x-values column does not have regular step size\n\n"
                                         "Filename     " + bad + "\nLine number  3\nLine         4 7\n\n"
                                         "Continue processing using valid portion of this file ?"));
        EXPECT_EQ(ui.messages()[0].caption, "Error in parsing");
    }
    {
        ScriptedUi ui;
        ui.answerMessage(MrCancel);
        // Cancelling ends the run with the fault's own code, here -4 for the irregular step, and
        // the second file is not reached.
        EXPECT_EQ(ParseAsciiFiles({bad, good}, o).code, -4);
    }
    // The codes as these cases show them: -1 a text that is no number, -2 the data column is
    // missing, -3 the x column is missing, -4 the x values have no usable step, -5 a number beyond
    // the float range.
    struct Fault {
        const char* text;
        int dataColumn;
        int xColumn;
        int code;
    };
    // Two equal x values give step 0 and code -4. The last case has its "nan" in a third column
    // that nobody asked for and fails all the same, so the whole row must be numeric. The largest
    // float is about 3.40282347e38: 3.4028236e+38 lies more than half a step above it and is
    // refused, while the nine-digit form rounds to it.
    const Fault faults[] = {{"1 2\n3;4\n", 1, 1, -1}, {"1\n", 2, 1, -2}, {"1 2\n", 1, 3, -3},
                            {"1 2\n1 3\n", 2, 1, -4},
                            // Values a float cannot hold, and texts that are no number.
                            {"1 5\n2 1e39\n", 2, 1, -5}, {"1 5\n2 -1e400\n", 2, 1, -5},
                            {"1 5\n1e39 6\n", 2, 1, -5}, {"1 5\n2 3.4028236e+38\n", 2, 1, -5},
                            // The largest float as nine digits write it is held.
                            {"1 5\n2 3.40282347e+38\n", 2, 1, 0}, {"1 5\n-3.40282347e+38 6\n", 2, 1, 0},
                            {"1 5\n2 1.2.3\n", 2, 1, -1},
                            {"1 5\n2 -\n", 2, 1, -1}, {"1 5\n2 nan\n", 2, 1, -1},
                            {"1 5\nINF 6\n", 2, 1, -1}, {"1 5\n2 6 nan\n", 2, 1, -1}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.text);
        AsciiParseOptions fo = o;
        // With detection off the parse takes the rows from the given first row, so what is judged
        // is the fault in the row and not the search for the data start.
        fo.autoDetect = false;
        fo.dataColumn = f.dataColumn;
        fo.xColumn = f.xColumn;
        AsciiFileRecord record;
        int line = -1;
        EXPECT_EQ(ParseAsciiText(AsciiText::fromBytes(f.text), fo, record, line), f.code);
    }
}

TEST(AsciiImport, NonFiniteCellIsToldWhereItStands)
{
    // The rows above a bad cell are offered as the valid portion, not lost
    // to a data start moved past it.
    Files files;
    const std::string path = files.add("holes.csv", "Time,Counts\n0,10\n1,20\n2,NaN\n3,40\n");
    ScriptedUi ui;
    ui.answerMessage(MrOk);
    const AsciiParseResult r = ParseAsciiFiles({path}, autoOptions(delimiters(",", true), 2, true));
    // The code is 0 although a fault was met: the user chose to continue, and that settles it.
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].firstDataRow, 1);
    EXPECT_EQ(r.files[0].values, (std::vector<float>{10, 20}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QString::fromStdString("Data part of file contains non-numeric data\n\n"
                                     "Filename     " + path + "\nLine number  4\nLine         2,NaN\n\n"
                                     "Continue processing using valid portion of this file ?"));
}

TEST(AsciiImport, FileWithoutDataIsToldAndNotBuilt)
{
    Files files;
    // With the blank as delimiter, "1;2" is one text and no number. The fault is thus in the very
    // first row, and the valid portion above it is empty.
    const std::string fault = files.add("fault.txt", "1;2\n3 4\n");
    const std::string empty = files.add("empty.txt", "");
    ScriptedUi ui;
    ui.answerMessage(MrOk); // continue at the fault in the first data line
    ui.setAutoAnswerMessages(true);
    AsciiParseOptions o = autoOptions(delimiters(" ", true), 1, false);
    // Switched off so that the parse begins at the faulty row itself.
    o.autoDetect = false;
    const AsciiParseResult r = ParseAsciiFiles({fault, empty}, o);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.files.empty());
    // The first file causes two messages, the fault and then the lack of data; the empty file
    // causes the third. That is why the text is checked at index 2.
    ASSERT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(ui.messages()[2].text,
              QString::fromStdString("No data found in this file\n- remove any comments following data\n\n"
                                     "Filename     " + empty));
}

TEST(AsciiImport, NonTextQuestionDropsTheFile)
{
    Files files;
    const std::string binary = files.add("bin.dat", QByteArray("1 2\n\x01\x02\n", 8));
    ScriptedUi ui;
    ui.answerMessage(MrNo);
    // Answering No drops this file without making the run a failure of its own: the list of files
    // is simply empty.
    EXPECT_TRUE(ParseAsciiFiles({binary}, autoOptions(delimiters(" ", true), 1, false)).files.empty());
    EXPECT_EQ(ui.messages()[0].caption, "Error importing ASCII file");
}

TEST(AsciiImport, TwelveThousandLines)
{
    // Each value equals its index. The count of 12000 lies above the limit of 10000 points for
    // time scans, and spectra must not be cut by that limit.
    std::vector<float> values(12000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    AsciiFileRecord record{"/x/long.txt", 0, 1, 0, values};
    {
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        auto c = BuildAsciiContainer({record}, AsciiContainerType::TimeScans, nullptr);
        EXPECT_EQ(static_cast<const TScan&>(c->GetScan(0)).GetPointCount(), 10000);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  "Only 10000 data points allowed for LifeTime Scan.\nRemaining points will be ignored");
    }
    auto spectra = BuildAsciiContainer({record}, AsciiContainerType::ExcitationScans, nullptr);
    EXPECT_EQ(static_cast<const TScan&>(spectra->GetScan(0)).GetPointCount(), 12000);
}

// Records what the passes tell and answers false at call stopAt (1-based;
// 0 never).
struct StoppingProgress : AsciiImportProgress {
    explicit StoppingProgress(size_t stopAt) : stopAt(stopAt) {}
    void operation(const std::string&) override {}
    bool proceed(uint64_t done, uint64_t total) override
    {
        // The call is recorded before the answer is worked out, so calls.size() is the number of
        // the present call counted from 1. It is never 0 at that point, which is why stopAt 0
        // means no stop. Calls made after a stop would be recorded too, and the test relies on
        // that.
        calls.push_back({done, total});
        return calls.size() != stopAt;
    }
    size_t stopAt;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
};

// Every pass over a file (reading, line split, data search, parse) tells
// how far it is at least once a step, all the way to its end, also inside
// a line of megabytes; a stop at any of those calls ends the parse at
// once, keeping no file, not even one read whole before it.
TEST(AsciiImport, ProgressIsToldEveryStepAndAStopAnywhereKeepsNothing)
{
    Files files;
    QByteArray row;
    // 700000 fields of two bytes make one line of 1.4 million bytes, which checks that progress is
    // told inside a line and not just between lines.
    for (int i = 0; i < 700000; ++i)
        row += "5,";
    const QByteArray oneLine = "Header\n" + row + "\n";
    QByteArray lines;
    for (int i = 0; i < 150000; ++i)
        lines += QByteArray::number(i) + ' ' + QByteArray::number(i % 7) + '\n';
    const std::string a = files.add("a.txt", oneLine);
    const std::string b = files.add("b.txt", lines);
    const AsciiParseOptions o = autoOptions(delimiters(", ", true), 1, false);
    ScriptedUi ui;

    // The run without a stop comes first: its list of calls is checked below and then gives the
    // number of places at which to stop.
    StoppingProgress watched(0);
    const AsciiParseResult whole = ParseAsciiFiles({a, b}, o, &watched);
    ASSERT_EQ(whole.code, 0);
    ASSERT_EQ(whole.files.size(), 2u);
    // The long line is a single row of data, and column 1 of it gives one value.
    EXPECT_EQ(whole.files[0].values, std::vector<float>{5});
    EXPECT_EQ(whole.files[1].values.size(), 150000u);
    // Passes follow each other, each from 0 and rising in steps of at most
    // a step and a short line, up to a step and a line from the end.
    constexpr uint64_t kMostBetween = kAsciiProgressStepBytes + 20;
    // The second file's longest row, such as "149999 6" with its line end, has 9 bytes, so the 20
    // bytes added to the step leave room for a short line finished after the step was reached.
    const uint64_t sizes[] = {uint64_t(oneLine.size()), uint64_t(lines.size())};
    std::vector<int> passes(2, 0);
    size_t file = 0;
    for (size_t i = 0; i < watched.calls.size(); ++i) {
        const auto [done, total] = watched.calls[i];
        SCOPED_TRACE(i);
        // Calls carry no file name, so a changed total marks the move to the next file. This works
        // because the two files differ in size.
        if (total != sizes[file])
            ++file;
        ASSERT_LT(file, 2u);
        ASSERT_EQ(total, sizes[file]);
        ASSERT_LE(done, total);
        // A pass is over when the next call starts again from 0 or when there is no next call. Its
        // last call need not reach the total; it may stay short by a step and a line.
        const bool passEnds = i + 1 == watched.calls.size() || watched.calls[i + 1].first == 0;
        if (passEnds) {
            EXPECT_LE(total - done, kMostBetween);
        }
        // A 0 opens a new pass, so there is no earlier value of the same pass to compare it with.
        if (done == 0) {
            ++passes[file];
            continue;
        }
        const uint64_t before = watched.calls[i - 1].first;
        EXPECT_GT(done, before);
        EXPECT_LE(done - before, kMostBetween);
    }
    EXPECT_EQ(passes, (std::vector<int>{4, 4}));

    // Runs the whole parse once for each call seen above, so a stop is tried in every pass of both
    // files. It counts on equal input giving the same series of calls.
    for (size_t stopAt = 1; stopAt <= watched.calls.size(); ++stopAt) {
        SCOPED_TRACE(stopAt);
        StoppingProgress stopping(stopAt);
        const AsciiParseResult r = ParseAsciiFiles({a, b}, o, &stopping);
        EXPECT_EQ(r.code, kAsciiParseStopped);
        // Holds for stops in the second file as well, when the first has already been read to its
        // end.
        EXPECT_TRUE(r.files.empty());
        // The parse must not ask again after a false; one more call would make the list longer
        // than stopAt.
        EXPECT_EQ(stopping.calls.size(), stopAt);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST(AsciiImport, LaterScansTakeTheFirstAcceptedScansStartAndStep)
{
    struct Review : AsciiScanReview {
        int calls = 0;
        // Refuses the first scan it is shown and accepts the later ones.
        bool review(TScan&, TMeasContainer&) override { return ++calls != 1; }
    } review;
    // Each file has its own start and step, so the checks can tell from which one a value was
    // taken.
    const std::vector<AsciiFileRecord> files = {{"/x/a.txt", 100, 1, 0, {1, 2}},
                                                {"/x/b.txt", 200, 2, 0, {1, 2}},
                                                {"/x/c.txt", 300, 5, 0, {1, 2, 3}}};
    auto c = BuildAsciiContainer(files, AsciiContainerType::EmissionScans, &review);
    ASSERT_EQ(c->ScanCount(), 2);
    const auto& second = static_cast<const TScan&>(c->GetScan(1));
    // a.txt is refused, so b.txt sets the axis with start 200 and step 2. c.txt brings 300 and 5
    // but takes over 200 and 2, keeping its own name and its three points.
    EXPECT_EQ(second.GetDescription(), "c.txt");
    EXPECT_EQ(second.GetXMin(), 200.0f);
    EXPECT_EQ(second.GetStep(), 2.0f);
    EXPECT_EQ(second.GetPointCount(), 3);
    // The container is still named after the first file in the list, though that file's scan was
    // refused.
    EXPECT_EQ(c->GetDescription(), "a.txt");

    struct Refuse : AsciiScanReview {
        bool review(TScan&, TMeasContainer&) override { return false; }
    } refuse;
    // With each scan refused there is nothing to hold, and the result is a null pointer instead of
    // an empty container.
    EXPECT_EQ(BuildAsciiContainer(files, AsciiContainerType::TimeScans, &refuse), nullptr);
}

TEST(AsciiImport, SettingsInTheRegistry)
{
    // Has to be read before the write below, since the defaults show just while nothing is stored.
    AsciiImportSettings s = AsciiImportSettings::read();
    EXPECT_EQ(s.dataColumn, 1);
    EXPECT_EQ(s.xColumn, 1);
    EXPECT_FALSE(s.readX);
    // The order is dataColumn, xColumn, readX. All three differ from the defaults and the two
    // columns differ from each other, so a value lost or swapped on the way would show.
    s = {3, 2, true};
    s.write();
    const AsciiImportSettings back = AsciiImportSettings::read();
    EXPECT_EQ(back.dataColumn, 3);
    EXPECT_EQ(back.xColumn, 2);
    EXPECT_TRUE(back.readX);
}
