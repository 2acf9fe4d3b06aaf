// The plot window's commands: save and save as, printing to PDF, SVG
// pictures and the clipboard, join, split and extract, the dialogs of the
// other folders and the views' commands, and the text grid.
#include "FakePlotParts.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "PlotTestSupport.h"
#include "platform/Registry.h"
#include "plots/TFormPrint.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <map>

using namespace vexa;
using namespace vexa::test;

namespace {

// Builds an emission container of type code 1000 whose scans are ramps with known values: point k
// of scan i is 100 * (i + 1) + k. Scan 0 runs from 100 to 300 and scan 1 from 200 to 400, so scans
// differ at every index and a swapped scan shows up in a comparison. Scans are named after the
// container plus their index, such as "Sample 0", and the tests compare these names literally.
std::unique_ptr<TMeasContainer> spectra(const std::string& name, int scans)
{
    auto c = std::make_unique<TMeasContainer>(name, 1000, "Emission Scan");
    for (int i = 0; i < scans; ++i) {
        // With a start of 300 and a step of 2, the 201 points end at 700. The SVG test relies on
        // this count to recognise a trace.
        std::vector<float> d(201);
        for (size_t k = 0; k < d.size(); ++k)
            d[k] = 100.0f * float(i + 1) + float(k);
        auto s = TPlotTestScan::make(name + " " + std::to_string(i), 300, 2, d, ScanFamily::Other,
                                     "Emission Scan");
        s->SetAxisTitles("Wavelength", "nm", "Counts");
        c->AddScan(std::move(s));
    }
    return c;
}

// Accepts (or rejects) the next modal dialog once it is shown.
void answerNextDialog(bool accept)
{
    // A zero timer fires when an event loop next runs, which is the modal dialog's own loop. The
    // helper therefore has to be called before the command that opens the dialog, because that
    // command does not return until the dialog is answered. Each call answers one dialog at most.
    QTimer::singleShot(0, [accept] {
        // With no modal widget, or one that is not a QDialog, the cast gives null and the shot is
        // spent without effect.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            accept ? d->accept() : d->reject();
    });
}

// Stores an option as a DWORD of 1 or 0 under the current user's WindowOptions key. Tests that
// depend on an option set it themselves before running the command, whichever value they need,
// instead of counting on a default.
void setWindowOption(const char* name, bool on)
{
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                    name, on ? 1 : 0);
}

class PlotCommandsTest : public PlotWindowFixture {
protected:
    // The path depends on the name alone, so each test uses file names of its own. The cancelled
    // print test, for one, checks that its file does not exist and would be misled by another test
    // writing the same name.
    QString temp(const char* name) { return processTempDir().path() + "/" + name; }
};

TEST_F(PlotCommandsTest, SaveAsThenSaveWriteFilesThatReadBack)
{
    auto* w = open(spectra("Sample", 2));
    // A new container: Save goes through Save As with the description.
    const QString path = temp("Sample.fs");
    // Answers are queued ahead of the command, since the file dialog is asked for and answered
    // inside the Save call.
    ui.answerFile(path);
    EXPECT_TRUE(w->Save());
    // An ASSERT, because the next lines index the first recorded dialog.
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].fileName, "Sample");
    EXPECT_TRUE(ui.fileDialogs()[0].filter.contains("QAZ Spectral Measurement"));
    EXPECT_TRUE(ui.fileDialogs()[0].filter.contains("*.svg"));
    EXPECT_EQ(w->windowTitle(), "Sample : Emission Scan");
    // A changed value is written by Save to the same file, without a dialog.
    auto& scan = dynamic_cast<TScan&>(w->container().GetScan(1));
    // Scan 1 held 207 at this index. The new value, 12345.5, is exact in a float, so the
    // comparison after reading back needs no tolerance.
    scan.Data()[7] = 12345.5f;
    // The value was written straight into the scan's data, so the test marks the container as
    // changed itself.
    w->container().Saved = false;
    EXPECT_TRUE(w->Save());
    // The count is still the one dialog from the first Save: the container now knows its file.
    EXPECT_EQ(ui.fileDialogs().size(), 1u);

    // A separate, empty container reads the file, so everything compared below comes from disk and
    // not from the window's own data.
    TMeasContainer back("", 1000, "");
    back.LoadFromFile(path.toStdString());
    ASSERT_EQ(back.ScanCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // A cast to a reference throws if the scan is of another class, so a wrong scan type fails
        // the test here.
        const auto& a = dynamic_cast<const TScan&>(w->container().GetScan(i));
        const auto& b = dynamic_cast<const TScan&>(back.GetScan(i));
        EXPECT_EQ(b.GetDescription(), a.GetDescription());
        EXPECT_EQ(b.GetPointCount(), a.GetPointCount());
        // Compares every value exactly. For scan 1 this includes the changed point, which proves
        // that the second Save rewrote the file.
        EXPECT_EQ(b.Data(), a.Data());
        EXPECT_FLOAT_EQ(b.GetXMin(), 300);
        EXPECT_FLOAT_EQ(b.GetStep(), 2);
    }
}

