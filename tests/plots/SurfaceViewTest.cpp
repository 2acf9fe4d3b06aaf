// The 3-D view in a plot window: the scene on the back buffer, the title,
// the options a failed view leaves, printing.

#include "ContourFixture.h"
#include "FakePlotParts.h"
#include "PlotTestSupport.h"

#include "platform/Registry.h"
#include "plots/Plot3DView.h"
#include "plots/PlotPrinter.h"
#include "plots/PlotViewFactory.h"
#include "plots/TPlot3DOptions.h"
#include "plots/TPlot3DOptionsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vexa::test {
namespace {

class SurfaceViewWindow : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        installWindowViewFactory(&views);
        TPlot3DRecord r{};
        TPlot3DOptions::FillDefaults(r);
        Registry::instance().writeBinary(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue,
                                         std::string(reinterpret_cast<const char*>(&r), sizeof r));
    }
    void TearDown() override
    {
        closeAll();
        installWindowViewFactory(nullptr);
        PlotWindowFixture::TearDown();
    }
    TPlot2DDlg* openMap(int rows, int points)
    {
        TPlot2DDlg* w = open(makeEemContainer(rows, points));
        w->resize(640, 480);
        return w;
    }
    PlotViewFactory views;
};

TEST_F(SurfaceViewWindow, PeaksShowLitSurfaceOverTheBackground)
{
    TPlot2DDlg* w = openMap(21, 101);
    ASSERT_TRUE(w->CanShowView(View3D));
    w->As3DPlot1Click();
    ASSERT_EQ(w->viewMode(), View3D);
    auto* view = dynamic_cast<Plot3DView*>(w->view());
    ASSERT_NE(view, nullptr);
    const QImage img = w->grab().toImage();
    savePicture(img, "surface-view.png");
    const QRgb background = qRgb(255, 255, 255);  // the default "Background"
    EXPECT_EQ(img.pixel(0, img.height() - 1), background);
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1), background);
    // The two peak tops (f = 1000 at ex 340, em 450 and 600 at ex 480,
    // em 620), projected through the rendered matrices.
    const TPlot3D& scene = view->scene();
    struct Peak { double em, ex, value; } peaks[] = {{450, 340, 1000}, {620, 480, 600}};
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.value);
        const double x = (p.em - 300) / 500, z = -(p.ex - 250) / 300;
        double wx = 0, wy = 0;
        ASSERT_TRUE(scene.Project(x, scene.YMapping().Height(float(eemValue(p.ex, p.em))) - 0.005, z, wx, wy));
        const QPoint at(int(wx), img.height() - 1 - int(wy));
        ASSERT_TRUE(img.rect().contains(at));
        EXPECT_NE(img.pixel(at), background);
    }
}

TEST_F(SurfaceViewWindow, FlatRegionsSeenFromAboveShowTheSurface)
{
    // Far from both peaks the values lie at the bottom of the range; from
    // above they must show the surface's colour, not the grey floor below.
    TPlot2DDlg* w = openMap(21, 101);
    w->plot3DOptions().Rec.ViewPosition = 4;
    w->As3DPlot1Click();
    auto* view = dynamic_cast<Plot3DView*>(w->view());
    ASSERT_NE(view, nullptr);
    const QImage img = w->grab().toImage();
    savePicture(img, "surface-above.png");
    for (auto [x, z] : {std::pair{0.9, -0.1}, std::pair{0.1, -0.9}, std::pair{0.95, -0.5}}) {
        SCOPED_TRACE(x);
        double wx = 0, wy = 0;
        ASSERT_TRUE(view->scene().Project(x, 0, z, wx, wy));
        const QRgb c = img.pixel(int(wx), img.height() - 1 - int(wy));
        // The default "Data" colour is yellow (blue well below red); the
        // floor is grey.
        EXPECT_GT(qRed(c) - qBlue(c), 40) << std::hex << c;
    }
}

TEST_F(SurfaceViewWindow, LogScaleAndBackToTwoD)
{
    TPlot2DDlg* w = openMap(5, 41);
    w->As3DPlot1Click();
    ASSERT_NE(w->view(), nullptr);
    w->SetLogarithmic(true);
    EXPECT_EQ(w->plot3DOptions().Rec.YAxis, 1);
    const QImage img = w->grab().toImage();
    savePicture(img, "surface-log.png");
    EXPECT_FALSE(img.isNull());
    w->As2DPlot1Click();
    EXPECT_EQ(w->view(), nullptr);
    EXPECT_EQ(w->viewMode(), ViewPlot2D);
}

