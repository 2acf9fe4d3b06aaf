// ASCII export: the text of the rows and columns layouts, byte for byte,
// the options stored in the registry, and the refusals.
#include "ScriptedUi.h"

#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "importexport/AsciiExport.h"
#include "importexport/AsciiImport.h"
#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::test;

namespace {

// The length of values is not checked here against start, stop and step, so a caller must pass
// (stop - start) / step + 1 of them: 400 to 410 with step 2 takes six.
std::unique_ptr<TScan> spectrum(const std::string& name, float start, float stop, float step,
                                std::vector<float> values, float fixed)
{
    auto scan = std::make_unique<TExEmSpectralScan>(name, 200, "Emission Scan");
    scan->SetScanParameters(start, stop, step, 0.1f, 1);
    scan->Data() = FloatArray(values.begin(), values.end());
    scan->SetAxisTitles("Em Wavelength", "nm", "Counts");
    // The settings are taken out, changed in one field and put back, so the arm's other fields
    // keep what the scan gave them. The wavelength set here comes out as the "fixed/offset(nm)"
    // property.
    TWaveArmSettings arm = scan->GetFixedArmSettings();
    arm.Wavelength = fixed;
    scan->SetFixedArmSettings(arm);
    scan->SetComment("c");
    return scan;
}

// A container from 400 to 410 nm with step 2: scan A over all of it, scan B
// from 404 nm.
std::unique_ptr<TMeasContainer> example()
{
    auto c = std::make_unique<TMeasContainer>("Example", 1000, "Emission Scan");
    c->AddScan(spectrum("A", 400, 410, 2, {1, 2, 3, 4, 5, 6}, 350));
    c->AddScan(spectrum("B", 404, 410, 2, {1234, 0.5f, -7, 0}, 350));
    // Called once both scans are in. The texts expected below run from 400 to 410, the span of A
    // and B together, although B begins two steps later.
    c->UpdateXRange();
    return c;
}

// Both delimiters are set by hand instead of being read from the registry, so the texts expected
// below do not depend on what another test has stored.
AsciiExportOptions options(bool columns, bool properties)
{
    AsciiExportOptions o;
    o.columns = columns;
    o.properties = properties;
    o.columnDelimiter = ",";
    o.lineEnd = "\r\n";
    return o;
}

} // namespace