TEST_F(PlotCommandsTest, SaveAsChoices)
{
    auto* w = open(spectra("Map? 12:30", 2));
    // A description holding characters no file name carries is offered
    // with those replaced, never refused.
    ui.answerFile(std::nullopt);
    // An empty answer stands for a cancelled file dialog, and the command reports false. The
    // missing message below shows that the description itself raised no complaint.
    EXPECT_FALSE(w->SaveAsDialog());
    EXPECT_TRUE(ui.messages().empty());
    // The question mark and the colon each become an underscore, while the space stays.
    EXPECT_EQ(ui.fileDialogs()[0].fileName, "Map_ 12_30");
    // In the 3-D view only the measurement file is offered.
    FakeViews views({View3D});
    w->As3DPlot1Click();
    ASSERT_EQ(w->viewMode(), View3D);
    ui.answerFile(std::nullopt);
    w->SaveAsDialog();
    // Index 1 is the second dialog of this test; the first was the cancelled one in the 2-D view.
    EXPECT_FALSE(ui.fileDialogs()[1].filter.contains("svg"));
    // Copy in the 3-D view does nothing.
    QApplication::clipboard()->clear();
    w->EditCopyItemClick();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    // A cleared clipboard may give no mime data at all or data without a picture, and both count
    // as nothing copied.
    EXPECT_TRUE(!copied || !copied->hasFormat("image/svg+xml"));
}

TEST_F(PlotCommandsTest, SvgPictureHoldsTheTracesAndGoesToTheClipboard)
{
    // Three scans, so that three different trace colours can be told apart.
    auto* w = open(spectra("Sample", 3));
    const QString path = temp("picture.svg");
    ui.answerFile(path);
    // The file name is answered through ui, but the properties dialog is a real modal one and
    // needs the timer, set before the command starts.
    answerNextDialog(true);  // "Metafile Properties"
    EXPECT_TRUE(w->SaveAsDialog());
    QSvgRenderer svg(path);
    ASSERT_TRUE(svg.isValid());
    // Every trace is a polyline of its 201 points in its plot colour (the
    // stroke of the group around it).
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    // A stack of the strokes of the open groups. It starts with a null entry so that last() is
    // valid for a polyline outside any group. For a group with stroke "#0000ff" around a polyline,
    // the stack is null, "#0000ff" when the polyline is met, and the blue is recorded; the group's
    // end tag pops it again.
    QStringList groupStroke{QString()}, strokes;
    while (!xml.atEnd()) {
        // Groups push and pop the stack as they open and close. A polyline counts as a trace from
        // 201 spaces in its points on, that is one after each point including the last; shorter
        // lines in the picture are passed over.
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("g"))
            groupStroke << xml.attributes().value("stroke").toString();
        else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g"))
            groupStroke.removeLast();
        else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("polyline")
                 && xml.attributes().value("points").count(u' ') >= 201)
            strokes << groupStroke.last();
    }
    // The loop also ends when the reader meets malformed XML, so this tells a complete read from a
    // broken one.
    EXPECT_FALSE(xml.hasError());
    // Exactly three long polylines, together with the three distinct colours found below, mean
    // that each colour belongs to one trace.
    EXPECT_EQ(strokes.size(), 3);
    for (const char* colour : {"#808080", "#0000ff", "#ff0000"})
        EXPECT_TRUE(strokes.contains(colour)) << colour;

    // Copy offers the same plot in two forms, as SVG and as an image, so that programs without SVG
    // support can paste it too.
    w->EditCopyItemClick();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    EXPECT_TRUE(QSvgRenderer(data->data("image/svg+xml")).isValid());
    EXPECT_TRUE(data->hasImage());
}

