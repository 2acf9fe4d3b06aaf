// The contour view in a plot window: panes, the map's contours, the
// inverting crosshair on the back buffer, cross-sections, levels and
// resolution keys, zoom, the window's commands and printing.

#include "ContourFixture.h"
#include "FakePlotParts.h"
#include "PlotTestSupport.h"

#include "platform/Registry.h"
#include "plots/PlotViewFactory.h"
#include "plots/TFormContourOptions.h"
#include "plots/TPlot2DContourObject.h"
#include "plots/TPlot3DOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <QApplication>
#include <functional>
#include <map>
#include <set>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vexa::test {
namespace {

class ContourViewWindow : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        installWindowViewFactory(&views);
        saved = globalContourOptions();
        globalContourOptions() = TPlotContourOptions();
    }
    void TearDown() override
    {
        closeAll();
        globalContourOptions() = saved;
        installWindowViewFactory(nullptr);
        PlotWindowFixture::TearDown();
    }
    TPlot2DDlg* openMap(int rows = 61, int points = 201)
    {
        TPlot2DDlg* w = open(makeEemContainer(rows, points));
        w->resize(800, 600);
        w->AsContourPlot1Click();
        view = dynamic_cast<TPlot2DContourObject*>(w->view());
        EXPECT_NE(view, nullptr);
        w->grab();
        return w;
    }
    void move(TPlot2DDlg* w, QPoint at, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(w, &e);
    }
    void key(TPlot2DDlg* w, int k, const QString& text = {}, Qt::KeyboardModifiers mods = {})
    {
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(w, &e);
    }
    QPoint mapCentre() const
    {
        const PaneRect& r = view->mapPane().Rect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    PlotViewFactory views;
    TPlotContourOptions saved;
    TPlot2DContourObject* view = nullptr;
};

TEST_F(ContourViewWindow, PanesAndContoursOnTheBuffer)
{
    TPlot2DDlg* w = openMap();
    ASSERT_EQ(w->viewMode(), ViewContour);
    const QImage img = w->grab().toImage();
    savePicture(img, "contour-view.png");
    // The three panes of the 800 x 600 client area.
    const PaneRect& m = view->mapPane().Rect();
    EXPECT_EQ(m.left, 16);
    EXPECT_EQ(m.right, 16 + 584);
    EXPECT_EQ(m.top, 36);
    EXPECT_EQ(m.bottom, 36 + 366);
    EXPECT_EQ(view->xPane().Rect().top, 414);
    EXPECT_EQ(view->yPane().Rect().left, 616);
    // Traced segments lie inside the map, in their level colours.
    const ContourMapModel& model = view->model();
    ASSERT_GT(model.Contours().size(), 100u);
    int coloured = 0;
    for (const TContour& c : model.Contours()) {
        EXPECT_GE(c.x1, m.left - 1);
        EXPECT_LE(c.x1, m.right + 1);
        EXPECT_GE(c.y1, m.top - 1);
        EXPECT_LE(c.y1, m.bottom + 1);
        const QPoint at(int(std::nearbyint(c.x1)), int(std::nearbyint(c.y1)));
        coloured += img.pixel(at) != qRgb(255, 255, 255);
    }
    EXPECT_GT(coloured, int(model.Contours().size()) * 9 / 10);
    // 25 levels from z min up; z max itself is no level.
    ASSERT_EQ(model.Levels().size(), 25u);
    for (double level : model.Levels())
        EXPECT_LT(level, model.GridZMax());
}

