// The export dialogs as the plot windows open them: the ASCII options
// dialog writes the file the options describe and keeps them, the Vug
// dialog writes the selected time scans and refuses the rest.
#include "PlotTestSupport.h"
#include "TypeText.h"
#include "VugFixtures.h"

#include "core/FilePath.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "importexport/ImportExportDialogs.h"
#include "importexport/TExportOptionDlg.h"
#include "importexport/TExportVugDlg.h"
#include "importexport/VugImport.h"
#include "platform/TRegIniQAZ.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

// The tests write and read this key directly, beside the dialog, so they also fix under which
// names and in which form the options are stored.
constexpr const char* kExportKey = "\\Software\\Qorv\\Vexa\\6.10\\ExportASCII";

// The length of values must fit start, stop and step; nothing here checks it.
std::unique_ptr<TScan> spectrum(const std::string& name, float start, float stop, float step,
                                std::vector<float> values)
{
    auto scan = std::make_unique<TExEmSpectralScan>(name, 200, "Emission Scan");
    scan->SetScanParameters(start, stop, step, 0.1f, 1);
    scan->Data() = FloatArray(values.begin(), values.end());
    scan->SetAxisTitles("Em Wavelength", "nm", "Counts");
    // Has to follow the data, since the range is taken from the values present.
    scan->UpdateYRange();
    return scan;
}

// From 400 to 410 nm with step 2: scan A over all of it, scan B from 404 nm.
std::unique_ptr<TMeasContainer> spectra()
{
    auto c = std::make_unique<TMeasContainer>("Example", 1000, "Emission Scan");
    c->AddScan(spectrum("A", 400, 410, 2, {1, 2, 3, 4, 5, 6}));
    c->AddScan(spectrum("B", 404, 410, 2, {1234, 0.5f, -7, 0}));
    c->UpdateXRange();
    return c;
}

std::unique_ptr<TTimeScan> decay(const std::string& name, std::vector<float> values)
{
    auto scan = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
    // The number of points is taken from values, so axis and data cannot disagree. With 0.05 ns a
    // point, four values reach from 0 to 0.15 ns.
    scan->SetTimeAxis(static_cast<int32_t>(values.size()), 1, 0.05f, 1, 0);
    scan->Data() = FloatArray(values.begin(), values.end());
    scan->SetAxisTitles("Time", "ns", "Counts");
    scan->UpdateYRange();
    return scan;
}

// Runs body on the dialog that the next modal loop shows.
void onModal(std::function<void(QDialog&)> body)
{
    // A timer of 0 ms fires when an event loop next runs, which is the one the dialog starts. So
    // this must be called before the dialog is opened, because opening it blocks until it is
    // closed. body is copied into the timer's function, as this function has returned by then.
    QTimer::singleShot(0, [body] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Leaves the inner function alone, not the test: without a dialog the failure is recorded
        // and body is not run.
        ASSERT_NE(d, nullptr);
        body(*d);
    });
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    // The text for a file that cannot be opened keeps it distinct from a file that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// No value and an empty value are different answers, so the tests can check that an option was
// never written.
std::optional<std::string> stored(const char* name)
{
    const auto v = Registry::instance().readValue(Hive::CurrentUser, kExportKey, name);
    return v ? std::optional<std::string>(v->data) : std::nullopt;
}