TEST_F(PlotCommandsTest, PrintsAPageToPdf)
{
    auto* w = open(spectra("Printed", 2));
    // This is the printer the window's print command uses, so setting it up here steers the job.
    // The test clears the output file name at the end so that later jobs do not write to this
    // path.
    QPrinter& printer = plotPrinter();
    const QString path = temp("printed.pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // Portrait is set on purpose, to bring up the orientation question.
    printer.setPageOrientation(QPageLayout::Portrait);
    // A 2-D plot on a portrait page: asked to turn it to landscape.
    answerNextDialog(true);  // the print form
    // The print form is a modal dialog accepted by the timer, while the orientation question goes
    // through ui. Each has its own kind of answer, and both must be ready before the command runs.
    ui.answerMessage(MrYes);
    w->Print1Click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The printer's page orientation is set to Portrait,\ndo you want to change it to Landscape?");
    EXPECT_EQ(ui.messages()[0].caption, "Warning");
    // Answering Yes changes the printer's own layout, so the new orientation outlasts the job.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.docName(), "Printed - Vexa");
    // Once the job is done the engine has to be aimed at the window again, or later drawing would
    // not reach the screen.
    EXPECT_EQ(w->engine().target(), PlotTarget::Window);
    EXPECT_EQ(w->engine().titleLines().size(), 0u);  // no comment: the header has no lines
    // The file is a PDF that renders to a page.
    QProcess render;
    // Renders just the first page at 20 dpi, which is enough to judge its shape: A4 in landscape
    // comes to about 234 by 165 pixels. The last argument is a prefix to which pdftoppm adds the
    // page number, giving "page-1.png".
    render.start("pdftoppm", {"-png", "-r", "20", "-f", "1", "-l", "1", path, temp("page")});
    // This also fails if pdftoppm could not be started, so the test needs that program on the
    // path.
    ASSERT_TRUE(render.waitForFinished(30000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage page(temp("page-1.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());  // landscape
    printer.setOutputFileName(QString());
}

TEST_F(PlotCommandsTest, PdfPrinterNamesEachJobAFreeFile)
{
    // The documents folder of a home of the test's own.
    QTemporaryDir home;
    // Both variables are kept so that they can be put back, since the environment belongs to the
    // whole process and not to this test.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // On Linux, Qt looks in the configuration folder for a user-dirs.dirs file that can move the
    // documents folder. Pointing it into the empty home leaves the default, Documents under HOME.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    const QString docs = home.path() + "/Documents/";
    struct Case {
        QStringList existing;
        QString expected;
    };
    // The plain name is tried first, then numbers from 2 upwards until a name is free. The last
    // case shows that the search looks for a free name and not for the highest number: with only
    // "(2)" taken, the plain name is used.
    const Case cases[] = {
        {{}, "Job - Vexa.pdf"},
        {{"Job - Vexa.pdf"}, "Job - Vexa (2).pdf"},
        {{"Job - Vexa.pdf", "Job - Vexa (2).pdf"}, "Job - Vexa (3).pdf"},
        {{"Job - Vexa (2).pdf"}, "Job - Vexa.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Each case starts from an empty folder, otherwise files of the case before would shift
        // the expected number.
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
        for (const QString& name : c.existing) {
            QFile f(docs + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier job");
        }
        // A new printer for each case, so that no output name is carried over from the one before.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        EXPECT_TRUE(preparePrinterForJob(printer, "Job - Vexa"));
        EXPECT_EQ(printer.outputFileName(), docs + c.expected);
    }
    qputenv("HOME", oldHome);
    // qgetenv returns a null array for a variable that was not set. Writing that back would leave
    // the variable set but empty, so it is removed instead.
    oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(PlotCommandsTest, CancelledPrintKeepsTheFormsSettingsAndPrintsNothing)
{
    auto* w = open(spectra("Printed", 1));
    QPrinter& printer = plotPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp("never.pdf"));
    // Starts from zeroed options, so that settings taken from the form can be told from what the
    // engine held before.
    w->engine().printOptions = TPrintOptions::zeroed();
    // Rejecting the form ends the command: no orientation question follows and no file is written,
    // yet the form's settings still reach the engine.
    answerNextDialog(false);
    w->Print1Click();
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(QFile::exists(temp("never.pdf")));
    // The form's settings (from the registry defaults) were taken.
    TPrintOptions stored;
    LoadPrintOptions(stored);
    EXPECT_EQ(w->engine().printOptions.PrintGrid, stored.PrintGrid);
    EXPECT_EQ(w->engine().printOptions.Colours[2].Colour, stored.Colours[2].Colour);
    printer.setOutputFileName(QString());
}

// Join Visible closes its unsaved sources as the operator's close does:
// each asks to be saved first (Cancel keeps it), last window first, once
// the joined window shows.
TEST_F(PlotCommandsTest, JoinVisibleCopiesTheFamilysScansAndClosesTheSources)
{
    setWindowOption("CloseOnJoin", true);
    setWindowOption("ApplyFilenames", true);
    // A QPointer turns null when its window is destroyed, which is how the test sees later which
    // sources closed.
    QPointer<TPlot2DDlg> a = open(spectra("A", 2));
    QPointer<TPlot2DDlg> b = open(spectra("B", 1));
    QPointer<TPlot2DDlg> c = open(spectra("C", 1));
    // Of the three spectra only C counts as saved, so C closes silently while the others ask.
    c->container().Saved = true;
    auto decay = std::make_unique<TMeasContainer>("D", 1500, "Time Scan");
    decay->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decayCounts(200, 100)));
    QPointer<TPlot2DDlg> d = open(std::move(decay));
    // Answers are used in the order of the questions. The sources close last window first: D is
    // not joined and C is saved, so B asks first and A second.
    ui.answerMessage(MrCancel); // B stays
    ui.answerMessage(MrNo);     // A goes unsaved
    TMeasContainer* joined = a->ItemJoinVisibleClick();
    ASSERT_NE(joined, nullptr);
    // Closed windows are deleted through deferred deletion, which waits for an event loop. Sending
    // those events here carries it out; without this step the pointers of closed windows would not
    // be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(joined->GetDescription(), "Multi Scans");
    EXPECT_EQ(joined->GetTypeCode(), 1000);
    std::vector<std::string> names;
    for (int i = 0; i < joined->ScanCount(); ++i)
        names.push_back(joined->GetScan(i).GetDescription());
    // Last window first; names carry their source when it held several.
    EXPECT_EQ(names, (std::vector<std::string>{"C 0", "B 0", "A 0(A)", "A 1(A)"}));
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(c.isNull());   // saved: closed without a question
    EXPECT_FALSE(d.isNull());  // a decay does not join spectra
    EXPECT_NE(joined->GetPlotWindow(), nullptr);
    std::vector<QString> asked;
    for (const auto& m : ui.messages())
        asked.push_back(m.text);
    // The order of the questions matters as much as their text, since each answer is meant for a
    // particular window.
    EXPECT_EQ(asked, (std::vector<QString>{"Do you want to save Emission Scan:\n'B'?",
                                           "Do you want to save Emission Scan:\n'A'?"}));
}

// A window a run still fills joins with the scan being measured as it
// stands, marked partial in the joined window.
TEST_F(PlotCommandsTest, JoinVisibleMarksTheScanARunIsStillMeasuring)
{
    setWindowOption("CloseOnJoin", false);
    // With file names off, the two scans of A keep their plain names and the partial mark is the
    // sole addition.
    setWindowOption("ApplyFilenames", false);
    auto* a = open(spectra("A", 2));
    open(spectra("B", 1));
    a->SetLiveMode();
    TMeasContainer* joined = a->ItemJoinVisibleClick();
    // Ends live mode before the assertions, so that a failing one cannot return with the window
    // still live.
    a->ClearLiveMode();
    ASSERT_NE(joined, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < joined->ScanCount(); ++i)
        names.push_back(joined->GetScan(i).GetDescription());
    // In the live window the last scan is the one being measured, so "A 1" is marked and the
    // finished "A 0" is not.
    EXPECT_EQ(names, (std::vector<std::string>{"B 0", "A 0", "A 1 (partial)"}));
}

TEST_F(PlotCommandsTest, JoinShowsThePlainContainerWhenTheScansFormNoMap)
{
    setWindowOption("CloseOnJoin", false);
    // Two scans are too few for a map.
    auto* a = open(spectra("A", 1));
    open(spectra("B", 1));
    TMeasContainer* joined = a->ItemJoinVisibleClick();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->ScanCount(), 2);
    // The result keeps the code of its sources and does not become a map.
    EXPECT_EQ(joined->GetTypeCode(), 1000);
    // The two sources stay open, as closing is switched off, and the joined window makes three.
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 3u);
}

// Split and Extract close their source as the operator's close does: an
// unsaved one asks first and stays on Cancel; a saved one just closes.
TEST_F(PlotCommandsTest, SplitAndExtractCloseTheSourceAsACloseDoes)
{
    setWindowOption("CloseOnSplit", true);
    QPointer<TPlot2DDlg> w = open(spectra("S", 3));
    ui.answerMessage(MrCancel);
    w->PopUpSplitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.isNull()) << "closed unsaved without a question";
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Do you want to save Emission Scan:\n'S'?");
    // The source stayed and each of its three scans got a window: 1 + 3 = 4.
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 4u);
    w->container().Saved = true;
    // Clears the recorded messages, so that the check below covers the second split alone.
    ui.clear();
    w->PopUpSplitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // Four windows were open; the second split adds three and the saved source closes: 4 + 3 - 1 =
    // 6.
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 6u);
    EXPECT_TRUE(ui.messages().empty());

    setWindowOption("CloseOnExtract", true);
    // Takes one of the windows made by splitting. Its container has not been saved, so closing it
    // has to ask.
    QPointer<TPlot2DDlg> e = TPlot2DDlg::openWindows().front();
    FakeDialogs dialogs;
    // Results are handed out in turn: the first Extract is cancelled and the second accepted.
    dialogs.results = {MrCancel, MrOk};
    e->PopUpExtractClick();  // cancelled: stays
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(e.isNull());
    // No lets the source close without saving. This is queued after the cancelled Extract, which
    // should ask nothing.
    ui.answerMessage(MrNo);
    e->PopUpExtractClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(e.isNull());
    // One message over both calls, so the cancelled Extract did not ask.
    EXPECT_EQ(ui.messages().size(), 1u) << "the unsaved source closed without a question";
    EXPECT_EQ(dialogs.asked, (std::vector<AskedDialog>(2, AnalysisDialog::Extract)));
}