TEST_F(ContourViewWindow, CrosshairTwiceLeavesOneAndLeavingRestoresTheMap)
{
    TPlot2DDlg* w = openMap();
    const QImage before = w->backBuffer().copy();
    const PaneRect& m = view->mapPane().Rect();
    const QPoint a = mapCentre(), b = a + QPoint(30, 20);
    move(w, a);
    move(w, a);  // drawn twice at one place: still one crosshair
    const QImage once = w->backBuffer().copy();
    int inverted = 0;
    for (int x = m.left + 1; x < m.right; ++x)
        inverted += once.pixel(x, a.y()) != before.pixel(x, a.y());
    EXPECT_GT(inverted, (m.right - m.left) / 2);
    move(w, b);
    // The old lines are gone from the map (away from the new ones).
    const QPoint probe(a.x(), m.top + 3);
    EXPECT_EQ(w->backBuffer().pixel(probe), before.pixel(probe));
    // Leaving the map erases the crosshair: the map's bytes come back.
    move(w, QPoint(m.right + 40, m.top - 10));
    const QImage after = w->backBuffer();
    for (int y = m.top + 1; y < m.bottom; ++y)
        for (int x = m.left + 1; x < m.right; ++x)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
    // A full draw starts without a crosshair and puts it back where it was.
    move(w, a);
    w->InvalidateView();
    const QImage redrawn = w->grab().toImage();
    EXPECT_NE(redrawn.pixel(a.x(), m.top + 3), before.pixel(a.x(), m.top + 3));
}

TEST_F(ContourViewWindow, ShiftLocksTheCursorToOneAxis)
{
    TPlot2DDlg* w = openMap();
    const QPoint c = mapCentre();
    move(w, c, Qt::ShiftModifier);                    // anchor
    move(w, c + QPoint(20, 3), Qt::ShiftModifier);    // mostly sideways: row locked
    EXPECT_EQ(view->cursorPosition(), c + QPoint(20, 0));
    move(w, c + QPoint(-30, 40), Qt::ShiftModifier);  // the row stays locked
    EXPECT_EQ(view->cursorPosition(), c + QPoint(-30, 0));
    move(w, c + QPoint(5, 7));                        // Shift released: free
    EXPECT_EQ(view->cursorPosition(), c + QPoint(5, 7));
    move(w, c, Qt::ShiftModifier);
    move(w, c + QPoint(2, -25), Qt::ShiftModifier);   // mostly up: column locked
    EXPECT_EQ(view->cursorPosition(), c + QPoint(0, -25));
}

TEST_F(ContourViewWindow, ReadoutNamesTheCellUnderTheCursor)
{
    TPlot2DDlg* w = openMap(101, 501);
    const PaneRect& m = view->mapPane().Rect();
    const ContourMapModel& model = view->model();
    // The first peak: em 450 nm, ex 340 nm.
    const int x = m.left + int(std::nearbyint((450 - 300) * model.PixelsPerX()));
    const int y = m.bottom - int(std::nearbyint((340 - 250) * model.PixelsPerY()));
    const std::vector<std::string> lines = view->ReadoutLines(x, y);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), "X = ");
    // A wavelength axis (not the time axis of mode 1) reads its own values.
    EXPECT_NEAR(std::stod(lines[0].substr(4)), 450, 2);
    EXPECT_NEAR(std::stod(lines[1].substr(4)), 340, 4);
    // The peak cell holds about f = 1000.
    EXPECT_NEAR(std::stod(lines[2].substr(4)), 1.0, 0.02) << lines[2];
    EXPECT_NE(lines[2].find(" E+3 (Intensity)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[1].find("(Excitation Wavelength / nm)"), std::string::npos);
    (void)w;
}

TEST_F(ContourViewWindow, CrossSectionsTakeTheLevelColoursInTurn)
{
    TPlot2DDlg* w = openMap();
    const QPoint c = mapCentre();
    for (int i = 0; i < 27; ++i) {
        const QPoint at = c + QPoint((i % 9) * 25 - 100, (i / 9) * 25 - 25);
        QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, at);
    }
    const auto& s = view->crossSections();
    ASSERT_EQ(s.size(), 27u);
    // The 26th takes entry 25 mod 25 = 0 again.
    EXPECT_EQ(s[0].Colour, view->options().ContourLines[0].Colour);
    EXPECT_EQ(s[25].Colour, s[0].Colour);
    EXPECT_EQ(s[1].Colour, view->options().ContourLines[1].Colour);
    EXPECT_EQ(s[0].Column.size(), size_t(view->model().Ny()));
    EXPECT_EQ(s[0].Row.size(), size_t(view->model().Nx()));
    // Ctrl-click on a marker removes it.
    QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, QPoint(s[3].X + 3, s[3].Y - 3));
    EXPECT_EQ(view->crossSections().size(), 26u);
    // Hidden cross-sections: no new ones.
    w->PopUpYCursorClick();
    EXPECT_FALSE(view->options().ShowCursor);
    EXPECT_FALSE(view->xPane().visible);
    EXPECT_FALSE(view->AddCrossSection(c.x(), c.y()));
}

