// The import dialogs as the main window runs them, answered through the
// scripted UI, on files written byte by byte: the Vug chooser (file
// choice, stored folder, the importer of the choice, each container in its
// window) and the ASCII dialog (detected settings, preview, stored
// columns, each decay shown in its property dialog in edit mode).
#include "PlotTestSupport.h"
#include "TypeText.h"
#include "VugFixtures.h"

#include "core/FilePath.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "importexport/TImportASCIIContainerDlg.h"
#include "importexport/TVugOpenAsDlg.h"
#include "platform/Registry.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (its header is not
// installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr const char* kPathsKey = "\\Software\\Qorv\\Vexa\\6.10\\Paths";
constexpr const char* kImportKey = "\\Software\\Qorv\\Vexa\\6.10\\ImportASCII";

// Runs body on the dialog that the next modal loop shows.
void onModal(std::function<void(QDialog&)> body)
{
    QTimer::singleShot(0, [body] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        body(*d);
    });
}

std::vector<float> values(const TMeasurement& m)
{
    const auto& scan = dynamic_cast<const TScan&>(m);
    return {scan.Data().begin(), scan.Data().end()};
}

// The operation texts in the order the import shows them.
struct RecordedProgress : AsciiImportProgress {
    void operation(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class ImportDialogsTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        vugImportCounter().value = 0;
        Registry::instance().deleteKey(Hive::CurrentUser, kPathsKey);
        Registry::instance().deleteKey(Hive::CurrentUser, kImportKey);
    }
    void TearDown() override
    {
        chooser_.reset();
        closeAll();
        PlotWindowFixture::TearDown();
    }
    QString path(const char* name) const { return dir.path() + "/" + name; }
    QString add(const char* name, const QByteArray& bytes)
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    static std::vector<std::string> windowNames()
    {
        std::vector<std::string> out;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            out.push_back(w->container().GetDescription());
        return out;
    }
    static TMeasContainer& newest() { return TPlot2DDlg::openWindows().back()->container(); }
    // Writes the files, chooses them in the Vug chooser and presses OK with
    // the item checked, every message answered; chosen: their paths.
    TVugOpenAsDlg& runChooser(int item, const std::vector<std::pair<const char*, QByteArray>>& files,
                              QStringList& chosen)
    {
        for (const auto& [name, bytes] : files)
            chosen << add(name, bytes);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        ui.answerFiles(chosen);
        vugImportCounter().value = 0;
        chooser_ = std::make_unique<TVugOpenAsDlg>(VugImportOptions{false});
        chooser_->OpenAsItems[size_t(item)]->setChecked(true);
        chooser_->show();
        chooser_->OKBtnClick();
        return *chooser_;
    }

    QTemporaryDir dir;
    std::unique_ptr<TVugOpenAsDlg> chooser_;
};

// --- Vug -----------------------------------------------------------------------

TEST_F(ImportDialogsTest, VugChooserNotShownWhenNoFileIsChosen)
{
    ui.answerFiles(std::nullopt);
    TVugOpenAsDlg chooser({});
    EXPECT_FALSE(chooser.Ready());
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    // Nothing stored yet: the current folder.
    EXPECT_EQ(ui.fileDialogs()[0].folder, QDir::currentPath());
    EXPECT_FALSE(Registry::instance().readValue(Hive::CurrentUser, kPathsKey, "ImportDir"));
}

TEST_F(ImportDialogsTest, VugChooserOpensEachDecayInItsWindowAndKeepsTheFolder)
{
    const QString sub = dir.path() + "/HV";
    writeFile(sub + "/b.gdf", decayFile(0, {5, 6}));
    writeFile(sub + "/A.gdf", decayFile(0, {3, 4}));
    Registry::instance().writeString(Hive::CurrentUser, kPathsKey, "ImportDir", pathFromQString(dir.path()));
    ui.answerFiles(QStringList{sub + "/b.gdf", sub + "/A.gdf"});
    TVugOpenAsDlg chooser({false});
    ASSERT_TRUE(chooser.Ready());
    EXPECT_EQ(ui.fileDialogs()[0].folder, dir.path());
    EXPECT_EQ(chooser.windowTitle(), "Import VUG file");
    EXPECT_EQ(chooser.rgOpenAs->title(), "Open as");
    EXPECT_TRUE(chooser.OpenAsItems[0]->isChecked());
    EXPECT_EQ(chooser.OpenAsItems[5]->text(), "TRES file");
    EXPECT_EQ(chooser.Folder(), sub);
    EXPECT_EQ(Registry::instance().readValue(Hive::CurrentUser, kPathsKey, "ImportDir")->data,
              pathFromQString(sub));

    onModal([](QDialog& d) { QTest::mouseClick(dynamic_cast<TVugOpenAsDlg&>(d).OKBtn, Qt::LeftButton); });
    EXPECT_EQ(chooser.exec(), 1);
    EXPECT_EQ(windowNames(), (std::vector<std::string>{"VUGFile0", "VUGFile1"}));
    EXPECT_EQ(TPlot2DDlg::openWindows()[0]->container().GetScan(0).GetDescription(), "A gdf");
    EXPECT_EQ(values(TPlot2DDlg::openWindows()[1]->container().GetScan(0)), (std::vector<float>{5, 6}));
    EXPECT_EQ(vugImportCounter().value, 2);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ImportDialogsTest, VugChooserRunsTheChosenImporterAndTellsItsRefusals)
{
    struct Case {
        int item;
        std::vector<std::pair<const char*, QByteArray>> files;
        int result;
        std::vector<std::string> windows;
        const char* message;
    };
    const Case cases[] = {
        {5, {{"T.001", decayFile(0, {1, 2}, 0.05f, 300)}, {"T.002", decayFile(0, {3, 4}, 0.05f, 310)}},
         1, {"VUG TRES Ex0"}, nullptr},
        {2, {{"S.VV", decayFile(0, {1, 2})}}, 2, {}, "Must have both \".VV\" and \".VH\" files."},
        {0, {{"short.gdf", QByteArray(20, '\0')}}, 2, {},
         nullptr /* "File ... is not a valid VUG file", checked below */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QStringList chosen;
        TVugOpenAsDlg& chooser = runChooser(c.item, c.files, chosen);
        EXPECT_EQ(chooser.result(), c.result);
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_EQ(windowNames(), c.windows);
        if (c.message) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, c.message);
        } else if (c.result == 2) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "File " + chosen[0] + " is not a valid VUG file");
            EXPECT_EQ(ui.messages()[0].caption, "Import VUG File");
        }
        closeAll();
    }
}

