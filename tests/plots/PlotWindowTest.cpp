// The plot window with a real container of the model: traces, colours,
// ranges, zoom, cursor, closing, and a rendered window.
#include "FakePlotParts.h"
#include "PlotTestSupport.h"
#include "plots/Plot2DWindowFactory.h"
#include "ScriptedUi.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot3DOptions.h"
#include "platform/Registry.h"
#include "core/TScan.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vexa;

namespace {

// Three emission spectra 300 .. 700 nm by 2 nm: Gaussian bands of peak
// 1000, 2000 and 3000 counts at 400, 450 and 500 nm.
std::unique_ptr<TScan> band(const std::string& name, float centre, float peak)
{
    auto s = std::make_unique<TScan>(name, 1000, "Emission Scan", 1);
    s->SetRange(300, 700, 2);
    auto& d = s->Data();
    d.resize(size_t(s->GetPointCount()));
    for (size_t i = 0; i < d.size(); ++i) {
        const float x = 300 + 2.0f * float(i);
        d[i] = peak * std::exp(-(x - centre) * (x - centre) / 800.0f);
    }
    s->SetAxisTitles("Wavelength", "nm", "Counts");
    s->UpdateYRange();
    return s;
}

class PlotWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        installPlotWindowFactory(&factory);
        auto c = std::make_unique<TMeasContainer>("Sample", 1000, "Emission Scan");
        c->AddScan(band("Band A", 400, 1000));
        c->AddScan(band("Band B", 450, 2000));
        c->AddScan(band("Band C", 500, 3000));
        c->CreatePlotWindow();
        window = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
        ASSERT_NE(window, nullptr);
        window->Redraw();
    }
    void TearDown() override
    {
        if (window) {
            window->SuppressSavePrompt();
            window->ClearLiveMode();
            delete window.data();
        }
        installPlotWindowFactory(nullptr);
    }
    // The column of x and the row of y as the engine maps them.
    QPoint pixel(float x, float y)
    {
        const PlotMapping m = window->engine().mapping();
        return {m.column(x), m.row(y)};
    }

    // Press at a, move with the button held to b, release there.
    void dragBand(QPoint a, QPoint b)
    {
        QTest::mousePress(window, Qt::LeftButton, {}, a);
        QMouseEvent move(QEvent::MouseMove, b, window->mapToGlobal(b), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
        QTest::mouseRelease(window, Qt::LeftButton, {}, b);
    }

    test::ScriptedUi ui;
    test::FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    QPointer<TPlot2DDlg> window;
};

TEST_F(PlotWindowTest, OpensWithOneTracePerScan)
{
    ASSERT_EQ(window->TraceCount(), 3);
    const uint32_t colours[] = {0x808080, 0xFF0000, 0x0000FF};  // grey, blue, red as 0x00BBGGRR
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TPlotData* t = window->GetTrace(i);
        EXPECT_EQ(t->Index, i);
        EXPECT_EQ(t->Colour, colours[i]);
        EXPECT_EQ(t->Count, 201);
        EXPECT_FLOAT_EQ(t->XStart, 300);
        EXPECT_FLOAT_EQ(t->XEnd, 700);
        EXPECT_EQ(t->Visible, 1);
    }
    EXPECT_EQ(window->GetTrace(3), nullptr);
    const Plot2DEngine& e = window->engine();
    EXPECT_FLOAT_EQ(e.visibleXMin(), 300);
    EXPECT_FLOAT_EQ(e.visibleXMax(), 700);
    // y fitted to the data (peak 3000 at 500 nm), from zero.
    EXPECT_FLOAT_EQ(float(e.dataYMax()), 3000);
    EXPECT_FLOAT_EQ(float(e.dataYMin()), 0);
    EXPECT_EQ(window->windowTitle(), "Sample : Emission Scan");
}