// A section placed on the 450 nm emission / 340 nm excitation peak stays
// there when the window is maximised and restored.
TEST_F(ContourViewWindow, CrossSectionMarkersStayOnTheirDataWhenTheWindowIsResized)
{
    TPlot2DDlg* w = openMap();  // emission 300 .. 800 nm by 2.5, excitation 250 .. 550 nm by 5
    const int column = (450 - 300) * 2 / 5, trace = (340 - 250) / 5;
    const ContourMapModel& m = view->model();
    const QPoint at(int(std::lround(m.ColumnX()[size_t(column)])),
                    int(std::lround(m.RowY()[size_t(m.Ny() - 1 - trace)])));
    QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(view->crossSections().size(), 1u);
    for (QSize size : {QSize(1280, 1024), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        w->grab();
        const TCrossSection& s = view->crossSections()[0];
        EXPECT_EQ(m.ColumnAt(s.X), column);
        EXPECT_EQ(m.RowFromBottomAt(s.Y), trace);
    }
    EXPECT_EQ(QPoint(view->crossSections()[0].X, view->crossSections()[0].Y), at);
}

TEST_F(ContourViewWindow, LevelAndResolutionKeysStopAtTheirLimits)
{
    TPlot2DDlg* w = openMap(21, 101);
    struct Case {
        const char* name;
        int keyCode;
        const char* text;
        int presses;
        int count;
        int resolution;
        size_t beeps;
    } cases[] = {
        {"plus", Qt::Key_Plus, "+", 2, 27, 1, 0},
        {"minus to one", Qt::Key_Minus, "-", 27, 1, 1, 1},
        {"star to 17", Qt::Key_Asterisk, "*", 17, 1, 17, 2},
        {"slash to 1", Qt::Key_Slash, "/", 17, 1, 1, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < k.presses; ++i)
            key(w, k.keyCode, QString::fromLatin1(k.text));
        EXPECT_EQ(view->options().ContourCount, k.count);
        EXPECT_EQ(int(view->options().ContourLines.size()), k.count);
        EXPECT_EQ(view->options().Resolution, k.resolution);
        EXPECT_EQ(ui.beeps().size(), k.beeps);
    }
    // A new level's colour comes from the default table.
    w->grab();
    EXPECT_EQ(view->model().Levels().size(), 1u);
}

TEST_F(ContourViewWindow, ZoomDragAndZoomOut)
{
    TPlot2DDlg* w = openMap();
    const ContourMapModel& model = view->model();
    const double x0 = model.CurXStart(), x1 = model.CurXEnd();
    w->PopUpZoomInClick();
    const QPoint a = mapCentre() - QPoint(100, 80), b = mapCentre() + QPoint(100, 80);
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    move(w, b);
    QTest::mouseRelease(w, Qt::LeftButton, {}, b);
    EXPECT_FALSE(w->zoomArmed());
    EXPECT_GT(model.CurXStart(), x0);
    EXPECT_LT(model.CurXEnd(), x1);
    EXPECT_TRUE(main.enabled[PlotButton::ZoomOut]);
    EXPECT_TRUE(view->options().ShowCursor);
    // A band within one column changes nothing.
    const double zx0 = model.CurXStart();
    w->PopUpZoomInClick();
    QTest::mousePress(w, Qt::LeftButton, {}, mapCentre());
    QTest::mouseRelease(w, Qt::LeftButton, {}, mapCentre() + QPoint(1, 40));
    EXPECT_EQ(model.CurXStart(), zx0);
    w->PopUpZoomOutClick();
    EXPECT_EQ(model.CurXStart(), x0);
    EXPECT_EQ(model.CurXEnd(), x1);
}

TEST_F(ContourViewWindow, CommandsFollowTheOptionsAndLogScale)
{
    globalContourOptions().ShowGrid = 1;
    globalContourOptions().ShowCursor = 0;
    TPlot2DDlg* w = openMap(21, 101);
    EXPECT_TRUE(w->item(QStringLiteral("PopUpGrid"))->isChecked());
    EXPECT_FALSE(w->item(QStringLiteral("PopUpYCursor"))->isChecked());
    EXPECT_TRUE(main.down[PlotButton::Grid]);
    EXPECT_FALSE(main.down[PlotButton::Cursor]);
    EXPECT_FALSE(view->xPane().visible);
    // The map fills 90 % x 85 % without the cross-section panes.
    EXPECT_EQ(view->mapPane().Rect().right - view->mapPane().Rect().left, 720);
    w->PopUpNormaliseClick();
    EXPECT_TRUE(view->options().Normalise);
    const double linMax = view->model().GridZMax();
    w->SetLogarithmic(true);
    w->grab();
    EXPECT_EQ(view->options().LinLog, 2);
    EXPECT_NEAR(view->model().GridZMax(), std::log10(linMax), 0.05);
}

TEST_F(ContourViewWindow, NoLogarithmicContoursBelowZero)
{
    struct Case {
        const char* name;
        float low, high;
        bool logOffered;
    } cases[] = {{"negative values", -5, 100, false}, {"range below one", 0.2f, 0.5f, false}, {"counts", 0, 100, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = std::make_unique<TMeasContainer>("Sample", 1000, "Emission Scan");
        c->AddScan(TPlotTestScan::make("a", 300, 1, {k.low, k.high, k.low}));
        c->AddScan(TPlotTestScan::make("b", 300, 1, {k.high, k.low, k.high}));
        TPlot2DDlg* w = open(std::move(c));
        main.enabled[PlotButton::Logarithmic] = true;
        w->AsContourPlot1Click();
        ASSERT_EQ(w->viewMode(), ViewContour);
        EXPECT_EQ(main.enabled[PlotButton::Logarithmic], k.logOffered);
        if (!k.logOffered) {
            EXPECT_TRUE(main.down[PlotButton::Linear]);
        }
    }
}

TEST_F(ContourViewWindow, LeavingTheViewGivesBackTheProperties)
{
    TPlot2DDlg* w = openMap(21, 101);
    EXPECT_FALSE(w->item(QStringLiteral("Properties"))->isEnabled());
    w->As2DPlot1Click();
    EXPECT_EQ(w->view(), nullptr);
    EXPECT_TRUE(w->item(QStringLiteral("Properties"))->isEnabled());
    EXPECT_TRUE(w->item(QStringLiteral("intempropt"))->isEnabled());
}

// The contour view's items carry its own cursor, grid and normalise
// switches and it disables peaks: each other view, reached through the View
// menu, gives the items back to the plot's states, and the first Grid click
// there draws the grid.
TEST_F(ContourViewWindow, EachViewLeftToTakesItsOwnItemStates)
{
    globalContourOptions().ShowCursor = 1;
    globalContourOptions().Normalise = 1;
    TPlot3DRecord stored{};
    TPlot3DOptions::FillDefaults(stored);
    Registry::instance().writeBinary(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue,
                                     std::string(reinterpret_cast<const char*>(&stored), sizeof stored));
    const auto choose = [](TPlot2DDlg* w, const char* name) {
        QAction* a = w->item(QString::fromLatin1(name));
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name << " is not offered";
        // The text view asks which scan to list: the first one.
        QTimer::singleShot(0, [] {
            if (auto* d = QApplication::activeModalWidget())
                if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("Button1"))) {
                    d->findChild<QListWidget*>(QStringLiteral("ListMeas"))->item(0)->setSelected(true);
                    ok->click();
                }
        });
        a->trigger();
    };
    struct Case {
        const char* item;
        uint8_t mode;
    };
    for (const Case k : {Case{"As2DPlot1", ViewPlot2D}, Case{"As3DPlot1", View3D}, Case{"AsText1", ViewText}}) {
        SCOPED_TRACE(k.item);
        TPlot2DDlg* w = open(makeEemContainer(21, 101));
        w->resize(800, 600);
        // The contour's grid switch the other way round from the plot's.
        const bool plotGrid = w->engine().options.DrawGrid;
        globalContourOptions().ShowGrid = !plotGrid;
        ASSERT_FALSE(w->cursorShown());
        choose(w, "AsContourPlot1");
        ASSERT_EQ(w->viewMode(), ViewContour);
        for (const char* grid : {"PopUpGrid", "ViewGridItem"})
            EXPECT_EQ(w->item(QString::fromLatin1(grid))->isChecked(), !plotGrid) << grid;
        for (const char* on : {"PopUpYCursor", "CursorItem", "PopUpNormalise", "Normalise1"})
            EXPECT_TRUE(w->item(QString::fromLatin1(on))->isChecked()) << on;
        EXPECT_FALSE(w->item(QStringLiteral("PopUpPeaks"))->isEnabled());
        choose(w, k.item);
        ASSERT_EQ(w->viewMode(), k.mode);
        for (const char* off : {"PopUpNormalise", "Normalise1"})
            EXPECT_FALSE(w->item(QString::fromLatin1(off))->isEnabled()) << off;
        for (const char* on : {"ViewPeaksItem", "Properties", "intempropt"})
            EXPECT_TRUE(w->item(QString::fromLatin1(on))->isEnabled()) << on;
        // The pop-up's peaks item is shown in the 2-D view only.
        EXPECT_EQ(w->item(QStringLiteral("PopUpPeaks"))->isEnabled(), k.mode == ViewPlot2D);
        for (const char* grid : {"PopUpGrid", "ViewGridItem"})
            EXPECT_EQ(w->item(QString::fromLatin1(grid))->isChecked(), plotGrid) << grid;
        EXPECT_EQ(main.down[PlotButton::Grid], plotGrid);
        EXPECT_FALSE(main.down[PlotButton::Normalise]);
        for (const char* cursor : {"PopUpYCursor", "CursorItem"})
            EXPECT_FALSE(w->item(QString::fromLatin1(cursor))->isChecked()) << cursor;
        if (k.mode == ViewPlot2D) {
            w->item(QStringLiteral("ViewGridItem"))->trigger();
            EXPECT_EQ(w->engine().options.DrawGrid, !plotGrid) << "the first Grid click did nothing";
            EXPECT_EQ(main.down[PlotButton::Grid], !plotGrid);
        }
    }
}