// A record whose axis or counts are not numbers is refused by its name, the
// rest of the choice going on as the importer does for any refused file; a
// record whose values are not all finite opens as stored, with the warning
// that opening such a native file gives.
TEST_F(ImportDialogsTest, VugChooserRefusesRecordsItCannotHoldAndWarnsOfNonFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto decayWithExt = [](float step, VugExt ext) {
        VugBytes v;
        v.headers(0, 0, 0, -1, 0, 1, 10, step).floats({1, 2});
        v.b.append(ext.b);
        return v.b;
    };
    struct Case {
        const char* name;
        int item;
        std::vector<std::pair<const char*, QByteArray>> files;
        std::vector<std::string> windows;
        const char* caption;
        const char* message; // %1: the path of messageFile
        const char* messageFile;
    };
    const Case cases[] = {
        {"NaN step", 0, {{"a.gdf", decayFile(0, {1, 2})}, {"b.gdf", decayFile(0, {3, 4}, nan)}},
         {"VUGFile0"}, "Import VUG File", "File %1 failed to load.\nDamaged record: scan 'b gdf' has the step nan", "b.gdf"},
        {"infinite step", 0, {{"b.gdf", decayFile(0, {3, 4}, -inf)}}, {}, "Import VUG File",
         "File %1 failed to load.\nDamaged record: scan 'b gdf' has the step -inf", "b.gdf"},
        {"end beyond a float", 0, {{"b.gdf", decayFile(0, {1, 2, 3, 4, 5}, 1e38f)}}, {}, "Import VUG File",
         "File %1 failed to load.\nDamaged record: scan 'b gdf' has the end inf", "b.gdf"},
        {"NaN repeat count", 0, {{"r.gdf", decayWithExt(0.05f, VugExt().f(28, nan))}}, {}, "Import VUG File",
         "File %1 failed to load.\nDamaged record: scan 'r gdf' has the repeat count nan", "r.gdf"},
        {"repeat count beyond 32 bits", 1, {{"c.cor", [] {
               QByteArray b = spectrumFile("EM", {1, 2});
               b.replace(48 + 8 + 28, 4, VugBytes().f32(3e9f).b);
               return b;
           }()}},
         {}, "Import VUG File", "File %1 failed to load.\nDamaged record: scan 'c cor' has the repeat count 3e+09",
         "c.cor"},
        {"map row with a NaN step", 3,
         {{"M.001", spectrumFile("EM", {1, 2}, 250, 500)}, {"M.002", [&] {
               QByteArray b = spectrumFile("EM", {1, 2}, 260, 500);
               const QByteArray step = VugBytes().f32(nan).b;
               b.replace(20, 4, step);
               return b;
           }()}},
         {}, "Import Vug File", "File %1 failed to load.\nDamaged record: scan 'M 002' has the step nan", "M.002"},
        {"map row with a NaN axis value", 3,
         {{"M.001", spectrumFile("EM", {1, 2}, 250, 500)}, {"M.002", spectrumFile("EM", {1, 2}, nan, 500)}},
         {}, "Import VUG Map", "File: \"M 002\" has the Zaxis value nan", nullptr},
        {"map axis step beyond a float", 3,
         {{"M.001", spectrumFile("EM", {1, 2}, -3e38f, 500)}, {"M.002", spectrumFile("EM", {1, 2}, 3e38f, 500)}},
         {}, "Import VUG Map", "File(s) have different Zaxis step values.", nullptr},
        {"NaN and infinite values", 0, {{"v.gdf", decayFile(0, {1, nan, inf, 4})}}, {"VUGFile0"},
         "Import VUG File",
         "File %1 holds values that are not finite numbers.\n"
         "Scan 'v gdf': 2 values are not a number or infinite, the first at point 2.\n"
         "Scan 'v gdf': the y maximum is inf.",
         "v.gdf"},
        {"NaN values in a map row", 3,
         {{"M.001", spectrumFile("EM", {1, 2}, 250, 500)}, {"M.002", spectrumFile("EM", {nan, 2}, 260, 500)}},
         {"VUGEmMap0"}, "Import VUG File",
         "File %1 holds values that are not finite numbers.\n"
         "Scan 'M 002': 1 value is not a number or infinite, the first at point 1.",
         "M.002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList chosen;
        TVugOpenAsDlg& chooser = runChooser(c.item, c.files, chosen);
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_EQ(windowNames(), c.windows);
        ASSERT_EQ(ui.messages().size(), 1u);
        QString expected = QString::fromLatin1(c.message);
        if (c.messageFile)
            expected = expected.arg(path(c.messageFile));
        EXPECT_EQ(ui.messages()[0].text.toStdString(), expected.toStdString());
        EXPECT_EQ(ui.messages()[0].caption, c.caption);
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
        closeAll();
    }
}

// --- ASCII ---------------------------------------------------------------------

TEST_F(ImportDialogsTest, AsciiDialogShowsWhatItFoundInTheFirstFile)
{
    TRegIniQAZ(kImportKey).WriteFloat("", "Data Column", 3);
    TRegIniQAZ(kImportKey).WriteBool("", "Read X Values", true);
    const QString b = add("b.csv", "Instrument X\r\nTime,Counts,Err\r\n0.0,10,1\r\n0.5,20,1\r\n");
    const QString a = add("A.csv", "Time,Counts,Err\r\n0.0,1,1\r\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({b, a}));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Import ASCII files");
    EXPECT_EQ(dlg.ebFilenames->text(), "\"A.csv\",\"b.csv\",");
    EXPECT_EQ(dlg.cbContainerType->currentText(), "Multiple time scans");
    EXPECT_TRUE(dlg.cbComma->isChecked());
    for (QCheckBox* box : {dlg.cbTab, dlg.cbSpace, dlg.cbSemicolon, dlg.cbOther})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(dlg.cbSkipRepeats->isChecked());
    EXPECT_FALSE(dlg.ebOther->isEnabled());
    // The first file (in name order) has its data from row 2.
    EXPECT_EQ(dlg.fsNmLinesHeader->GetValueInt(), 2);
    EXPECT_EQ(dlg.fsNmLinesHeader->MinValue(), 2);
    EXPECT_EQ(dlg.fsDataColumn->GetValueInt(), 3);
    EXPECT_EQ(dlg.fsXValuesColumn->GetValueInt(), 1);
    EXPECT_TRUE(dlg.cbReadXValues->isChecked());
    EXPECT_TRUE(dlg.fsXValuesColumn->isEnabled());

    QTableWidget& grid = *dlg.sgPreview;
    ASSERT_EQ(grid.rowCount(), 2);
    ASSERT_EQ(grid.columnCount(), 4);
    const QStringList expected[] = {{"Line No.", "Col 1", "Col 2", "Col 3"}, {"Row 2", "0.0", "1", "1"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid.item(r, c)->text(), expected[r][c]) << r << "," << c;
    EXPECT_EQ(dlg.fsDataColumn->MaxValue(), 3);

    // Without comma the line is one field; ticking "Other:" takes its edit.
    QTest::mouseClick(dlg.cbComma, Qt::LeftButton);
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.item(1, 1)->text(), "0.0,1,1");
    QTest::mouseClick(dlg.cbOther, Qt::LeftButton);
    EXPECT_TRUE(dlg.ebOther->isEnabled());
    dlg.ebOther->setText(",");
    QTest::mouseClick(dlg.ApplyBtn, Qt::LeftButton);
    EXPECT_EQ(grid.columnCount(), 4);
    QTest::mouseClick(dlg.cbOther, Qt::LeftButton);
    EXPECT_EQ(dlg.ebOther->text(), "");
    EXPECT_FALSE(dlg.ebOther->isEnabled());
}

// The files are read as Latin-1: an "Other" delimiter typed beyond it could
// only split on "?". OK refuses it by name and the dialog stays open.
TEST_F(ImportDialogsTest, AnOtherDelimiterLatin1CannotHoldIsRefusedByName)
{
    const QString f = add("euro.txt", "1\n2\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    ui.setAutoAnswerMessages(true);
    if (!dlg.cbOther->isChecked())
        dlg.cbOther->click();
    QTest::mouseClick(dlg.ebOther, Qt::LeftButton);
    dlg.ebOther->selectAll();
    typeText(dlg.ebOther, QString::fromUtf8("\u20ac"));
    ASSERT_TRUE(dlg.cbOther->isChecked());
    ASSERT_EQ(dlg.ebOther->text(), QString::fromUtf8("\u20ac"));
    ui.clear();
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QString::fromUtf8("The Other delimiter cannot store these characters: \u20ac")))
        << ui.messages()[0].text.toStdString();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ImportDialogsTest, AsciiColumnChoiceKeepsDataAfterTheXColumnAndIsStoredOnOk)
{
    const QString f = add("three.txt", "1 2 3\n2 4 6\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    EXPECT_EQ(dlg.fsDataColumn->GetValueInt(), 1);
    EXPECT_FALSE(dlg.cbReadXValues->isChecked());
    EXPECT_FALSE(dlg.fsXValuesColumn->isEnabled());
    dlg.fsXValuesColumn->SetValue(2);
    QTest::mouseClick(dlg.cbReadXValues, Qt::LeftButton);
    EXPECT_TRUE(dlg.fsXValuesColumn->isEnabled());
    EXPECT_EQ(dlg.fsDataColumn->GetValueInt(), 3);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    TRegIniQAZ reg(kImportKey);
    EXPECT_EQ(reg.ReadFloat("", "Data Column", 0), 3);
    EXPECT_EQ(reg.ReadFloat("", "X Value Column", 0), 2);
    EXPECT_TRUE(reg.ReadBool("", "Read X Values", false));
    const AsciiParseOptions o = dlg.ParseOptions();
    EXPECT_EQ(o.dataColumn, 3);
    EXPECT_EQ(o.xColumn, 2);
    EXPECT_TRUE(o.readX);
    EXPECT_EQ(o.firstDataRow, 0);
    EXPECT_TRUE(o.delimiters.space);
}

// A spectrum read in steps of 0.001 nm passes its review as the operator
// leaves it, with "Edit values" ticked or not, and with a fine step typed:
// the review shows the step it holds, and judges only what was typed.
TEST_F(ImportDialogsTest, AsciiSpectrumInFineStepsPassesItsReview)
{
    struct Case {
        const char* name;
        bool untick;       // "Edit values" unticked before OK
        const char* typed; // typed over the step, nullptr: left
        float step;
    };
    const Case cases[] = {
        {"left as shown", false, nullptr, 0.001f},
        {"Edit values off", true, nullptr, 0.001f},
        {"a fine step typed", false, "0.002", 0.002f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const QString f = add("fine.csv", "500,10\n500.001,20\n500.002,30\n500.003,40\n");
        TImportASCIIContainerDlg dlg;
        ASSERT_TRUE(dlg.SetFiles({f}));
        dlg.show();
        dlg.cbContainerType->setCurrentIndex(1);
        dlg.cbReadXValues->setChecked(true);
        dlg.fsXValuesColumn->SetValue(1);
        dlg.fsDataColumn->SetValue(2);
        dlg.OKBtnClick();
        int showings = 0;
        std::string stepShown;
        std::function<void()> answer = [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (++showings > 1) {
                d->reject(); // shown again: refused
                return;
            }
            auto* step = d->findChild<QLineEdit*>("edtGenScanUnitStep");
            stepShown = step->text().toStdString();
            if (c.untick)
                QTest::mouseClick(d->findChild<QCheckBox*>("chkGenScanEditValues"), Qt::LeftButton);
            if (c.typed) {
                QTest::mouseClick(step, Qt::LeftButton);
                step->selectAll();
                QTest::keyClicks(step, c.typed);
            }
            QTimer::singleShot(0, answer);
            QTest::mouseClick(d->findChild<QPushButton*>("btnGenScanOK"), Qt::LeftButton);
        };
        QTimer::singleShot(0, answer);
        EXPECT_EQ(dlg.ImportFiles(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(showings, 1);
        EXPECT_EQ(stepShown, "0.001");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
        ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
        const auto& scan = dynamic_cast<const TScan&>(newest().GetScan(0));
        EXPECT_NEAR(scan.GetStep(), c.step, 1e-5); // 500.001 as a float is 500.00101
        EXPECT_FLOAT_EQ(scan.GetXMin(), 500.0f);
        EXPECT_EQ(values(scan), (std::vector<float>{10, 20, 30, 40}));
        closeAll();
    }
}

// The dialog proposes the first row of data and the import keeps every row
// it read: a row it cannot read is told where it stands, with the rows
// before it kept on OK, never dropped or filled with a 0 unseen. A UTF-8
// byte-order mark is text.
TEST_F(ImportDialogsTest, AsciiRowsAreNeverSkippedOrMadeUpUnseen)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readX;                 // x from column 1, data from column 2
        int containerType;          // the item of cbContainerType
        int dataStartRow;           // as the dialog proposes it, 1-based
        const char* fault;          // the parse's question, nullptr: none
        int faultLine;              // 1-based
        std::vector<float> values;  // the data column imported
        const char* refusal = nullptr; // the build's refusal (no window); %1 the file's name
    };
    const Case cases[] = {
        {"NUL byte in a row", QByteArray("1,10\n2,20\n3,3\0" "0\n4,40\n", 21), false, 0, 1,
         "Data part of file contains non-numeric data", 3, {10, 20}},
        {"NUL byte ending the file", QByteArray("Time,Counts\n1,10\n2,20\n\0\0", 24), false, 0, 2, nullptr, 0,
         {10, 20}},
        {"line of NUL bytes between rows", QByteArray("1,10\n2,20\n\0\0\0\n3,30\n4,40\n", 25), false, 0, 1,
         "Data part of file contains non-numeric data", 3, {10, 20}},
        {"last line cut after its delimiter", "1,10\n2,20\n3,", false, 0, 1, "Specified data column does not exist ",
         3, {10, 20}},
        {"byte-order mark", "\xEF\xBB\xBF" "1,10\n2,20\n", false, 0, 1, nullptr, 0, {10, 20}},
        {"byte-order mark before a header", "\xEF\xBB\xBFTime,Counts\r\n1,10\r\n2,20\r\n", false, 0, 2, nullptr, 0,
         {10, 20}},
        // A float holds this step only as 0: no axis could place the rows.
        {"x step below a float", "0,10\n1e-50,20\n2e-50,30\n", true, 0, 1,
         "Data part of file contains a number out of range", 2, {10}},
        // Steps of 0.001 nm from 1e8 nm vanish in a float's precision: the
        // three rows would become one.
        {"x axis a float cannot step", "100000000,1\n100000000.001,2\n100000000.002,3\n", true, 1, 1, nullptr, 0,
         {}, "The 3 data points of file %1 cannot be placed on an axis from 100000000 in steps of 0.00100000005.\n"
             "The file is skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        const QString f = add("rows.csv", c.bytes);
        TImportASCIIContainerDlg dlg;
        ASSERT_TRUE(dlg.SetFiles({f}));
        dlg.show();
        EXPECT_EQ(dlg.fsNmLinesHeader->GetValueInt(), c.dataStartRow);
        dlg.cbContainerType->setCurrentIndex(c.containerType);
        dlg.cbReadXValues->setChecked(c.readX);
        dlg.fsXValuesColumn->SetValue(1);
        dlg.fsDataColumn->SetValue(2);
        dlg.OKBtnClick();
        // The scan's property dialog, whenever one comes, is accepted as it
        // is; one that keeps refusing its entries is closed after a few tries.
        bool reviewed = false;
        std::function<void(int)> answer = [&](int tries) {
            QTimer::singleShot(0, [&, tries] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!d)
                    return;
                reviewed = true;
                if (tries == 0) {
                    d->reject();
                    return;
                }
                answer(tries - 1);
                QTest::mouseClick(d->findChild<QPushButton*>("btnGenScanOK"), Qt::LeftButton);
            });
        };
        answer(3);
        EXPECT_EQ(dlg.ImportFiles(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(reviewed, !c.refusal);
        // Every case runs to its end, so that each shows what it found.
        std::vector<std::string> told;
        for (const auto& m : ui.messages())
            told.push_back((m.caption + ": " + m.text).toStdString());
        std::vector<std::string> expected;
        if (c.fault)
            expected.push_back(("Error in parsing: " + QString(c.fault) + "\n\nFilename     " + f + "\nLine number  " +
                                QString::number(c.faultLine) + "\nLine         " +
                                QString::fromLatin1(c.bytes.split('\n')[c.faultLine - 1]) +
                                "\n\nContinue processing using valid portion of this file ?")
                                   .toStdString());
        if (c.refusal)
            expected.push_back(("Error importing ASCII file: " + QString(c.refusal).arg("rows.csv")).toStdString());
        EXPECT_EQ(told, expected);
        EXPECT_EQ(TPlot2DDlg::openWindows().size(), c.refusal ? 0u : 1u);
        if (!TPlot2DDlg::openWindows().empty()) {
            EXPECT_EQ(values(newest().GetScan(0)), c.values);
        }
        closeAll();
    }
}

// Rows without numbers among the rows of data are told beside the
// preview: a damaged line the data start reaches across. Rows of words stay
// a header.
TEST_F(ImportDialogsTest, AsciiDialogTellsRowsWithoutNumbersAmongTheData)
{
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({add("nul.csv", QByteArray("1,10\n2,20\n\0\0\0\n3,30\n4,40\n", 25))}));
    dlg.show();
    EXPECT_EQ(dlg.fsNmLinesHeader->GetValueInt(), 1);
    QTableWidget& grid = *dlg.sgPreview;
    ASSERT_GE(grid.rowCount(), 6);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(grid.item(r, 0)->text(), QStringLiteral("Row %1").arg(r));
    EXPECT_TRUE(dlg.lbNoNumbers->isVisible());
    EXPECT_EQ(dlg.lbNoNumbers->text(), "Row 3 holds no numbers");
    // From the rows after the damage on, nothing to tell.
    dlg.fsNmLinesHeader->SetValue(4);
    EXPECT_EQ(grid.item(1, 0)->text(), "Row 4");
    EXPECT_FALSE(dlg.lbNoNumbers->isVisible());

    TImportASCIIContainerDlg words;
    ASSERT_TRUE(words.SetFiles({add("words.txt", "Decay\n1 2\nend\nnext\n3 4\n5 6\n")}));
    words.show();
    EXPECT_EQ(words.fsNmLinesHeader->GetValueInt(), 5);
    EXPECT_FALSE(words.lbNoNumbers->isVisible());
}

// A line of a megabyte is shown and told by its start: laid out whole, in a
// preview cell or a message, it held the window for many seconds.
TEST_F(ImportDialogsTest, AsciiLineOfAMegabyteIsShownAndToldByItsStart)
{
    const QByteArray digits(1000000, '1');
    const QString f = add("long.csv", digits + ",5\n2,6\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    dlg.fsDataColumn->SetValue(1);
    QTableWidget& grid = *dlg.sgPreview;
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.item(1, 1)->text(), QString(100, '1') + "...");
    EXPECT_EQ(grid.item(1, 2)->text(), "5");
    dlg.OKBtnClick();
    ui.answerMessage(MrCancel);
    EXPECT_EQ(dlg.ImportFiles(), -5);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Data part of file contains a number out of range\n\nFilename     " + f +
                                         "\nLine number  1\nLine         " + QString(200, '1') +
                                         "...\n\nContinue processing using valid portion of this file ?");
}

// The bytes the heap holds for the program.
size_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A file of many lines, a few progress steps long: "<i>,<i % 1000>".
QByteArray manyLines(int lines)
{
    QByteArray bytes;
    bytes.reserve(lines * 14);
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray::number(i) + ',' + QByteArray::number(i % 1000) + '\n';
    return bytes;
}

// Plays the operator at the progress dialog: watches it (and the heap) as
// the pending messages run, and presses its Cancel once the work has begun its pass
// number cancelPass (a pass starts again from 0) and moved on in it.
// cancelPass -1 only watches.
class ProgressOperator {
public:
    ProgressOperator(QWidget& owner, int cancelPass) : owner_(owner), cancelPass_(cancelPass)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(0);
    }
    int pass = -1;
    bool pressed = false;
    bool modal = true;
    std::vector<int> values; // as seen, passes one after another
    std::vector<QString> labels;
    size_t peakHeapBytes = 0;

private:
    void look()
    {
        peakHeapBytes = std::max(peakHeapBytes, liveHeapBytes());
        auto* d = owner_.findChild<QProgressDialog*>("pdAsciiProgress");
        if (!d || !d->isVisible() || pressed)
            return;
        modal = modal && d->isModal() && QApplication::activeModalWidget() == d;
        if (values.empty() || d->value() < values.back())
            ++pass;
        if (values.empty() || d->value() != values.back())
            values.push_back(d->value());
        if (labels.empty() || labels.back() != d->labelText())
            labels.push_back(d->labelText());
        if (pass == cancelPass_ && d->value() > 0) {
            pressed = true;
            QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
        }
    }
    QWidget& owner_;
    int cancelPass_;
    QTimer timer_;
};