TEST_F(SurfaceViewWindow, FailedViewFallsBackAndResetsTheOptions)
{
    TPlot2DDlg* w = openMap(5, 41);
    TPlot3DRecord& r = w->plot3DOptions().Rec;
    r.Colours[kColBackground] = 0;
    r.Colours[kColData] = 0;
    FakeViews failing({View3D});
    failing.failing = true;
    ui.answerMessage(MrOk);  // "Error creating 3D Plot"
    ui.answerMessage(MrNo);  // "Overwrite 3D plot options with defaults?"
    EXPECT_THROW(w->As3DPlot1Click(), std::exception);
    EXPECT_EQ(w->viewMode(), ViewPlot2D);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Error creating 3D Plot");
    EXPECT_EQ(ui.messages()[1].text, "Overwrite 3D plot options with defaults?");
    // No keeps the stored record, but the window takes the defaults.
    TPlot3DRecord defaults{};
    TPlot3DOptions::FillDefaults(defaults);
    EXPECT_EQ(uint32_t(r.Colours[kColBackground]), uint32_t(defaults.Colours[kColBackground]));
    EXPECT_EQ(uint32_t(r.Colours[kColData]), uint32_t(defaults.Colours[kColData]));
    const auto stored = Registry::instance().readValue(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, std::string(reinterpret_cast<const char*>(&defaults), sizeof defaults));
    installWindowViewFactory(&views);
}

TEST_F(SurfaceViewWindow, PrintsToPdf)
{
    TPlot2DDlg* w = openMap(5, 41);
    w->As3DPlot1Click();
    ASSERT_NE(w->view(), nullptr);
    QTemporaryDir dir;
    ui.answerMessage(MrOk);  // the colour-mode question
    EXPECT_EQ(printViewToPdf(*w, dir.filePath(QStringLiteral("surface.pdf"))), 1);
    // The window renders at its own size again.
    EXPECT_FALSE(w->grab().toImage().isNull());
}

// File > Print in the 3-D view: after the print dialog the operator is
// warned that the true-colour picture may not print as shown; Cancel
// prints nothing, OK prints the page.
TEST_F(SurfaceViewWindow, PrintAsksAboutTheColourModeBeforePrinting)
{
    TPlot2DDlg* w = openMap(5, 41);
    w->As3DPlot1Click();
    ASSERT_NE(w->view(), nullptr);
    QTemporaryDir dir;
    QPrinter& printer = plotPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    for (const int answer : {int(MrCancel), int(MrOk)}) {
        SCOPED_TRACE(answer);
        ui.clear();
        const QString pdf = dir.filePath(QStringLiteral("surface-%1.pdf").arg(answer));
        printer.setOutputFileName(pdf);
        ui.answerPrinter(true);
        ui.answerMessage(answer);
        w->item(QStringLiteral("Print1"))->trigger();
        EXPECT_EQ(ui.printerDialogs(), 1);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  "3D Plot may not print correctly in 16 or 32 bit colour modes on some printers\nContinue?");
        EXPECT_EQ(ui.messages()[0].caption, "Warning");
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(QFileInfo::exists(pdf), answer == MrOk);
    }
    printer.setOutputFileName(QString());
    EXPECT_TRUE(ui.allAnswersUsed());
}

// Axis captions carry the power of ten their labels are divided by: spectra
// peaking at 90,100 counts are labelled 0 .. 9.0 under "Counts/10" with the
// exponent 4 raised after it.
TEST_F(SurfaceViewWindow, CaptionsNameThePowerOfTenOfTheirLabels)
{
    struct Case {
        const char* name;
        float peak;
        Plot3DCaption y;
    } cases[] = {{"thousands", 900, {"Counts", "", ""}}, {"tens of thousands", 90100, {"Counts/10", "4", ""}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = std::make_unique<TMeasContainer>("Spectra", 1000, "Multiple Scans");
        for (int r = 0; r < 4; ++r) {
            std::vector<float> v(51);
            for (int i = 0; i < 51; ++i)
                v[size_t(i)] = k.peak * float(std::exp(-std::pow((i - 10 - 8 * r) / 6.0, 2)));
            c->AddScan(TPlotTestScan::make("s" + std::to_string(r), 400, 2, std::move(v), ScanFamily::Other,
                                           "Emission Scan"));
        }
        c->UpdateXRange();
        TPlot2DDlg* w = open(std::move(c));
        w->resize(640, 480);
        w->As3DPlot1Click();
        auto* view = dynamic_cast<Plot3DView*>(w->view());
        ASSERT_NE(view, nullptr);
        w->grab();
        EXPECT_EQ(view->scene().YCaption(), k.y);
        // 400 .. 500 needs no power of ten: the unit follows a "/".
        const Plot3DCaption x{w->engine().xTitle + "/", "", w->engine().xUnit};
        EXPECT_FALSE(x.unit.empty());
        EXPECT_EQ(view->scene().XCaption(), x);
    }
}

// The printed logo block is as wide as the window's logo fraction of the
// page: "Vexa" starts at its left edge and the date ends at its right edge,
// which stays at the same place.
TEST_F(SurfaceViewWindow, PrintedLogoTakesTheWindowsLogoWidth)
{
    TPlot2DDlg* w = openMap(5, 41);
    w->As3DPlot1Click();
    ASSERT_NE(w->view(), nullptr);
    main.logo = QImage(40, 10, QImage::Format_RGB32);
    main.logo.fill(Qt::darkBlue);
    // The left and right edges, in points, of the line that starts with "Vexa".
    const auto logoLine = [&](float fraction) -> std::pair<double, double> {
        w->engine().fractions.annotation = fraction;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("surface.pdf"));
        ui.answerMessage(MrOk);  // the colour-mode question
        EXPECT_EQ(printViewToPdf(*w, pdf), 1);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(20000));
        const QString html = QString::fromUtf8(text.readAllStandardOutput());
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        std::vector<std::array<double, 3>> words;
        double left = -1, top = -1;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
            if (m.captured(4) == QLatin1String("Vexa"))
                left = words.back()[0], top = words.back()[1];
        }
        double right = left;
        for (const auto& w3 : words)
            if (std::fabs(w3[1] - top) < 1)
                right = std::max(right, w3[2]);
        return {left, right};
    };
    const auto [left14, right14] = logoLine(0.14f);
    const auto [left30, right30] = logoLine(0.3f);
    ASSERT_GE(left14, 0);
    ASSERT_GE(left30, 0);
    EXPECT_NEAR(right30, right14, 1);
    EXPECT_NEAR((right30 - left30) / (right14 - left14), 0.3 / 0.14, 0.05);
}