TEST_F(PlotCommandsTest, MenuItemsAskForTheirDialogs)
{
    // While this object lives, requests for dialogs are recorded in asked instead of showing real
    // ones.
    FakeDialogs dialogs;
    auto decay = std::make_unique<TMeasContainer>("D", 1500, "Time Scan");
    decay->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decayCounts(200, 100)));
    auto* lifetime = open(std::move(decay));
    auto* spectral = open(spectra("S", 2));
    auto* single = open(spectra("One", 1));
    auto* exAniso = open(std::make_unique<TMeasContainer>("X", 1100, "Excitation Anisotropy"));
    auto* emAniso = open(std::make_unique<TMeasContainer>("M", 1200, "Emission Anisotropy"));
    auto map = std::make_unique<TMeasContainer>("T", 1501, "TRES");
    for (int i = 0; i < 2; ++i)
        map->AddScan(TPlotTestScan::make("D", 0, 0.05f, decayCounts(200, 100)));
    auto* tres = open(std::move(map));
    // The windows differ in kind and number of scans because both decide the answer: "Properties"
    // leads to another dialog for a lifetime scan, for several spectra and for a single one.
    const struct {
        TPlot2DDlg* window;
        const char* item;
        AskedDialog dialog;
    } cases[] = {
        // the Data menu both windows carry, on each of them
        {lifetime, "CombineAddItem", AnalysisDialog::Add},
        {spectral, "CombineAddItem", AnalysisDialog::Add},
        {spectral, "CombineSubtractItem", AnalysisDialog::Subtract},
        {spectral, "CombineMultiplyItem", AnalysisDialog::Multiply},
        {spectral, "CombineDivideItem", AnalysisDialog::Divide},
        {lifetime, "ScaleItem", AnalysisDialog::Scale},
        {spectral, "NormaliseItem", AnalysisDialog::Normalise},
        {spectral, "BaselineItem", AnalysisDialog::SubtractBaseline},
        {lifetime, "CropRangeItem", AnalysisDialog::CropRange},
        // the window menu and the pop-up menu
        {spectral, "PopUpCropRange", AnalysisDialog::CropRange},
        {spectral, "InsertScansItem", AnalysisDialog::InsertScans},
        {spectral, "PopupInsertScans", AnalysisDialog::InsertScans},
        {spectral, "DeleteScansItem", AnalysisDialog::DeleteScans},
        {spectral, "PopupDeleteScans", AnalysisDialog::DeleteScans},
        {spectral, "ItemExtract", AnalysisDialog::Extract},
        {lifetime, "PopUpExtract", AnalysisDialog::Extract},
        {lifetime, "DataExport", ExportDialog::AsciiOptions},
        // properties: one scan goes straight to that scan's properties
        {lifetime, "Properties", PropertyDialog::TimeSingleScan},
        {lifetime, "intempropt", PropertyDialog::TimeSingleScan},
        {spectral, "Properties", PropertyDialog::SpectralContainer},
        {single, "Properties", PropertyDialog::SpectralSingleScan},
        // the spectral window's Data menu
        {single, "CombineAppendItem", AnalysisDialog::Append},
        {spectral, "SmoothItem", AnalysisDialog::Smooth},
        {spectral, "IntegrateItem", AnalysisDialog::Integrate},
        {spectral, "DifferentiateItem", AnalysisDialog::Differentiate},
        {spectral, "ReverseItem", AnalysisDialog::Reverse},
        {spectral, "SlicingItem", AnalysisDialog::Slicing},
        {exAniso, "AnisoExItem", AnalysisDialog::ExAnisotropy},
        {emAniso, "AnisoEmItem", AnalysisDialog::EmAnisotropy},
        {spectral, "PeakSetUpItem", AnalysisDialog::PeakSearchSetUp},
        {spectral, "CorrectionItem", AnalysisDialog::Correction},
        // the lifetime window's Data menu (the autocorrelation of residuals
        // is the fit dialogs' tests' case)
        {lifetime, "TailFit1", AnalysisDialog::TailFit},
        {lifetime, "ReconvolutionFit1", AnalysisDialog::ReconvolutionFit},
        {tres, "ItemDataSlicing", AnalysisDialog::Slicing},
        {lifetime, "AnisotropyItem", AnalysisDialog::LifetimeAnisotropy},
        {lifetime, "MicellarItem", AnalysisDialog::MicellarFit},
        {lifetime, "MenuItemExportVug", ExportDialog::Vug},
        {lifetime, "ReverseItem", AnalysisDialog::Reverse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Cleared for each item, so the comparison below also catches an item that asks for
        // nothing or asks twice.
        dialogs.asked.clear();
        QAction* item = c.window->item(c.item);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(dialogs.asked, std::vector<AskedDialog>{c.dialog});
    }
    // The anisotropy items ask nothing of a container of another kind.
    dialogs.asked.clear();
    // Both items exist in an ordinary spectral window, so it is the container's type code, 1000
    // here against 1100 and 1200 above, that keeps their dialogs away.
    spectral->item("AnisoExItem")->trigger();
    spectral->item("AnisoEmItem")->trigger();
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(PlotCommandsTest, MapPropertiesAndCorrectionCommandsAskForTheirDialogs)
{
    FakeDialogs dialogs;
    auto timeMap = std::make_unique<TMeasContainer>("T", 1501, "Time Map");
    auto spectralMap = std::make_unique<TMeasContainer>("S", 1300, "Spectral Map");
    // Fills both maps in step, two scans each. They differ in type code and kind of scan, and each
    // must lead to its own map properties dialog.
    for (int i = 0; i < 2; ++i) {
        timeMap->AddScan(TPlotTestScan::make("D", 0, 0.05f, decayCounts(200, 100)));
        spectralMap->AddScan(TPlotTestScan::make("E", 300, 2, std::vector<float>(50, 1.0f),
                                                 ScanFamily::Other, "Emission Scan"));
    }
    auto* t = open(std::move(timeMap));
    auto* s = open(std::move(spectralMap));
    t->PropertiesClick();
    s->PropertiesClick();
    // The correction commands belong to the spectral window class, while open gives a general plot
    // window, so the cast also checks which class was created.
    auto* spectral = dynamic_cast<TPlot2dSpectralDlg*>(open(spectra("C", 1)));
    ASSERT_NE(spectral, nullptr);
    spectral->AddCorrClick();
    spectral->UpdateCorrClick();
    // The list was never cleared, so it holds all four requests in the order of the calls.
    EXPECT_EQ(dialogs.asked, (std::vector<AskedDialog>{PropertyDialog::TimeMap, PropertyDialog::SpectralMap,
                                                       AnalysisDialog::AddCorrection,
                                                       AnalysisDialog::UpdateCorrection}));
}

TEST_F(PlotCommandsTest, CommandsWithoutAnInstalledPartDoNothing)
{
    // No dialogs are installed at this point, so these commands run as in a program without those
    // parts.
    auto* w = open(spectra("S", 2));
    w->item("CombineAddItem")->trigger();
    w->item("DataExport")->trigger();
    w->PropertiesClick();
    QPointer<TPlot2DDlg> kept = w;
    w->PopUpExtractClick();  // result 0: not OK, so the window stays
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull());
    // A part that makes no dialog for a command: nothing shown, result 0.
    FakeDialogs dialogs;
    // The installed object has no results queued yet, which is why this request gives 0.
    EXPECT_EQ(showAnalysisDialog(AnalysisDialog::Smooth, *w), 0);
    // One list serves both kinds of request: the export takes the first result and the properties
    // the second.
    dialogs.results = {MrOk, MrCancel};
    EXPECT_EQ(showExportDialog(ExportDialog::Vug, *w), MrOk);
    EXPECT_EQ(showPropertyDialog(PropertyDialog::TimeMap, *w), MrCancel);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(PlotCommandsTest, ContourCommandsGoToTheWindowsView)
{
    FakeViews views({ViewContour, ViewText});
    auto* w = open(spectra("S", 2));
    // The view has to exist before the commands below, since they are passed on to it.
    ASSERT_TRUE(w->SetViewMode(ViewContour));
    ASSERT_NE(w->view(), nullptr);
    w->PopUpYCursorClick();
    w->PopUpGridClick();
    w->PopUpNormaliseClick();
    w->PopUpZoomOutClick();
    QPrinter& printer = plotPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp("contour.pdf"));
    // The page is already in landscape, so no orientation question is due.
    printer.setPageOrientation(QPageLayout::Landscape);
    // The contour view's print is confirmed through ui, unlike the 2-D plot, whose print form
    // needs the timer.
    ui.answerPrinter(true);
    w->Print1Click();
    printer.setOutputFileName(QString());
    // The fake logs the creation of a view as well as each command, so the list checks that every
    // command reached the view once and in order.
    EXPECT_EQ(views.calls,
              (std::vector<std::string>{"view 1", "cursor", "grid", "normalise", "zoom out", "print"}));
    // The text view of several scans first asks which scan to show;
    // cancelled, the window keeps its view.
    views.calls.clear();
    w->AsText1Click();
    EXPECT_EQ(views.calls, std::vector<std::string>{"choose scan"});
    EXPECT_EQ(w->viewMode(), ViewContour);
    // Stands for the operator choosing the second scan. Without this hook the choice above left no
    // scan selected, which counted as cancelled.
    views.onChooseScan = [](TPlot2DDlg& window) {
        window.SetTextViewScan(&window.container(), &window.container().GetScan(1));
    };
    views.calls.clear();
    w->AsText1Click();
    // The contour view's cursor is switched off as the window leaves it.
    EXPECT_EQ(views.calls, (std::vector<std::string>{"choose scan", "cursor", "view 4"}));
    EXPECT_EQ(w->viewMode(), ViewText);
    // The contour view was destroyed when the text view took its place, so one view is left alive.
    EXPECT_EQ(views.liveViews, 1);
}