struct AcceptAll : AsciiScanReview {
    bool review(TScan&, TMeasContainer&) override { return true; }
};

// A large file is read and parsed under a progress dialog whose Cancel the
// operator can press in every pass over it (reading, line split, parse):
// the import then builds nothing, tells nothing, and the dialog imports
// every file whole when asked again.
TEST_F(ImportDialogsTest, AsciiImportOfALargeFileFollowsItsProgressAndCancelBuildsNothing)
{
    constexpr int kLines = 400000; // about 4 progress steps
    const QString a = add("a.txt", "1,5\n2,6\n");
    const QString b = add("b.txt", manyLines(kLines));
    for (int cancelPass : {0, 1, 2}) {
        SCOPED_TRACE(cancelPass);
        RecordedProgress texts;
        AcceptAll review;
        TImportASCIIContainerDlg dlg(nullptr, &review, &texts);
        ASSERT_TRUE(dlg.SetFiles({a, b}));
        dlg.show();
        dlg.cbContainerType->setCurrentIndex(1);
        dlg.fsDataColumn->SetValue(2);
        dlg.OKBtnClick();
        ui.clear();
        {
            ProgressOperator op(dlg, cancelPass);
            EXPECT_EQ(dlg.ImportFiles(), kAsciiParseStopped);
            ASSERT_TRUE(op.pressed) << "passes seen: " << op.pass + 1;
            EXPECT_TRUE(op.modal);
            EXPECT_EQ(op.labels, (std::vector<QString>{"Checking b.txt"}));
            EXPECT_GT(op.values.size(), size_t(cancelPass) + 1);
        }
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
        EXPECT_EQ(texts.texts, (std::vector<std::string>{"Checking a.txt", "Checking b.txt", ""}));
        EXPECT_EQ(dlg.findChild<QProgressDialog*>("pdAsciiProgress"), nullptr);

        // Asked again, the same dialog reads both files whole.
        {
            ProgressOperator op(dlg, -1);
            EXPECT_EQ(dlg.ImportFiles(), 0);
            EXPECT_GE(op.values.size(), 6u);
        }
        EXPECT_TRUE(ui.messages().empty());
        ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
        const TMeasContainer& c = newest();
        ASSERT_EQ(c.ScanCount(), 2);
        EXPECT_EQ(values(c.GetScan(0)), (std::vector<float>{5, 6}));
        const std::vector<float> big = values(c.GetScan(1));
        ASSERT_EQ(big.size(), size_t(kLines));
        for (int i : {0, 999, 1000, kLines - 1})
            EXPECT_EQ(big[size_t(i)], float(i % 1000)) << i;
        closeAll();
    }
}