// New data in the contour view (a Properties OK, an edited value) leave its
// cursor as it was.
TEST_F(ContourViewWindow, ReloadedDataKeepTheContourCursor)
{
    globalContourOptions().ShowCursor = 1;
    TPlot2DDlg* w = openMap(21, 101);
    ASSERT_TRUE(view->options().ShowCursor);
    w->ReloadTraces();
    EXPECT_TRUE(view->options().ShowCursor);
    EXPECT_TRUE(w->item(QStringLiteral("PopUpYCursor"))->isChecked());
    EXPECT_TRUE(main.down[PlotButton::Cursor]);
}

TEST_F(ContourViewWindow, PrintsAndMakesAPicture)
{
    TPlot2DDlg* w = openMap(21, 101);
    QTemporaryDir dir;
    EXPECT_EQ(printViewToPdf(*w, dir.filePath(QStringLiteral("contour.pdf"))), 1);
    const QByteArray svg = w->MakeMetafile(400, 500);
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("polyline") || svg.contains("<path"));
    // The screen layout is back.
    EXPECT_EQ(view->mapPane().Rect().right, 600);
}

// The excitation-emission fixture written as a ".fs" file by the model's
// writer, reopened and traced: every segment lies on its level, the levels
// above 600 are single closed loops on the first peak's ellipse, and z max
// is never a level.
// The title over the map is the comment of the map the file holds; a map
// without one leaves only the pane labels' ends in the band above the map.
TEST_F(ContourViewWindow, FixtureFileShowsItsCommentOverTheMap)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("eem.fs")).toStdString();
    makeEemContainer(11, 41)->SaveAs(path);
    std::vector<int> inked;
    for (const std::string& comment : {std::string(kEemComment), std::string()}) {
        auto reopened = std::make_unique<TMapContainer>("", 1300, "");
        reopened->LoadFromFile(path);
        EXPECT_EQ(reopened->GetComment(), kEemComment);
        reopened->SetComment(comment);
        TPlot2DDlg* w = open(std::move(reopened));
        w->resize(800, 600);
        w->AsContourPlot1Click();
        view = dynamic_cast<TPlot2DContourObject*>(w->view());
        ASSERT_NE(view, nullptr);
        const QImage image = w->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int n = 0;
        for (int y = 0; y < view->mapPane().Rect().top - 3; ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != background;
        inked.push_back(n);
    }
    EXPECT_GT(inked[0], inked[1] + 200) << "with comment " << inked[0] << ", without " << inked[1];
}