TEST_F(PlotWindowTest, RenderedWindowShowsTheData)
{
    const QImage img = window->grab().toImage();
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        img.save(QString::fromLocal8Bit(dir) + "/window.png");
    // Band C's peak (3000 at 500 nm) in red; the frame in black.
    const QPoint peak = pixel(500, 3000);
    EXPECT_EQ(img.pixel(peak), qRgb(255, 0, 0));
    const PlotLayout& l = window->engine().layout();
    EXPECT_EQ(img.pixel(l.plotLeft - l.gapX, (l.plotTop + l.plotBottom) / 2), qRgb(0, 0, 0));
}

TEST_F(PlotWindowTest, UnknownLineStyleDrawsASolidLine)
{
    // Only the codes 5 to 7 are markers; a code read from elsewhere that
    // names no style is drawn as the solid line.
    TColourEntry& c = window->engine().options.Colours[kEntryPlot1 + 2];
    c.LineStyle = 0;
    window->Redraw();
    const QImage solid = window->backBuffer().copy();
    for (uint8_t style : {8, 200}) {
        c.LineStyle = style;
        window->Redraw();
        EXPECT_TRUE(window->backBuffer() == solid) << int(style);
    }
}

TEST_F(PlotWindowTest, InsertTraceRenumbersAndRecolours)
{
    const float v[] = {1, 2, 3};
    window->GetTrace(1)->LineStyle = 4;
    window->InsertTrace(0, v, "new", 3, 2, 300);
    ASSERT_EQ(window->TraceCount(), 4);
    const uint32_t plotColours[] = {0x808080, 0xFF0000, 0x0000FF, 0x008000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window->GetTrace(i)->Index, i);
        EXPECT_EQ(window->GetTrace(i)->Colour, plotColours[i]);
    }
    EXPECT_EQ(window->GetTrace(2)->LineStyle, 4);  // moved, style kept
    window->InsertTrace(99, v, "end", 3, 2, 300);
    EXPECT_EQ(window->TraceCount(), 5);
    window->AddTrace(7, v, "none", 0, 2, 300);
    EXPECT_EQ(window->TraceCount(), 5);
}

TEST_F(PlotWindowTest, ZoomBandAndZoomOut)
{
    QTest::keyClicks(window, "[");
    EXPECT_TRUE(window->zoomArmed());
    dragBand(pixel(400, 2500), pixel(500, 500));
    // While dragging, the readout showed the band's first x "to" the last.
    EXPECT_NE(window->engine().readoutText().find(" nm to "), std::string::npos);
    EXPECT_TRUE(window->zoomed());
    EXPECT_FALSE(window->zoomArmed());
    const Plot2DEngine& e = window->engine();
    // Edges snapped onto the 2 nm grid of the data.
    EXPECT_NEAR(e.visibleXMin(), 400, 2.0);
    EXPECT_NEAR(e.visibleXMax(), 500, 2.0);
    EXPECT_EQ(std::fmod(e.visibleXMin() - 300, 2.0f), 0.0f);
    EXPECT_NEAR(e.dataYMax(), 2500, 2500 * 0.01);
    EXPECT_NEAR(e.dataYMin(), 500, 2500 * 0.01);

    QTest::keyClicks(window, "]");
    EXPECT_FALSE(window->zoomed());
    EXPECT_FLOAT_EQ(e.visibleXMin(), 300);
    EXPECT_FLOAT_EQ(e.visibleXMax(), 700);
    EXPECT_FLOAT_EQ(float(e.dataYMax()), 3000);
}