// The dialog reads its first file under the same progress before it opens:
// Cancel there keeps it from opening, untold, and a second choice opens it.
TEST_F(ImportDialogsTest, AsciiDialogReadingALargeFileCanBeCancelled)
{
    const QString f = add("big.txt", "Header\n" + manyLines(400000));
    TImportASCIIContainerDlg dlg;
    {
        ProgressOperator op(dlg, 1);
        EXPECT_FALSE(dlg.SetFiles({f}));
        EXPECT_TRUE(op.pressed);
        EXPECT_EQ(op.labels, (std::vector<QString>{"big.txt"}));
    }
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(dlg.findChild<QProgressDialog*>("pdAsciiProgress"), nullptr);
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    EXPECT_EQ(dlg.fsNmLinesHeader->GetValueInt(), 2);
    EXPECT_TRUE(dlg.cbComma->isChecked());
    ASSERT_GE(dlg.sgPreview->rowCount(), 2);
    EXPECT_EQ(dlg.sgPreview->item(1, 1)->text(), "0");
    EXPECT_EQ(dlg.sgPreview->item(1, 2)->text(), "0");
}

// A file of one long line, chosen, previewed and imported as the operator
// does it, is held once at a time: the preview lets go of its copy at OK
// before the import reads the file again, and no pass copies it. The heap
// is looked at on every progress step.
TEST_F(ImportDialogsTest, AsciiImportOfALargeFileHoldsItOnceAtATime)
{
    constexpr size_t kFileBytes = size_t(32) << 20;
    QByteArray row;
    row.reserve(qsizetype(kFileBytes) + 1);
    while (size_t(row.size()) < kFileBytes)
        row += "5,";
    const QString f = add("one.txt", row + "\n");
    row = {};
    const size_t base = liveHeapBytes();
    AcceptAll review;
    TImportASCIIContainerDlg dlg(nullptr, &review);
    ProgressOperator op(dlg, -1);
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    dlg.cbContainerType->setCurrentIndex(1);
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.ImportFiles(), 0);
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    EXPECT_EQ(values(newest().GetScan(0)), std::vector<float>{5});
    EXPECT_GE(op.values.size(), 20u);
    // The file once, with room for the windows; twice it would not fit.
    EXPECT_LT(op.peakHeapBytes - base, kFileBytes * 5 / 4 + (size_t(4) << 20));
}