TEST(AsciiExport, ValuesInExponentFormWithFourDigits)
{
    // The exponent carries a sign and no padding: "E+3" has one digit, "E-12" two. 99999 shows the
    // carry: 9.9999 rounded to four digits is 10.00, so the mantissa goes back to 1.000 and the
    // exponent rises from 4 to 5.
    const std::pair<float, const char*> cases[] = {
        {1234, "1.234E+3"}, {0.5f, "5.000E-1"}, {0, "0.000E+0"}, {-7, "-7.000E+0"},
        {1.5e-12f, "1.500E-12"}, {99999, "1.000E+5"}, {3.0e38f, "3.000E+38"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatExportValue(value), text);
}

TEST(AsciiExport, RowsOfTheWorkedExample)
{
    auto c = example();
    // The two property texts differ in their start alone, 404.00 for B and 400.00 for A. They end
    // in a comma because the first value follows directly.
    const std::string props = "Emission Scan,c,404.00,410.00,2.00,350.00,Em Wavelength,Counts,";
    const std::string propsA = "Emission Scan,c,400.00,410.00,2.00,350.00,Em Wavelength,Counts,";
    // B has nothing at 400 and 402, so two cells of two blanks each hold those places and 1.234E+3
    // lands below 404.00. In the header the first and last x have one decimal and those between
    // them two. Each line ends with a delimiter before its line end.
    EXPECT_EQ(*BuildAsciiExportText(*c, options(false, false)),
              "Labels,400.0,402.00,404.00,406.00,408.00,410.0,\r\n"
              "A,1.000E+0,2.000E+0,3.000E+0,4.000E+0,5.000E+0,6.000E+0,\r\n"
              "B,  ,  ,1.234E+3,5.000E-1,-7.000E+0,0.000E+0,\r\n");
    EXPECT_EQ(*BuildAsciiExportText(*c, options(false, true)),
              "Labels,Type,Comment,start(nm),stop(nm),step(nm),fixed/offset(nm),Xaxis,Yaxis,"
              "400.0,402.00,404.00,406.00,408.00,410.0,\r\n"
              "A," + propsA + "1.000E+0,2.000E+0,3.000E+0,4.000E+0,5.000E+0,6.000E+0,\r\n"
              "B," + props + "  ,  ,1.234E+3,5.000E-1,-7.000E+0,0.000E+0,\r\n");
}

TEST(AsciiExport, ColumnsOfTheWorkedExample)
{
    auto c = example();
    // This layout writes the same example by other rules than the rows do: an absent value is one
    // blank, not two, and the x values at both ends have two decimals like the rest (400.00, not
    // 400.0).
    const std::string data = "400.00,1.000E+0, ,\r\n"
                             "402.00,2.000E+0, ,\r\n"
                             "404.00,3.000E+0,1.234E+3,\r\n"
                             "406.00,4.000E+0,5.000E-1,\r\n"
                             "408.00,5.000E+0,-7.000E+0,\r\n"
                             "410.00,6.000E+0,0.000E+0,\r\n";
    EXPECT_EQ(*BuildAsciiExportText(*c, options(true, false)), "Labels,A,B,\r\n" + data);
    // The properties come as lines between the names and the data. The data lines are the same
    // with and without them, hence the shared text.
    EXPECT_EQ(*BuildAsciiExportText(*c, options(true, true)),
              "Labels,A,B,\r\n"
              "Type,Emission Scan,Emission Scan,\r\n"
              "Comment,c,c,\r\n"
              "start(nm),400.00,404.00,\r\n"
              "stop(nm),410.00,410.00,\r\n"
              "step(nm),2.00,2.00,\r\n"
              "fixed/offset(nm),350.00,350.00,\r\n"
              "Xaxis,Em Wavelength,Em Wavelength,\r\n"
              "Yaxis,Counts,Counts,\r\n" + data);
}

TEST(AsciiExport, UnequalStepsWriteNothing)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TMeasContainer c("C", 1000, "Emission Scan");
    // 21 values fit 400 to 410 with step 0.5. The other step is larger by 0.00001, which a float
    // near 0.5 still tells apart, so the test fixes that even so small a difference is refused.
    c.AddScan(spectrum("A", 400, 410, 0.5f, std::vector<float>(21, 1), 0));
    c.AddScan(spectrum("B", 400, 410, 0.50001f, std::vector<float>(21, 1), 0));
    c.UpdateXRange();
    // No text comes back, and the one message below is the whole report: the export stops at the
    // differing steps without a second complaint.
    EXPECT_FALSE(BuildAsciiExportText(c, options(true, true)));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Different step sizes were found.");
    EXPECT_EQ(ui.messages()[0].caption, "All scans should have the same step size");
}

TEST(AsciiExport, OptionsThroughTheRegistry)
{
    // The defaults show while nothing is stored under the key, so this read has to come before the
    // writes below.
    const AsciiExportOptions defaults = AsciiExportOptions::read();
    EXPECT_TRUE(defaults.properties);
    EXPECT_TRUE(defaults.columns);
    EXPECT_EQ(defaults.columnDelimiter, ",");
    EXPECT_EQ(defaults.lineEnd, "\r\n");

    const char* key = "\\Software\\Qorv\\Vexa\\6.10\\ExportASCII";
    Registry::instance().writeString(Hive::CurrentUser, key, "ColumnDelimiter", "|");
    Registry::instance().writeString(Hive::CurrentUser, key, "LineTermination", "LF");
    const AsciiExportOptions stored = AsciiExportOptions::read();
    // "|" is none of the delimiters that have a choice of their own, so it has to come back as
    // Other with its text. "LF" alone must set lf and leave cr off.
    const AsciiExportDelimiterChoice choice = ExportDelimiterChoiceOf(stored);
    EXPECT_EQ(choice.column, AsciiExportDelimiterChoice::Column::Other);
    EXPECT_EQ(choice.otherColumn, "|");
    EXPECT_FALSE(choice.cr);
    EXPECT_TRUE(choice.lf);
    AsciiExportOptions used;
    // The way back from the dialog's choice to the delimiters themselves: the word LF from the
    // registry has become the character "\n".
    ASSERT_TRUE(ResolveExportDelimiters(choice, used));
    EXPECT_EQ(used.columnDelimiter, "|");
    EXPECT_EQ(used.lineEnd, "\n");

    // Writing turns the character back into its word: "\r" is stored as "CR", the form that
    // reading understands.
    used.lineEnd = "\r";
    used.write();
    EXPECT_EQ(Registry::instance().readValue(Hive::CurrentUser, key, "LineTermination")->data, "CR");
}