TEST_F(PlotWindowTest, ZoomBandOfNoHeightDoesNotZoom)
{
    const QImage before = window->backBuffer().copy();
    QTest::keyClicks(window, "[");
    dragBand(pixel(400, 1000), pixel(500, 1000));
    EXPECT_FALSE(window->zoomed());
    // The outline is gone; only the readout band differs.
    const PlotLayout& l = window->engine().layout();
    const QImage after = window->backBuffer();
    for (int y = l.plotTop; y <= l.plotBottom; y += 7)
        for (int x = l.plotLeft; x <= l.plotRight; x += 3)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST_F(PlotWindowTest, CursorFollowsMouseAndArrowKeys)
{
    window->SetCursorShown(true);
    QTest::mousePress(window, Qt::LeftButton, {}, pixel(451, 1000));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pixel(451, 1000));
    // Snapped to whole x steps (the container's smallest step, 2 nm).
    const float x = window->cursorX();
    EXPECT_EQ(std::fmod(x - 300, 2.0f), 0.0f);
    EXPECT_NEAR(x, 451, 2);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f nm", double(x));
    EXPECT_EQ(window->engine().readoutText(), expected);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_FLOAT_EQ(window->cursorX(), x + 2);
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_FLOAT_EQ(window->cursorX(), x - 2);
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        window->grab().toImage().save(QString::fromLocal8Bit(dir) + "/cursor.png");
    // The line is inverted on the back buffer.
    const PlotLayout& l = window->engine().layout();
    const int c = window->engine().mapping().column(window->cursorX());
    EXPECT_EQ(window->backBuffer().pixel(c, l.plotTop + 2), qRgb(0, 0, 0));
    // A full redraw puts the cursor back where it was.
    window->Redraw();
    EXPECT_FLOAT_EQ(window->cursorX(), x - 2);
    EXPECT_EQ(window->backBuffer().pixel(c, l.plotTop + 2), qRgb(0, 0, 0));
}