TEST_F(PlotCommandsTest, WindowMenusAreGrouped)
{
    auto decay = std::make_unique<TMeasContainer>("D", 1500, "Time Scan");
    decay->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decayCounts(200, 100)));
    auto* lifetime = open(std::move(decay));
    // The window offers its menus to the main window, grouped.
    const QList<QMenu*> menus = lifetime->MergedMenus();
    // An ASSERT on the count, because the menus are indexed below.
    ASSERT_EQ(menus.size(), 7);
    EXPECT_EQ(menus[0]->title(), "&File");
    EXPECT_EQ(menus[3]->title(), "&Data");
    // The group index travels with the menu as a dynamic property, and for the Data menu it equals
    // its place in the list.
    EXPECT_EQ(menus[3]->property("groupIndex").toInt(), 3);
    EXPECT_FALSE(lifetime->item("ViewPeaksItem")->isVisible());
}

} // namespace

namespace {

TEST_F(PlotCommandsTest, MenuStateFollowsLiveModeScansAndLamps)
{
    // The buttons' state as the window last reported it to the main window; a reference, so each
    // check below sees the latest update.
    std::map<PlotButton, bool>& enabled = main.enabled;
    // Written before the windows open, because the lamp items are checked straight after opening,
    // without a menu update in between.
    Registry::instance().writeDWord(Hive::LocalMachine,
                                    "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Lamps\\ns", "Present", 1);
    auto* one = open(spectra("One", 1));
    auto* two = open(spectra("Two", 2));
    // The lamp items follow the registry (the microsecond lamp is absent).
    EXPECT_TRUE(two->item("nFLampSetup")->isVisible());
    EXPECT_FALSE(two->item("uFLampSetup")->isVisible());
    // Views the program does not carry are not offered.
    two->UpdateMenus();
    EXPECT_FALSE(two->item("As3DPlot1")->isVisible());
    EXPECT_FALSE(two->item("AsContourPlot1")->isVisible());
    EXPECT_FALSE(two->item("AsText1")->isEnabled());
    EXPECT_EQ(enabled[PlotButton::ViewText], false);
    // Also when the window turns the data buttons on as it is activated.
    two->SyncToolbar();
    EXPECT_EQ(enabled[PlotButton::ViewText], false);
    // From here on the program carries these views. The items change once the menus are updated
    // again.
    FakeViews views({View3D, ViewText});
    two->UpdateMenus();
    EXPECT_TRUE(two->item("ItemSplit")->isVisible());
    EXPECT_TRUE(two->item("As3DPlot1")->isVisible());
    EXPECT_TRUE(two->item("AsText1")->isEnabled());
    EXPECT_EQ(enabled[PlotButton::ViewText], true);
    EXPECT_TRUE(two->item("ItemJoinVisible")->isVisible());
    EXPECT_EQ(enabled[PlotButton::Join], true);
    // A single scan can be neither split nor drawn in 3-D, although the 3-D view is now installed.
    one->UpdateMenus();
    EXPECT_FALSE(one->item("ItemSplit")->isVisible());
    EXPECT_FALSE(one->item("As3DPlot1")->isVisible());
    // Live: no joining, no other views, no plot options.
    two->SetLiveMode();
    two->UpdateMenus();
    EXPECT_FALSE(two->item("ItemJoinVisible")->isVisible());
    EXPECT_FALSE(two->item("InsertScansItem")->isVisible());
    EXPECT_FALSE(two->item("AsText1")->isEnabled());
    EXPECT_FALSE(two->item("PlotOptionsItem")->isEnabled());
    EXPECT_EQ(enabled[PlotButton::Join], false);
    two->ClearLiveMode();
}

TEST_F(PlotCommandsTest, ExitFromTheFileMenuRunsOnceTheMenuIsDone)
{
    QPointer<TPlot2DDlg> w = open(spectra("One", 1));
    bool programEnds = false;
    // The handler reads programEnds at the time of the call, so the loop below can change its
    // behaviour between passes.
    main.onRun = [&](MainItem) {
        // The program's end destroys its windows, this one and its menus too.
        if (programEnds)
            delete w.data();
    };
    // Refused (a window answered Cancel): the buttons come back. Then the
    // program ends while the menu is still handling the key.
    for (bool ends : {false, true}) {
        SCOPED_TRACE(ends);
        programEnds = ends;
        main.runs.clear();
        main.dataButtons.clear();
        QMenu* file = w->findChild<QMenu*>(QStringLiteral("FileMenu"));
        file->popup(QPoint(0, 0));
        // X is the shortcut letter of Exit in the open menu. The key is handled before keyClick
        // returns.
        QTest::keyClick(file, Qt::Key_X);
        // Nothing has run yet: the command is posted, not called from within the menu. Running it
        // at once would let the program's end delete the menu while it is still handling the key.
        EXPECT_TRUE(main.runs.empty());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(main.runs, std::vector<MainItem>{MainItem::Exit});
        EXPECT_EQ(w.isNull(), ends);
        // The data buttons are switched off before the exit runs. They are switched on again only
        // if the window survived, since a destroyed one must not act after the call.
        EXPECT_EQ(main.dataButtons, (ends ? std::vector<bool>{false} : std::vector<bool>{false, true}));
    }
}

TEST_F(PlotCommandsTest, ItemsOfTheMainMenuRunTheMainWindowsCommands)
{
    // The plot window's names of the items that pass to the main window.
    const std::pair<const char*, MainItem> items[] = {
        {"VexaNewMeasurement", MainItem::NewMeasurement},
        {"NewTimeTaggedMeasurement1", MainItem::NewTimeTagged},
        {"LTManualTCSPCItem", MainItem::ManualMeasurement},
        {"LTXrayMicroItem", MainItem::XRayMicro},
        {"LTMultipleItem", MainItem::LTMultiple},
        {"LTExScanItem", MainItem::LTExScan},
        {"LTEmScanItem", MainItem::LTEmScan},
        {"LTAnisoItem", MainItem::LTAniso},
        {"LTTempItem", MainItem::LTTemp},
        {"EmScanItem", MainItem::EmScan},
        {"ExScanItem", MainItem::ExScan},
        {"SynScanItem", MainItem::SynScan},
        {"Em1CorrScanItem", MainItem::Em1CorrScan},
        {"Em2CorrScanItem", MainItem::Em2CorrScan},
        {"ExCorrScanitem", MainItem::ExCorrScan},
        {"EmAnisoScanItem", MainItem::EmAnisoScan},
        {"ExAnisoScanItem", MainItem::ExAnisoScan},
        {"KineticScanItem", MainItem::KineticScan},
        {"TempScanItem", MainItem::TempScan},
        {"EmMapItem", MainItem::EmMap},
        {"SynMapItem", MainItem::SynMap},
        {"TempMapItem", MainItem::TempMap},
        {"OpenItem", MainItem::Open},
        {"ImportfromOscilloscope1", MainItem::ImportOscilloscope},
        {"ImportVUGItem", MainItem::ImportVug},
        {"ImportASCIIItem", MainItem::ImportAscii},
        {"PrintSetupItem", MainItem::PrintSetup},
        {"nFLampSetup", MainItem::NsLampSetup},
        {"uFLampSetup", MainItem::UsLampSetup},
        {"SigRateItem", MainItem::SignalRate},
        {"StatusBarItem", MainItem::StatusBar},
        {"ToolBarItem", MainItem::ToolBar},
        {"Plot2DDefaultsItem", MainItem::PlotDefaults2D},
        {"Plot3DDefaultsItem", MainItem::PlotDefaults3D},
        {"Contour1", MainItem::PlotDefaultsContour},
        {"CorrFileItem", MainItem::CorrectionFiles},
        {"WindowOptionItem", MainItem::WindowOptions},
        {"HardwareConfigItem", MainItem::HardwareConfig},
        {"WembConfigItem", MainItem::WembConfig},
        {"DriverDetails1", MainItem::SoftwareConfig},
        {"TileVerticallyItem", MainItem::TileVertically},
        {"TileHorizontallyItem", MainItem::TileHorizontally},
        {"CascadeItem", MainItem::Cascade},
        {"ArrangeIconsItem", MainItem::ArrangeIcons},
        {"HelpTopics1", MainItem::HelpTopics},
        {"AboutItem", MainItem::About},
    };
    auto* w = open(spectra("Items", 1));
    for (const auto& [name, expected] : items) {
        SCOPED_TRACE(name);
        QAction* a = w->item(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr);
        // Cleared each time, so the check below demands exactly one command per item.
        main.runs.clear();
        a->trigger();
        EXPECT_EQ(main.runs, std::vector<MainItem>{expected});
    }
    // The sub-menus the main menu shares take its items' state.
    main.items[MainItem::NewSpectralMenu] = {true, false, false};
    main.items[MainItem::TresMenu] = {false, true, false};
    // The changed state reaches the window's own items through this call.
    w->CopyMainMenuState();
    EXPECT_TRUE(w->item("FileNewItem")->isVisible());
    EXPECT_FALSE(w->item("FileNewItem")->isEnabled());
    EXPECT_FALSE(w->item("TRESItem")->isVisible());
}

TEST_F(PlotCommandsTest, ToolBarTogglesFollowTheWindow)
{
    auto* w = open(spectra("Tool", 2));
    using C = PlotButton;
    // The starting state is read and not assumed, so the test holds whichever way the default is
    // set.
    const bool grid = w->plotOptions().DrawGrid;
    w->ToolbarCommand(C::Grid, !grid);
    EXPECT_EQ(w->plotOptions().DrawGrid, !grid);
    // The second argument is the state wanted and not a request to flip, so repeating the command
    // changes nothing.
    w->ToolbarCommand(C::Grid, !grid);  // already in that state
    EXPECT_EQ(w->plotOptions().DrawGrid, !grid);
    const bool cursor = w->cursorShown();
    w->ToolbarCommand(C::Cursor, !cursor);
    EXPECT_EQ(w->cursorShown(), !cursor);
    // Logarithmic and Linear are two buttons for one state: pressing either sets it, giving 1 and
    // 0.
    w->ToolbarCommand(C::Logarithmic, true);
    EXPECT_EQ(w->LogarithmicState(), 1);
    w->ToolbarCommand(C::Linear, true);
    EXPECT_EQ(w->LogarithmicState(), 0);
    // Zoom In arms the zoom and checks the menu item with it. Zoom Out has to undo both, or the
    // menu would show a zoom that is no longer waiting.
    w->ToolbarCommand(C::ZoomIn, true);
    EXPECT_TRUE(w->zoomArmed());
    EXPECT_TRUE(w->item("ZoomInItem")->isChecked());
    w->ToolbarCommand(C::ZoomOut, true);
    EXPECT_FALSE(w->zoomArmed());
    EXPECT_FALSE(w->item("ZoomInItem")->isChecked());
}

} // namespace