// Opens the dialogs through the window's menu as the program does. The base class gives the window
// helpers and the scripted ui; this one adds the dialog factory and a folder for the files.
class ExportDialogsTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        // Comes after the base class has set up, and is taken back before the base class tears
        // down. The factory is a member of the fixture and installed by address, so leaving it
        // installed would keep a pointer to a dead object.
        installExportDialogFactory(&dialogs);
    }
    void TearDown() override
    {
        installExportDialogFactory(nullptr);
        PlotWindowFixture::TearDown();
    }
    QString file(const char* name) const { return dir.path() + "/" + name; }

    ImportExportDialogs dialogs;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ExportDialogsTest, ExportAsciiFromTheWindowWritesTheStoredOptionsFormat)
{
    // Stored: rows without properties, "|" and LF, which the dialog shows
    // as its "Other" delimiter and uses on OK without being touched.
    Registry::instance().writeString(Hive::CurrentUser, kExportKey, "ColumnDelimiter", "|");
    // Stored as the word LF, not as the character; the file checked below must then contain "\n"
    // alone.
    Registry::instance().writeString(Hive::CurrentUser, kExportKey, "LineTermination", "LF");
    TRegIniQAZ(kExportKey).WriteBool("", "Properties", false);
    TRegIniQAZ(kExportKey).WriteBool("", "Columns", false);
    auto* w = open(spectra());
    // The answer and the dialog's handler are both set up before the menu item is triggered, since
    // the trigger does not return until the dialog has closed.
    ui.answerFile(file("out.txt"));
    onModal([](QDialog& d) {
        // A cast to a reference throws if another dialog has come up, so a wrong dialog cannot be
        // clicked through by mistake.
        auto& dlg = dynamic_cast<TExportOptionDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Data Export Format");
        EXPECT_EQ(dlg.EditColDeli->text(), "|");
        for (QRadioButton* r : {dlg.Tab, dlg.Semic, dlg.Comma, dlg.Space})
            EXPECT_FALSE(r->isChecked());
        EXPECT_TRUE(dlg.Row->isChecked());
        EXPECT_FALSE(dlg.allinfo->isChecked());
        EXPECT_TRUE(dlg.LF->isChecked());
        EXPECT_FALSE(dlg.CR->isChecked());
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    // Runs the whole export: the handler above presses OK inside this call, and the save question
    // is answered from the ui's list.
    w->item("DataExport")->trigger();

    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].fileName, "Example.txt");
    // The stored options turned into a file: names down the side, "|" after each cell, LF at the
    // end of each line, and two blanks where scan B has no point yet.
    EXPECT_EQ(contents(file("out.txt")),
              QByteArray("Labels|400.0|402.00|404.00|406.00|408.00|410.0|\n"
                         "A|1.000E+0|2.000E+0|3.000E+0|4.000E+0|5.000E+0|6.000E+0|\n"
                         "B|  |  |1.234E+3|5.000E-1|-7.000E+0|0.000E+0|\n"));
    EXPECT_TRUE(ui.messages().empty());
}

// A measurement saved under a name its description cannot hold (a Greek
// letter, which the description turns into "_") is proposed again under
// that name by Save As and by the ASCII export, so that accepting the
// proposal does not write a second file under another name.
TEST_F(ExportDialogsTest, SaveAsAndExportProposeTheFilesOwnName)
{
    auto c = spectra();
    // Of the two underscores in the description, the first is the name's own and the second stands
    // for the Greek letter. A proposal built from the description would therefore name another
    // file.
    ASSERT_TRUE(c->SaveAs(pathFromQString(file("Zerfall_\u03bb450.fs"))));
    ASSERT_EQ(c->GetDescription(), "Zerfall__450");
    auto* w = open(std::move(c));
    // No file name means that the user cancels, so the proposal can be looked at without anything
    // being saved.
    ui.answerFile(std::nullopt);
    w->item("SaveAsItem")->trigger();
    ui.answerFile(std::nullopt);
    onModal([](QDialog& d) { QTest::mouseClick(dynamic_cast<TExportOptionDlg&>(d).OKBtn, Qt::LeftButton); });
    w->item("DataExport")->trigger();
    ASSERT_EQ(ui.fileDialogs().size(), 2u);
    EXPECT_EQ(ui.fileDialogs()[0].fileName.toStdString(), "Zerfall_\u03bb450");
    EXPECT_EQ(ui.fileDialogs()[1].fileName.toStdString(), "Zerfall_\u03bb450.txt");
    // A description changed since is proposed as it stands.
    w->container().SetDescription("Renamed");
    ui.answerFile(std::nullopt);
    w->item("SaveAsItem")->trigger();
    EXPECT_EQ(ui.fileDialogs().back().fileName, "Renamed");
}

TEST_F(ExportDialogsTest, OptionsAreKeptWhenTheSaveDialogIsCancelled)
{
    auto c = spectra();
    // Built directly on a container, without a window and without a modal loop, so the test can
    // click step by step and look in between.
    TExportOptionDlg dlg(*c);
    dlg.show();
    // The registry's defaults: columns with properties, comma, CR LF.
    EXPECT_TRUE(dlg.Column->isChecked());
    EXPECT_TRUE(dlg.allinfo->isChecked());
    EXPECT_TRUE(dlg.Comma->isChecked());
    EXPECT_TRUE(dlg.CR->isChecked() && dlg.LF->isChecked());
    // Each click changes one option away from its default: rows, tab, no properties, and CR alone
    // once LF is off. Choosing Tab must release Comma.
    QTest::mouseClick(dlg.Row, Qt::LeftButton);
    QTest::mouseClick(dlg.Tab, Qt::LeftButton);
    EXPECT_FALSE(dlg.Comma->isChecked());
    QTest::mouseClick(dlg.allinfo, Qt::LeftButton);
    QTest::mouseClick(dlg.LF, Qt::LeftButton);
    ui.answerFile(std::nullopt);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);

    // The dialog closes as accepted although no file was chosen. The options are kept on OK,
    // whatever the answer to the save question.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(stored("ColumnDelimiter"), "\t");
    EXPECT_EQ(stored("LineTermination"), "CR");
    EXPECT_FALSE(TRegIniQAZ(kExportKey).ReadBool("", "Properties", true));
    EXPECT_FALSE(TRegIniQAZ(kExportKey).ReadBool("", "Columns", true));
}