TEST_F(PlotWindowTest, CloseQuestionAndSave)
{
    // Unsaved data: Cancel keeps the window.
    ui.answerMessage(MrCancel);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Confirm Close");
    EXPECT_EQ(ui.messages()[0].text, "Do you want to save Emission Scan:\n'Sample'?");
    // Live: the run fills it, and it refuses without the save question (the
    // main window's work area tells the operator why).
    window->SetLiveMode();
    EXPECT_TRUE(window->FilledByRun());
    EXPECT_FALSE(window->close());
    ASSERT_EQ(ui.messages().size(), 1u);
    window->ClearLiveMode();
    EXPECT_FALSE(window->FilledByRun());
    // Yes with a cancelled Save As keeps it open; Yes with a file saves.
    ui.answerMessage(MrYes);
    ui.answerFile(std::nullopt);
    EXPECT_FALSE(window->close());
    const QString path = test::processTempDir().path() + "/Sample.fs";
    ui.answerMessage(MrYes);
    ui.answerFile(path);
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST_F(PlotWindowTest, ClosesWithoutQuestion)
{
    window->container().Saved = true;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(PlotWindowTest, NoClosesWithoutSaving)
{
    ui.answerMessage(MrNo);
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(PlotWindowTest, SuppressedPromptClosesWithoutQuestion)
{
    window->SuppressSavePrompt();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(PlotWindowTest, TitleLinesAreLimited)
{
    window->ClearTitleLines();
    window->AddTitleLine("");
    for (int i = 0; i < 6; ++i)
        window->AddTitleLine("line " + std::to_string(i));
    EXPECT_EQ(window->engine().titleLines().size(), 5u);
    EXPECT_EQ(window->engine().titleLines().back(), "line 4");
}

TEST_F(PlotWindowTest, ResizeKeepsAMinimumClientArea)
{
    window->resize(40, 300);
    EXPECT_GE(window->width(), 90);
    EXPECT_EQ(window->height(), 300);
}

TEST_F(PlotWindowTest, SvgPictureOfThePlot)
{
    const QString path = test::processTempDir().path() + "/plot.svg";
    ASSERT_TRUE(window->SaveMetafile(path, 400, 300));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("width=\"400"));
    // The window's own drawing is back on the window.
    EXPECT_EQ(window->engine().target(), PlotTarget::Window);
}

TEST_F(PlotWindowTest, ViewsOfferedAndFailedViewFallsBack)
{
    EXPECT_TRUE(window->CanShowView(ViewPlot2D));
    EXPECT_FALSE(window->CanShowView(View2F));  // no fit set in this container
    EXPECT_FALSE(window->SetViewMode(View3D));  // no 3-D view built yet
    EXPECT_EQ(window->viewMode(), ViewPlot2D);

    vexa::test::FakeViews views({View3D});
    EXPECT_FALSE(window->CanShowView(ViewContour));  // not offered
    views.failing = true;
    TPlot3DRecord stored{};
    TPlot3DOptions::FillDefaults(stored);
    Registry::instance().writeBinary(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue,
                                     std::string(reinterpret_cast<const char*>(&stored), sizeof stored));
    ui.answerMessage(MrOk);
    ui.answerMessage(MrNo);
    EXPECT_THROW(window->SetViewMode(View3D), Exception);
    EXPECT_EQ(window->viewMode(), ViewPlot2D);
    EXPECT_EQ(window->view(), nullptr);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Error creating 3D Plot");
    EXPECT_EQ(ui.messages()[0].caption, "Error");
    // The window's 3-D options go back to their defaults, after asking.
    EXPECT_EQ(ui.messages()[1].text, "Overwrite 3D plot options with defaults?");
    // A view made is the window's until it leaves the mode.
    views.failing = false;
    ASSERT_TRUE(window->SetViewMode(View3D));
    EXPECT_NE(window->view(), nullptr);
    EXPECT_EQ(views.liveViews, 1);
    window->As2DPlot1Click();
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_EQ(views.liveViews, 0);
    // Live windows offer no other view.
    window->SetLiveMode();
    EXPECT_FALSE(window->CanShowView(View3D));
}

TEST_F(PlotWindowTest, OptionsAppliedRetitleAndRebuild)
{
    TPlot2dOptions o = window->plotOptions();
    o.Kind(1).XAxisLabel = "Emission wavelength";
    o.Kind(1).YAxisLabel = "Intensity";
    o.Colours[3].Colour = 0x00FFFF;  // plot 1 yellow
    o.ShowCursor = true;
    window->ApplyPlotOptions(o);
    EXPECT_EQ(window->container().GetXTitle(), "Emission wavelength");
    EXPECT_EQ(window->container().GetYTitle(), "Intensity");
    EXPECT_EQ(window->GetXTitle(), "Emission wavelength");
    ASSERT_EQ(window->TraceCount(), 3);
    EXPECT_EQ(window->GetTrace(0)->Colour, 0x00FFFFu);
    EXPECT_TRUE(window->cursorShown());
}

TEST_F(PlotWindowTest, PrintsThroughTheSameRoutine)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString path = test::processTempDir().path() + "/plot.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    TPrintOptions p;
    LoadPrintOptions(p);
    window->engine().printOptions = p;
    // The printed header carries the main window's logo.
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::green);
    main.logo = logo;
    window->PrintPlot(printer);
    EXPECT_TRUE(window->engine().logo == logo);
    // Drawn for the printer, the picture sits above the readout row at the
    // annotation box's left.
    Plot2DEngine& e = window->engine();
    QImage page(800, 600, QImage::Format_RGB32);
    e.SetTargetCanvas(PlotTarget::Printer, 0, 0, 800, 600);
    {
        QPainter painter(&page);
        e.DrawPlot(painter);
    }
    const PlotBand& a = e.layout().annotation;
    int greenRows = 0;
    for (int y = 0; y < e.layout().readout.top; ++y)
        greenRows += page.pixel(a.left + a.width / 2, y) == qRgb(0, 255, 0);
    EXPECT_GT(greenRows, a.width / 3);
    e.SetTargetCanvas(PlotTarget::Window, 0, 0, window->width(), window->height());
    EXPECT_GT(QFile(path).size(), 1000);
    EXPECT_EQ(window->engine().target(), PlotTarget::Window);
    EXPECT_TRUE(ui.messages().empty());
}

TEST(PlotWindowDecay, RenderedDecayOnALogAxis)
{
    test::ScriptedUi ui;
    test::FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    installPlotWindowFactory(&factory);
    // 4096 channels of 0.05 ns: a 2.5 ns decay from 10000 counts at 5 ns
    // over a background of 10.
    auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
    auto s = std::make_unique<TScan>("Decay", 1500, "Time Scan", 2);
    s->SetRange(0, 4095 * 0.05f, 0.05f);
    auto& d = s->Data();
    d.resize(4096);
    for (int i = 0; i < 4096; ++i)
        d[size_t(i)] = i < 100 ? 10.0f + 99.9f * float(i)
                               : 10.0f + 9990.0f * std::exp(-(i - 100) * 0.05f / 2.5f);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->UpdateYRange();
    c->AddScan(std::move(s));
    c->CreatePlotWindow();
    QPointer<TPlot2DDlg> w = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    ASSERT_TRUE(w);
    const QImage img = w->grab().toImage();
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        img.save(QString::fromLocal8Bit(dir) + "/decay-window.png");
    const Plot2DEngine& e = w->engine();
    EXPECT_TRUE(e.logY());  // lifetime plots are logarithmic by default
    EXPECT_NEAR(e.plotYMax(), 4.0f, 1e-5);
    EXPECT_NEAR(e.plotYMin(), 0.0f, 1e-6);
    // The peak sits on the top row of the plot area at 5 ns, in plot colour 1;
    // the background of 10 counts lies on the row of 10^1 at the far end.
    const PlotMapping m = e.mapping();
    const PlotLayout& l = e.layout();
    EXPECT_EQ(m.row(4.0f), l.plotTop);
    EXPECT_EQ(img.pixel(m.column(5.0f), l.plotTop), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(m.column(200.0f), m.row(1.0f)), qRgb(128, 128, 128));
    w->SuppressSavePrompt();
    delete w.data();
    installPlotWindowFactory(nullptr);
}

TEST(PlotWindowFactory, EmptyContainerDrawsOnlyTheBackground)
{
    test::ScriptedUi ui;
    test::FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    installPlotWindowFactory(&factory);
    auto c = std::make_unique<TMeasContainer>("Empty", 1500, "Time Scan");
    c->CreatePlotWindow();
    QPointer<TPlot2DDlg> w = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    ASSERT_TRUE(w);
    w->hide();
    w->resize(300, 200);
    const QImage img = w->grab().toImage();
    EXPECT_EQ(img.pixel(150, 100), qRgb(255, 255, 255));
    EXPECT_EQ(w->TraceCount(), 0);
    w->SuppressSavePrompt();
    delete w.data();
    installPlotWindowFactory(nullptr);
}

TEST(PlotWindowFactory, SingleScanContainerGetsConditionsAndTitles)
{
    test::ScriptedUi ui;
    test::FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    PlotOptionsAxisDefaults defaults;
    installPlotWindowFactory(&factory);
    installPlotAxisDefaults(&defaults);
    // A new measurement takes its kind's titles from the stored options.
    EXPECT_EQ(defaults.axisTitles(2).yTitle, "Counts");
    EXPECT_EQ(defaults.axisTitles(9).yTitle, "Residuals");
    auto c = std::make_unique<TMeasContainer>("One", 1000, "Emission Scan");
    auto s = band("Only", 450, 100);
    s->SetComment("sample in ethanol");
    c->AddScan(std::move(s));
    c->CreatePlotWindow();
    QPointer<TPlot2DDlg> w = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->engine().info.heading, "Conditions");
    ASSERT_EQ(w->engine().titleLines().size(), 1u);
    EXPECT_EQ(w->engine().titleLines()[0], "sample in ethanol");
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    w->SuppressSavePrompt();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
    installPlotWindowFactory(nullptr);
    installPlotAxisDefaults(nullptr);
}

} // namespace