TEST_F(ContourViewWindow, FixtureFileTracesItsLevels)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("eem.fs")).toStdString();
    makeEemContainer(101, 501)->SaveAs(path);
    auto reopened = std::make_unique<TMapContainer>("", 1300, "");
    reopened->LoadFromFile(path);
    ASSERT_EQ(reopened->ScanCount(), 101);
    TPlot2DDlg* w = open(std::move(reopened));
    w->resize(1280, 1024);
    w->AsContourPlot1Click();
    view = dynamic_cast<TPlot2DContourObject*>(w->view());
    ASSERT_NE(view, nullptr);
    w->grab();
    const ContourMapModel& m = view->model();
    ASSERT_EQ(m.Nx(), 501);
    ASSERT_EQ(m.Ny(), 101);
    const EemMap map = makeEemMap(101, 501);
    const double colPitch = double(m.ColumnX()[1]) - m.ColumnX()[0];
    const double rowPitch = double(m.RowY()[1]) - m.RowY()[0];
    // Pixel -> (ex, em): column i is emission point i, row j (from the top)
    // is trace 100 - j.
    const auto em = [&](double px) { return map.emStart + (px - m.ColumnX()[0]) / colPitch * map.emStep(); };
    const auto ex = [&](double py) { return map.exStart + (100 - (py - m.RowY()[0]) / rowPitch) * map.exStep(); };
    for (double level : m.Levels())
        EXPECT_LT(level, m.GridZMax());
    double worst = 0;
    for (const TContour& c : m.Contours())
        for (auto [x, y] : {std::pair{c.x1, c.y1}, std::pair{c.x2, c.y2}}) {
            // Which level: the one the segment's colour and the nearest value name.
            double best = 1e9;
            for (double level : m.Levels())
                best = std::min(best, std::fabs(eemValue(ex(y), em(x)) - level));
            worst = std::max(worst, best);
        }
    EXPECT_LE(worst, 5.0);

    // Levels above 600: segments traced for one level at a time.
    TPlotContourOptions o;
    for (double level : m.Levels()) {
        if (level <= 600)
            continue;
        SCOPED_TRACE(level);
        TContourList list;
        TraceContours(m.Grid(), {level}, m.ColumnX(), o, 1, m.Ny() - 1, m.Nx() - 1, list, m.RowY());
        ASSERT_FALSE(list.empty());
        std::map<std::pair<long, long>, int> degree;
        std::map<std::pair<long, long>, std::pair<long, long>> parent;
        const auto key = [](double x, double y) { return std::pair{std::lround(x * 1000), std::lround(y * 1000)}; };
        std::function<std::pair<long, long>(std::pair<long, long>)> find = [&](std::pair<long, long> k) {
            if (!parent.count(k))
                parent[k] = k;
            return parent[k] == k ? k : parent[k] = find(parent[k]);
        };
        const double r2 = 2 * std::log(1000 / level);
        for (const TContour& c : list) {
            const auto a = key(c.x1, c.y1), b = key(c.x2, c.y2);
            ++degree[a];
            ++degree[b];
            parent[find(a)] = find(b);
            for (auto [x, y] : {std::pair{c.x1, c.y1}, std::pair{c.x2, c.y2}}) {
                const double u = (ex(y) - 340) / 25, v = (em(x) - 450) / 40;
                const double s = std::sqrt((u * u + v * v) / r2);
                // The distance to the ellipse along the ray from its centre.
                EXPECT_LE(std::fabs(ex(y) - 340) * std::fabs(1 - 1 / s), map.exStep());
                EXPECT_LE(std::fabs(em(x) - 450) * std::fabs(1 - 1 / s), map.emStep());
            }
        }
        std::set<std::pair<long, long>> roots;
        for (const auto& [k, d] : degree) {
            EXPECT_EQ(d, 2);
            roots.insert(find(k));
        }
        EXPECT_EQ(roots.size(), 1u);
    }
}