TEST_F(ExportDialogsTest, EmptyOtherDelimitersAreToldAndNothingIsWrittenOrKept)
{
    auto c = spectra();
    TExportOptionDlg dlg(*c);
    dlg.show();
    ui.setAutoAnswerMessages(true);
    // Clicking into the "Other" edits gives up the buttons beside them.
    QTest::mouseClick(dlg.EditColDeli, Qt::LeftButton);
    QTest::mouseClick(dlg.EditColDeli2, Qt::LeftButton);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{dlg.Tab, dlg.Semic, dlg.Comma,
                                                                     dlg.Space, dlg.CR, dlg.LF})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    // Both edits are now chosen and empty, so one press of OK has two faults to tell.
    dlg.EditColDeli2->clear();
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);

    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Invalid Column Delimiter");
    EXPECT_EQ(ui.messages()[1].text, "Invalid New Line Delimiter");
    EXPECT_EQ(ui.messages()[1].caption, "Check Measurements steps");
    EXPECT_EQ(ui.messages()[1].icon, MsgIcon::Error);
    // The delimiters are checked before a file is asked for and before anything is stored, and the
    // dialog stays open so that the entry can be corrected.
    EXPECT_TRUE(ui.fileDialogs().empty());
    EXPECT_FALSE(stored("ColumnDelimiter"));
    EXPECT_TRUE(dlg.isVisible());
}