TEST(AsciiExport, DelimiterChoices)
{
    using Column = AsciiExportDelimiterChoice::Column;
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    AsciiExportOptions o;
    // The braces give the column choice, the text for Other, CR, LF and the text for another line
    // end. With a named column and CR or LF set, both texts may be empty.
    ASSERT_TRUE(ResolveExportDelimiters({Column::Tab, "", true, true, ""}, o));
    EXPECT_EQ(o.columnDelimiter, "\t");
    EXPECT_EQ(o.lineEnd, "\r\n");
    // Two rules in one call: of "#x" the first character alone becomes the delimiter, and with CR
    // and LF both off the line end is taken from the last text.
    ASSERT_TRUE(ResolveExportDelimiters({Column::Other, "#x", false, false, "!"}, o));
    EXPECT_EQ(o.columnDelimiter, "#");
    EXPECT_EQ(o.lineEnd, "!");
    // Both faults are told by one call; the check does not stop at the first.
    EXPECT_FALSE(ResolveExportDelimiters({Column::Other, "", false, false, ""}, o));
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Invalid Column Delimiter");
    EXPECT_EQ(ui.messages()[1].text, "Invalid New Line Delimiter");
    EXPECT_EQ(ui.messages()[1].caption, "Check Measurements steps");
    // A refused choice leaves the options as they were: "#" is still there from the call before.
    EXPECT_EQ(o.columnDelimiter, "#");
}

TEST(AsciiExport, FileThroughASaveFile)
{
    QTemporaryDir dir;
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // The function takes the path as bytes, so the Qt name is encoded as the file system wants it;
    // a temporary folder's name need not be plain ASCII.
    const std::string path = QFile::encodeName(dir.path() + "/out.txt").toStdString();
    ASSERT_TRUE(WriteAsciiExportFile(path, "a,b,\r\n"));
    QFile file(dir.path() + "/out.txt");
    // Opened without the text flag, so Qt does not turn CR LF into LF and the comparison covers
    // the line end as it was written.
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "a,b,\r\n");
    // The folder "no" does not exist, so the file cannot be created. The failure has to be told by
    // one message and leave no file behind.
    EXPECT_FALSE(WriteAsciiExportFile(QFile::encodeName(dir.path() + "/no/out.txt").toStdString(), "x"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Unaccessible file");
    EXPECT_EQ(ui.messages()[0].caption, "File access violation");
    EXPECT_FALSE(QFile::exists(dir.path() + "/no/out.txt"));
}

TEST(AsciiExport, ColumnsWithXImportBackToFourDigits)
{
    TMeasContainer c("C", 1000, "Emission Scan");
    std::vector<float> values;
    // Thirds, sevenths and an odd offset give values that four digits cannot hold exactly. The
    // first is about 333.457 and is written as 3.335E+2.
    for (int i = 0; i < 50; ++i)
        values.push_back(1000.0f / float(i + 3) + 0.123456f);
    c.AddScan(spectrum("A", 300, 349, 1, values, 0));
    c.UpdateXRange();
    AsciiExportOptions o = options(true, false);
    const std::string text = *BuildAsciiExportText(c, o);

    const AsciiText lines = AsciiText::fromBytes(text);
    AsciiParseOptions p;
    // The delimiters are detected from the data start on, so the header's words play no part in
    // the choice.
    p.delimiters = DetectDelimiters(lines, FindDataStart(lines));
    p.firstDataRow = FindDataStart(lines);
    p.readX = true;
    // Columns count from 1: the x values stand first, scan A second.
    p.xColumn = 1;
    p.dataColumn = 2;
    AsciiFileRecord record;
    int faultLine = 0;
    ASSERT_EQ(ParseAsciiText(lines, p, record, faultLine), 0);
    // Rows count from 0, unlike columns, so the one header line "Labels,A," puts the data at row
    // 1.
    EXPECT_EQ(record.firstDataRow, 1);
    EXPECT_EQ(record.xStart, 300.0f);
    EXPECT_EQ(record.xStep, 1.0f);
    ASSERT_EQ(record.pointCount(), 50);
    // Four digits are off by at most half a unit of the last one, which is 5e-4 of the value when
    // the mantissa is near 1. For the first value the error is about 0.043 and the limit about
    // 0.167.
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(record.values[size_t(i)], values[size_t(i)], std::fabs(values[size_t(i)]) * 5e-4) << i;
}