TEST_F(ImportDialogsTest, AsciiDialogDoesNotOpenForAnEmptyOrRefusedFile)
{
    ui.setAutoAnswerMessages(true);
    TImportASCIIContainerDlg empty;
    EXPECT_FALSE(empty.SetFiles({add("empty.txt", "")}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "No data found in this file\n- remove any comments following data");
    EXPECT_EQ(ui.messages()[0].caption, "Error importing ASCII file");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);

    ui.clear();
    ui.answerMessage(MrNo);
    TImportASCIIContainerDlg binary;
    EXPECT_FALSE(binary.SetFiles({add("bin.dat", QByteArray("1 2\n\x01\x02\n", 8))}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Error importing ASCII file");
    EXPECT_TRUE(ui.messages()[0].text.endsWith("Do you wish to continue processing the file ? "));
}

TEST_F(ImportDialogsTest, AsciiDecaysAreEditedInTheirPropertyDialogAndRefusedEntriesShownAgain)
{
    const QString a = add("a.csv", "Time,Counts\r\n0.00,10\r\n0.05,20\r\n0.10,30\r\n");
    const QString b = add("b.csv", "Time,Counts\r\n0.0,7\r\n1.0,8\r\n");
    RecordedProgress progress;
    TImportASCIIContainerDlg dlg(nullptr, nullptr, &progress);
    ASSERT_TRUE(dlg.SetFiles({a, b}));
    dlg.show();
    dlg.fsDataColumn->SetValue(2);
    QTest::mouseClick(dlg.cbReadXValues, Qt::LeftButton);
    dlg.OKBtnClick();

    // First scan: a refused entry, the dialog again with it kept, then a
    // fixed entry accepted. Second scan: OK at once.
    auto field = [](QDialog& d, const char* name) { return d.findChild<QLineEdit*>(name); };
    auto ok = [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("btnGenScanOK"), Qt::LeftButton); };
    std::vector<std::string> shown;
    ui.setAutoAnswerMessages(true);
    onModal([&](QDialog& d) {
        shown.push_back(d.metaObject()->className());
        // The range in nanoseconds, before the scan has a window.
        EXPECT_EQ(d.findChild<QLabel*>("lblGenScanUnitRange")->text(), "Range (ns) :");
        EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "0.1000");
        field(d, "edtTimeScanDecayRepeats")->setText("x");
        ok(d);
        onModal([&](QDialog& again) {
            EXPECT_EQ(field(again, "edtTimeScanDecayRepeats")->text(), "x");
            field(again, "edtTimeScanDecayRepeats")->setText("3");
            ok(again);
            onModal([&](QDialog& second) {
                shown.push_back(second.metaObject()->className());
                // The first scan is already shown in the new window.
                ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
                EXPECT_EQ(newest().ScanCount(), 1);
                ok(second);
            });
        });
    });
    EXPECT_EQ(dlg.ImportFiles(), 0);

    EXPECT_EQ(shown, (std::vector<std::string>{"TPropTimeScanDecayDlg", "TPropTimeScanDecayDlg"}));
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Checking a.csv", "Checking b.csv", "Importing a.csv",
                                                        "Importing b.csv", ""}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Repeats: 'x' is not a valid integer value");
    EXPECT_EQ(ui.messages()[0].caption, "Fault in entering parameter");
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    const TMeasContainer& c = newest();
    EXPECT_EQ(c.GetDescription(), "a.csv");
    EXPECT_EQ(c.GetTypeCode(), 1500);
    ASSERT_EQ(c.ScanCount(), 2);
    const auto& first = dynamic_cast<const TTimeScan&>(c.GetScan(0));
    EXPECT_EQ(values(first), (std::vector<float>{10, 20, 30}));
    EXPECT_FLOAT_EQ(first.GetStep(), 0.05f);
    EXPECT_EQ(first.GetRepeats(), 3);
    // The second file keeps its own points but takes the first's step.
    const auto& second = dynamic_cast<const TTimeScan&>(c.GetScan(1));
    EXPECT_EQ(second.GetDescription(), "b.csv");
    EXPECT_EQ(values(second), (std::vector<float>{7, 8}));
    EXPECT_FLOAT_EQ(second.GetStep(), 0.05f);
    // The window's Data menu follows both decays, not the first alone: two
    // decays are no single decay to fit.
    EXPECT_FALSE(TPlot2DDlg::openWindows().back()->item("ExponentialFit1")->isEnabled());
}