TEST_F(SurfaceViewWindow, OptionsFormPerspectiveApplyAndMakeDefault)
{
    TPlot2DDlg* w = openMap(5, 41);
    w->As3DPlot1Click();
    TPlot3DOptions& o = w->plot3DOptions();
    o.Rec.KeepAspect = 0;
    o.Rec.Perspective = 0;
    TPlot3DOptionsDlg form(w, o, w);
    EXPECT_EQ(form.windowTitle(), "3D Plot Options");
    auto* perspective = form.findChild<QCheckBox*>(QStringLiteral("CheckBoxPerspective"));
    auto* keep = form.findChild<QCheckBox*>(QStringLiteral("CheckBoxKeepAspect"));
    ASSERT_TRUE(perspective && keep);
    // Perspective forces the aspect ratio; unchecking gives the stored choice back.
    perspective->click();
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(keep->isEnabled());
    perspective->click();
    EXPECT_FALSE(keep->isChecked());
    EXPECT_TRUE(keep->isEnabled());
    // Apply stores the controls in the window's record.
    form.findChild<QRadioButton*>(QStringLiteral("RadioButtonC"))->setChecked(true);
    form.findChild<QCheckBox*>(QStringLiteral("CheckBoxDrawContours"))->setChecked(true);
    form.findChild<QPushButton*>(QStringLiteral("ButtonApply"))->click();
    EXPECT_EQ(o.Rec.ViewPosition, 4);
    EXPECT_EQ(o.Rec.DrawContours, 1);
    EXPECT_FALSE(w->grab().toImage().isNull());
    // Make Default asks, and Yes writes the record as it stands now.
    ui.answerMessage(MrYes);
    form.findChild<QPushButton*>(QStringLiteral("ButtonMakeDefault"))->click();
    const auto stored = Registry::instance().readValue(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->data.size(), 111u);
    EXPECT_EQ(uint8_t(stored->data[0]), 4);   // view position, first byte
    EXPECT_EQ(uint8_t(stored->data[10]), 1);  // draw contours
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Are you sure that you want to overwrite the Default 3D Plot Options with these settings?");
}

// The 3D options keep the font's name in Latin-1: a font it cannot name is
// refused by name, and the form keeps the font before.
TEST_F(SurfaceViewWindow, OptionsFormRefusesAFontLatin1CannotName)
{
    ui.setAutoAnswerMessages(true);
    TPlot3DOptions defaults;
    TPlot3DOptionsDlg form(nullptr, defaults, nullptr);
    auto* panel = form.findChild<QLabel*>(QStringLiteral("PanelFont"));
    ASSERT_NE(panel, nullptr);
    const QString shown = panel->text();
    FontChoice f;
    f.family = QString::fromUtf8("\u5b8b\u4f53");
    ui.clear();
    ui.answerFont(f);
    form.findChild<QPushButton*>(QStringLiteral("ButtonFontChange"))->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith("The Font name cannot store these characters: " + f.family))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(panel->text(), shown);
}

TEST_F(SurfaceViewWindow, DefaultsFormOffersOnlyMakeDefault)
{
    TPlot3DOptions defaults;
    TPlot3DOptionsDlg form(nullptr, defaults, nullptr);
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("OKBtn"))->isEnabled());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("ButtonApply"))->isEnabled());
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("ButtonMakeDefault"))->isDefault());
    EXPECT_TRUE(form.findChild<QGroupBox*>(QStringLiteral("RadioGroupTimeScanOptions"))->isHidden());
}

TEST_F(SurfaceViewWindow, OptionsFormShowsEveryTabWithoutScrolling)
{
    TPlot3DOptions defaults;
    TPlot3DOptionsDlg form(nullptr, defaults, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tabs = form.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    ASSERT_EQ(bar->count(), 5);
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << "tab cut off or scrolled away";
    }
    // The row of tabs fits the dialog, so no scroll arrows are needed.
    const auto arrows = bar->findChildren<QToolButton*>();
    for (const QToolButton* b : arrows)
        EXPECT_FALSE(b->isVisible());
}

} // namespace
} // namespace vexa::test