// The contour options form on a view's options.
class ContourOptionsForm : public ContourViewWindow {
protected:
    QPushButton* buttonOf(TFormContourOptions& f, const char* name)
    {
        return f.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QListWidget* listOf(TFormContourOptions& f) { return f.findChild<QListWidget*>(QStringLiteral("lbContour")); }
    void select(TFormContourOptions& f, std::initializer_list<int> rows)
    {
        QListWidget* l = listOf(f);
        l->clearSelection();
        for (int r : rows)
            l->item(r)->setSelected(true);
    }
};

TEST_F(ContourOptionsForm, AddAndRemoveEntries)
{
    openMap(21, 101);
    TFormContourOptions form(nullptr, view, view->options());
    EXPECT_EQ(form.windowTitle(), "Current Contour Plot Options");
    QListWidget* list = listOf(form);
    ASSERT_EQ(list->count(), 3 + 25);
    EXPECT_EQ(list->item(3)->text(), "Contour Line 1");
    // Nothing selected: a 26th entry in table colour 26 mod 25 = 1 (lime).
    list->clearSelection();
    buttonOf(form, "bnAdd")->click();
    ASSERT_EQ(form.working().ContourCount, 26);
    EXPECT_EQ(form.working().ContourLines[25].Colour, 0x00FF00u);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblCount"))->text(), "Contours = 26");
    // Inserted before the first selected entry, in table colour 26 mod 25.
    const uint32_t second = form.working().ContourLines[1].Colour;
    select(form, {4});
    buttonOf(form, "bnAdd")->click();
    ASSERT_EQ(form.working().ContourCount, 27);
    EXPECT_EQ(form.working().ContourLines[1].Colour, kContourColourTable[1]);
    EXPECT_EQ(form.working().ContourLines[2].Colour, second);
    // Refused on the fixed items.
    ui.answerMessage(MrOk);
    select(form, {1});
    buttonOf(form, "bnAdd")->click();
    EXPECT_EQ(form.working().ContourCount, 27);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "You can't add a contour here");
    // Removing two entries after Yes.
    ui.answerMessage(MrYes);
    select(form, {3, 5});
    buttonOf(form, "bnRemove")->click();
    EXPECT_EQ(form.working().ContourCount, 25);
    EXPECT_EQ(list->count(), 28);
}