TEST_F(ImportDialogsTest, AsciiCancelAsksAndYesDropsTheFile)
{
    const QString a = add("a.txt", "1\n2\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({a}));
    dlg.show();
    dlg.OKBtnClick();
    ui.answerMessage(MrNo);
    ui.answerMessage(MrYes);
    auto cancel = [](QDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("btnGenScanCancel"), Qt::LeftButton);
    };
    int shows = 0;
    onModal([&](QDialog& d) {
        ++shows;
        cancel(d);
        onModal([&](QDialog& again) {
            ++shows;
            cancel(again);
        });
    });
    EXPECT_EQ(dlg.ImportFiles(), 0);
    EXPECT_EQ(shows, 2);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Pressing \"Cancel\" will abort the importing of file a.txt\n"
                                     "Are you sure you wish to cancel ?");
    EXPECT_EQ(ui.messages()[0].caption, "Confirmation of cancellation");
    EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
}

TEST_F(ImportDialogsTest, AsciiSpectraAreEditedInTheirDialogAndFallingWavelengthsOpenRising)
{
    const QString f = add("falling.txt", "nm;I\n500.0;1\n499.5;2\n499.0;3\n");
    TImportASCIIContainerDlg dlg;
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    dlg.cbContainerType->setCurrentIndex(1);
    QTest::mouseClick(dlg.cbReadXValues, Qt::LeftButton);
    EXPECT_EQ(dlg.fsDataColumn->GetValueInt(), 2);
    dlg.OKBtnClick();
    std::string shown;
    onModal([&](QDialog& d) {
        shown = d.metaObject()->className();
        QTest::mouseClick(d.findChild<QPushButton*>("btnGenScanOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.ImportFiles(), 0);
    EXPECT_EQ(shown, "TPropertiesExEmDlg");
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    const TMeasContainer& c = newest();
    EXPECT_EQ(c.GetTypeCode(), 1000);
    EXPECT_EQ(c.GetTypeName(), "Emission Scan");
    const auto& s = dynamic_cast<const TExEmSpectralScan&>(c.GetScan(0));
    EXPECT_EQ(s.GetXMin(), 499.0f);
    EXPECT_EQ(s.GetStep(), 0.5f);
    EXPECT_EQ(values(s), (std::vector<float>{3, 2, 1}));
}

TEST_F(ImportDialogsTest, AsciiStopAtAParseFaultBuildsNothing)
{
    const QString f = add("bad.txt", "1 2\n2 4\n4 8\n");
    RecordedProgress progress;
    TImportASCIIContainerDlg dlg(nullptr, nullptr, &progress);
    ASSERT_TRUE(dlg.SetFiles({f}));
    dlg.show();
    dlg.fsDataColumn->SetValue(2);
    QTest::mouseClick(dlg.cbReadXValues, Qt::LeftButton);
    dlg.OKBtnClick();
    ui.answerMessage(MrCancel);
    EXPECT_EQ(dlg.ImportFiles(), -4);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Error in parsing");
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
    // The operation text is cleared also when the parse stops.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Checking bad.txt", ""}));
}

TEST_F(ImportDialogsTest, AsciiTimeAxisInExponentFormThroughZeroIsRegular)
{
    // An oscilloscope's time axis in exponent form (-5.0E-01 ... 0.0E+00 ...
    // 5.0E-01 ns): the row at 0 continues the step as the rows in decimals
    // do, in both directions.
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        QByteArray text = "Time,Ampl\r\n";
        for (int i = 0; i <= 10; ++i) {
            const int tenths = direction * (i - 5);
            text += (tenths == 0 ? QByteArray("0.0E+00") : QByteArray::number(tenths) + ".0E-01") + "," +
                    QByteArray::number(i) + "\r\n";
        }
        const QString f = add("scope.csv", text);
        ui.clear();
        TImportASCIIContainerDlg dlg;
        ASSERT_TRUE(dlg.SetFiles({f}));
        dlg.show();
        dlg.fsDataColumn->SetValue(2);
        // The dialog keeps the choice from the first file's import.
        if (!dlg.cbReadXValues->isChecked())
            QTest::mouseClick(dlg.cbReadXValues, Qt::LeftButton);
        dlg.OKBtnClick();
        onModal([](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("btnGenScanOK"), Qt::LeftButton); });
        EXPECT_EQ(dlg.ImportFiles(), 0);
        for (const auto& m : ui.messages())
            ADD_FAILURE() << m.text.toStdString();
        ASSERT_FALSE(TPlot2DDlg::openWindows().empty());
        const auto& scan = dynamic_cast<const TTimeScan&>(newest().GetScan(0));
        EXPECT_FLOAT_EQ(scan.GetStep(), 0.1f);
        std::vector<float> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        if (direction < 0)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(values(scan), expected);
        closeAll();
    }
}

} // namespace