// The file is written in Latin-1: an "Other" delimiter typed beyond it is
// refused by name, never written or kept as "?". Each is typed into its
// edit (which gives up the buttons beside it) and OK pressed.
TEST_F(ExportDialogsTest, AnOtherDelimiterLatin1CannotHoldIsRefusedByName)
{
    // The euro sign is U+20AC, beyond U+00FF where Latin-1 ends.
    const QString typed = QString::fromUtf8("\u20ac");
    const struct {
        const char* field;
        // A pointer to a member, so that one loop can serve both edits; it is applied to the
        // dialog made in each round.
        QLineEdit* TExportOptionDlg::*edit;
        const char* key;
    } cases[] = {
        {"Other column delimiter", &TExportOptionDlg::EditColDeli, "ColumnDelimiter"},
        {"Other line delimiter", &TExportOptionDlg::EditColDeli2, "LineTermination"},
    };
    ui.setAutoAnswerMessages(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new container and dialog for each round, so that an edit filled in the first round
        // cannot cause a message in the second.
        auto sp = spectra();
        TExportOptionDlg dlg(*sp);
        dlg.show();
        ui.clear();
        QLineEdit* edit = dlg.*c.edit;
        QTest::mouseClick(edit, Qt::LeftButton);
        // Selecting first makes the typed character replace what the edit held instead of adding
        // to it.
        edit->selectAll();
        typeText(edit, typed);
        // Makes sure the edit took the character. If it had filtered it out, the message below
        // would be about something else.
        ASSERT_EQ(edit->text(), typed);
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("The %1 cannot store these characters: ")
                                                         .arg(QString::fromLatin1(c.field)) + typed))
            << ui.messages()[0].text.toStdString();
        EXPECT_TRUE(ui.fileDialogs().empty());
        EXPECT_FALSE(stored(c.key));
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_F(ExportDialogsTest, VugExportWritesTheSelectedDecaysThatImportBackEqual)
{
    // Four scans, one for each outcome: one written, one of the wrong kind, one too long and one
    // whose save is cancelled.
    auto c = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    auto first = decay("Decay 1, 450nm", {10, 20, 30, 40});
    // Gives the scan a second block of values beside the counts, so the test can see that both
    // blocks survive the file.
    first->SetStatistics(2);
    first->SecondData() = FloatArray{1, 2, 3, 4};
    first->SetAcqTime(12.5f);
    c->AddScan(std::move(first));
    auto aniso = std::make_unique<TTimeAnisoScan>("Aniso", 5100, "Anisotropy Time Scan");
    aniso->SetTimeAxis(4, 1, 0.05f, 1, 0);
    aniso->Data() = FloatArray{1, 1, 1, 1};
    c->AddScan(std::move(aniso));
    // The format holds 4096 points: the longer decay is refused before a
    // file is asked for it.
    c->AddScan(decay("Long", std::vector<float>(4097, 1.0f)));
    c->AddScan(decay("D 2", {5, 6, 7, 8}));
    c->UpdateXRange();
    auto* w = open(std::move(c));
    EXPECT_EQ(w->item("MenuItemExportVug")->text(), "Export &VUG...");
    // Two answers for four scans: the refused ones must not ask for a file. If one did, it would
    // use up an answer meant for another scan and the names below would not match.
    ui.answerFile(file("first.gdf"));
    ui.answerFile(std::nullopt); // the last decay's save is cancelled
    ui.setAutoAnswerMessages(true);
    onModal([](QDialog& d) {
        EXPECT_NE(dynamic_cast<TExportVugDlg*>(&d), nullptr);
        EXPECT_EQ(d.windowTitle(), "Export Vug File");
        QTreeWidget& list = *d.findChild<QTreeWidget*>("ListViewMeas");
        // The browser opens on the window's container.
        ASSERT_EQ(list.topLevelItemCount(), 4);
        EXPECT_EQ(list.topLevelItem(0)->text(0), "Decay 1, 450nm");
        // Four points of 0.05 ns span three steps, 0.15 ns, shown as 150.00 ps.
        EXPECT_EQ(list.topLevelItem(0)->text(2), "0.00 to 150.00 ps");
        list.selectAll();
        QTest::mouseClick(d.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    });
    w->item("MenuItemExportVug")->trigger();

    ASSERT_EQ(ui.fileDialogs().size(), 2u);
    // The proposed names come from the scans' names without their blanks, and "Decay 1, 450nm"
    // ends before its comma.
    EXPECT_EQ(ui.fileDialogs()[0].fileName, "Decay1.gdf");
    EXPECT_EQ(ui.fileDialogs()[1].fileName, "D2.gdf");
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Only Time Scans can be exported: Aniso ignored");
    EXPECT_EQ(ui.messages()[0].caption, "Vug Export Error");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(ui.messages()[1].text, "Cannot export Scan with > 4096 data points");
    EXPECT_EQ(ui.messages()[1].caption, "Vug Export Error");
    // The cancelled save and the two refusals must leave nothing behind, not even an empty file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"first.gdf"});

    // Reading the file back with the importer checks that the two sides agree. Step and time are
    // compared exactly because a float kept as its own bytes loses nothing.
    ImportCounter counter;
    VugImportResult back = RunVugImport(VugOpenAs::Measurement, {pathFromQString(file("first.gdf"))}, {},
                                        counter);
    ASSERT_EQ(back.containers.size(), 1u);
    auto& scan = dynamic_cast<TTimeScan&>(back.containers[0]->GetScan(0));
    EXPECT_EQ(std::vector<float>(scan.Data().begin(), scan.Data().end()), (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(std::vector<float>(scan.SecondData().begin(), scan.SecondData().end()),
              (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(scan.GetStep(), 0.05f);
    EXPECT_EQ(scan.GetXMin(), 0.0f);
    EXPECT_EQ(scan.GetAcqTime(), 12.5f);
}

TEST_F(ExportDialogsTest, VugExportWithNothingSelectedDoesNothing)
{
    // Two decays, so that the list has more than one row and the first is seen to start out
    // selected.
    auto c = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    c->AddScan(decay("D", {1, 2}));
    c->AddScan(decay("E", {1, 2}));
    TPlot2DDlg* w = open(std::move(c));
    TExportVugDlg dlg(*w);
    dlg.show();
    QTreeWidget& list = *dlg.findChild<QTreeWidget*>("ListViewMeas");
    EXPECT_TRUE(list.topLevelItem(0)->isSelected());
    // Needed because the dialog preselects a row; without this, OK would export it.
    list.clearSelection();
    QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    // Unlike a refused row, an empty selection is passed over silently and the dialog stays open
    // for another try.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(ui.fileDialogs().empty());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ExportDialogsTest, VugExportRefusesAContainerRowAndListsOtherWindows)
{
    // Up lists every window: a one-decay window by its decay, a window of
    // two by its container.
    TPlot2DDlg* single = open([] {
        auto c = std::make_unique<TMeasContainer>("Single", 1500, "Time Scan");
        c->AddScan(decay("Alone", {1, 2}));
        return c;
    }());
    auto pair = std::make_unique<TMeasContainer>("Pair", 1500, "Multiple Scans");
    pair->AddScan(decay("P1", {1, 2}));
    pair->AddScan(decay("P2", {3, 4}));
    open(std::move(pair));
    // Opened on the window of one decay, so the other window can be reached through Up alone.
    TExportVugDlg dlg(*single);
    dlg.show();
    QTreeWidget& list = *dlg.findChild<QTreeWidget*>("ListViewMeas");
    QTest::mouseClick(dlg.findChild<QToolButton*>("SpeedButtonBackUp"), Qt::LeftButton);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    // Rows follow the order in which the windows were opened. The first shows the decay's name and
    // not "Single", the container's.
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Alone");
    EXPECT_EQ(list.topLevelItem(1)->text(0), "Pair");
    list.clearSelection();
    list.topLevelItem(1)->setSelected(true);
    ui.setAutoAnswerMessages(true);
    QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot export a measurement container");
    EXPECT_EQ(ui.messages()[0].caption, "Vug Export Error");
    EXPECT_TRUE(ui.fileDialogs().empty());
    // The refusal is told, yet the dialog closes as accepted, in contrast to an empty selection,
    // which keeps it open.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(ExportDialogsTest, VugExportListsTheActiveWindowsDecayAndWritesItAfterUpToo)
{
    // A spectra window first, then the window of one decay, from whose menu
    // the export is opened.
    open(spectra());
    auto one = std::make_unique<TMeasContainer>("One", 1500, "Time Scan");
    auto alone = decay("Alone", {7, 8, 9});
    // A time other than the default, so that the byte comparison covers its place in the header.
    alone->SetAcqTime(2.5f);
    one->AddScan(std::move(alone));
    TPlot2DDlg* w = open(std::move(one));
    // The file the format's layout gives for the decay: kind 0, no second
    // block, channels 0 to 2, no extended block.
    const QByteArray expected = VugBytes().headers(0, 0, 0, 0, 0, 2, 2.5f, 0.05f).floats({7, 8, 9}).b;
    // The same decay is exported twice from the same window: once from the list as it opens, once
    // chosen from the list of windows after Up. Both files must have the same bytes.
    for (bool up : {false, true}) {
        SCOPED_TRACE(up);
        ui.clear();
        const QString target = file(up ? "up.gdf" : "alone.gdf");
        ui.answerFile(target);
        ui.setAutoAnswerMessages(true);
        std::vector<std::string> listed;
        // The variables are captured by reference, which holds because the dialog opens and closes
        // inside the trigger call below, while they still exist.
        onModal([&](QDialog& d) {
            QTreeWidget& list = *d.findChild<QTreeWidget*>("ListViewMeas");
            if (up) {
                QTest::mouseClick(d.findChild<QToolButton*>("SpeedButtonBackUp"), Qt::LeftButton);
                list.clearSelection();
                // The decay's window was opened last, so it is the last row; "Example", the
                // spectra window, stands before it.
                list.topLevelItem(list.topLevelItemCount() - 1)->setSelected(true);
            }
            for (int i = 0; i < list.topLevelItemCount(); ++i)
                listed.push_back(list.topLevelItem(i)->text(0).toStdString());
            auto* ok = d.findChild<QPushButton*>("OKBtn");
            EXPECT_TRUE(ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
            // Should OK leave the dialog open, this closes it. Otherwise the modal loop would not
            // end and the test would hang instead of failing.
            if (d.isVisible())
                d.reject();
        });
        w->item("MenuItemExportVug")->trigger();
        EXPECT_EQ(listed, up ? (std::vector<std::string>{"Example", "Alone"}) : std::vector<std::string>{"Alone"});
        EXPECT_TRUE(ui.messages().empty());
        ASSERT_EQ(ui.fileDialogs().size(), 1u);
        EXPECT_EQ(ui.fileDialogs()[0].fileName, "Alone.gdf");
        // Compared as spaced hex text, so a failure shows which bytes differ.
        EXPECT_EQ(contents(target).toHex(' '), expected.toHex(' '));
    }
}