TEST_F(ContourOptionsForm, TheLastContourStays)
{
    globalContourOptions().ContourCount = 1;
    globalContourOptions().ContourLines.resize(1);
    openMap(21, 101);
    TFormContourOptions form(nullptr, view, view->options());
    ui.answerMessage(MrYes);
    for (int i = 0; i < 4; ++i)
        ui.answerMessage(MrOk);
    select(form, {3});
    buttonOf(form, "bnRemove")->click();
    EXPECT_EQ(form.working().ContourCount, 1);
    // Once for each item from the contour up to "Background".
    int refusals = 0;
    for (const MessageBoxCall& m : ui.messages())
        refusals += m.text == "You must leave at least one contour!";
    EXPECT_EQ(refusals, 4);
}

// The colour preview opens the colour dialog on a double-click, as the
// Change button does; the edits' labels show their shortcut letters
// underlined, not as ampersands.
TEST_F(ContourOptionsForm, PreviewDoubleClickChangesTheColourAndLabelsHideTheirAmpersands)
{
    openMap(21, 101);
    TFormContourOptions form(nullptr, view, view->options());
    form.show();
    select(form, {4, 5});
    form.lbContourClick();
    ui.answerColour(0x123456u);
    QTest::mouseDClick(form.findChild<QLabel*>(QStringLiteral("PanelColorPreview")), Qt::LeftButton);
    EXPECT_EQ(ui.colourDialogs(), 1);
    EXPECT_EQ(form.working().ContourLines[1].Colour, 0x123456u);
    EXPECT_EQ(form.working().ContourLines[2].Colour, 0x123456u);
    struct Caption {
        const char* text;
        const char* shown;
    };
    for (const Caption& c : {Caption{"R&esolution", "Resolution"}, Caption{"Line &Width", "Line Width"}}) {
        SCOPED_TRACE(c.shown);
        QLabel* label = nullptr;
        for (QLabel* l : form.findChildren<QLabel*>())
            if (l->text() == QLatin1String(c.text))
                label = l;
        ASSERT_NE(label, nullptr);
        // As wide as the caption without the ampersand.
        QLabel plain(QString::fromLatin1(c.shown), label->parentWidget());
        EXPECT_EQ(label->sizeHint().width(), plain.sizeHint().width());
    }
}

TEST_F(ContourOptionsForm, CopyPasteAndCancelAfterApply)
{
    TPlot2DDlg* w = openMap(21, 101);
    const TPlotContourOptions opened = view->options();
    TFormContourOptions form(nullptr, view, view->options());
    QListWidget* list = listOf(form);
    select(form, {5});
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    select(form, {6, 7});
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.working().ContourLines[3].Colour, opened.ContourLines[2].Colour);
    EXPECT_EQ(form.working().ContourLines[4].Colour, opened.ContourLines[2].Colour);
    form.findChild<QCheckBox*>(QStringLiteral("cbShowGrid"))->click();
    buttonOf(form, "bnApply")->click();
    EXPECT_TRUE(view->options().ShowGrid);
    EXPECT_EQ(view->options().ContourLines[3].Colour, opened.ContourLines[2].Colour);
    // Cancel after Apply gives the view back the options it had at opening.
    buttonOf(form, "bnCancel")->click();
    EXPECT_EQ(view->options(), opened);
    (void)w;
}

TEST_F(ContourOptionsForm, DefaultsSaveResetAndCancel)
{
    openMap(21, 101);
    TFormContourOptions current(nullptr, view, view->options());
    current.findChild<QCheckBox*>(QStringLiteral("cbNormalise"))->click();
    ui.answerMessage(MrYes);
    buttonOf(current, "bnDefault")->click();
    EXPECT_TRUE(globalContourOptions().Normalise);
    TPlotContourOptions stored;
    LoadContourOptions(stored);
    EXPECT_TRUE(stored.Normalise);
    // Reset takes the defaults back into the form.
    globalContourOptions().Resolution = 5;
    ui.answerMessage(MrYes);
    buttonOf(current, "bnReset")->click();
    EXPECT_EQ(current.working().Resolution, 5);

    // The defaults form: no Apply, and Cancel re-reads the stored defaults.
    TFormContourOptions defaults(nullptr, nullptr, globalContourOptions());
    EXPECT_EQ(defaults.windowTitle(), "Default Contour Plot Options");
    EXPECT_FALSE(buttonOf(defaults, "bnApply")->isEnabled());
    EXPECT_FALSE(buttonOf(defaults, "bnDefault")->isEnabled());
    EXPECT_FALSE(buttonOf(defaults, "bnReset")->isEnabled());
    buttonOf(defaults, "bnCancel")->click();
    EXPECT_EQ(globalContourOptions().Resolution, 1);
}

} // namespace
} // namespace vexa::test
