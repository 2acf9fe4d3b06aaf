/*
 * Turns the window's traces into a 3-D scene, renders it on an off-screen canvas and copies the
 * picture to the painter. The constructor takes the data, makes the canvas and the plot and
 * renders once. After that, changes of size, options, scale or traces lead to a new rendering at
 * the next Render call, mostly through the dirty flag. The scene's rows point into the window's
 * traces, so the trace generation is checked before they are used again. Print borrows the same
 * canvas at another size and then builds it back for the screen.
 */
#include "plots/Plot3DView.h"

#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "platform/UiService.h"
#include "plots/Plot2DEngine.h"
#include "plots/PlotActions.h"
#include "plots/TFormPlot3DWait.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot3DOptionsDlg.h"

#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// The canvas covers the screen, so that a resize within it needs no new
// context; a larger client area grows it.
QSize canvasSize(const QSize& client)
{
    // Used when Qt reports no screen. Each side is enlarged on its own: a 1920 x 1080 screen and a
    // 2000 x 900 client area give 2000 x 1080.
    QSize screen(1280, 1024);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = s->size();
    return screen.expandedTo(client).expandedTo(QSize(1, 1));
}

// The largest pixel height (from start) at which text fits the width.
QFont fitted(QFont font, const QString& text, int start, int width)
{
    // A start of 0 or less becomes 1, as Qt takes only positive pixel sizes. Height 1 is also the
    // end of the search, used even if the text is still too wide.
    int h = std::max(start, 1);
    for (; h > 1; --h) {
        font.setPixelSize(h);
        if (QFontMetrics(font).horizontalAdvance(text) < width)
            break;
    }
    font.setPixelSize(h);
    return font;
}

// The overrides a hourglass for the life of the object.
class WaitCursor {
public:
    // Qt stacks override cursors, so each set needs one restore; leaving it to the destructor
    // covers early returns and exceptions.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

Plot3DView::Plot3DView(TPlot2DDlg& window) : window_(window)
{
    TakeWindowData();
    // With fewer than two rows of the chosen kind the view shows them all.
    TPlot3DRecord& r = window_.plot3DOptions().Rec;
    // Switching to option 2 here, without a message, means that PrepareRows, called from
    // RenderScene below, finds nothing to report.
    if (scene_.rows.size() < 2) {
        r.LifetimeDataOption = 2;
        SelectRows();
    }
    const WaitCursor hourglass;
    wait_ = std::make_unique<TFormPlot3DWait>(&window_);
    wait_->ShowMessage(QStringLiteral("Creating 3D Plot"));
    const QSize client = window_.size().expandedTo(QSize(1, 1));
    try {
        canvas_ = std::make_unique<TPlot3DCanvas>(canvasSize(client).width(), canvasSize(client).height(),
                                                  window_.plot3DOptions().FontName(), r.FontStyle);
        // The plot is built on the canvas, so the canvas comes first; the member order also
        // destroys the plot before the canvas.
        plot_ = std::make_unique<TPlot3D>(scene_, window_.plot3DOptions(), *canvas_);
        RenderScene(client.width(), client.height());
    } catch (...) {
        wait_->hide();
        throw;
    }
    wait_->hide();
}

// Defined here because the header only declares TFormPlot3DWait, and unique_ptr needs the complete
// type to delete it.
Plot3DView::~Plot3DView() = default;

void Plot3DView::TakeWindowData()
{
    TMeasContainer& c = window_.container();
    c.UpdateYRange();
    TPlot3DRecord& r = window_.plot3DOptions().Rec;
    // A YScale of 1 is logarithmic, as SetLogarithmic writes it; any other value is taken as
    // linear.
    r.YAxis = window_.engine().kindDetails().YScale == 1 ? 1 : 0;
    traceGeneration_ = window_.engine().traceGeneration();
    scene_.xStart = window_.visibleXMin();
    scene_.xEnd = window_.visibleXMax();
    scene_.yMin = float(window_.engine().dataYMin());
    scene_.yMax = float(window_.engine().dataYMax());
    scene_.xTitle = window_.engine().xTitle;
    scene_.xUnit = window_.engine().xUnit;
    scene_.yTitle = c.GetYTitle();
    SelectRows();
}

void Plot3DView::FollowTraces()
{
    if (traceGeneration_ == window_.engine().traceGeneration())
        return;
    // The rows pointed into traces the window has freed: the scene takes
    // the new ones and is drawn again.
    TakeWindowData();
    dirty_ = true;
}

void Plot3DView::PrepareRows()
{
    TPlot3DRecord& r = window_.plot3DOptions().Rec;
    SelectRows();
    // Option 2 already selects all data, so there is nothing to fall back to: no message appears
    // and the work goes on with the rows there are.
    if (scene_.rows.size() < 2 && r.LifetimeDataOption != 2) {
        messageBox("Insufficient data selected for 3-D plot\nResetting options to display all data",
                   "For your information", MsgIcon::Information);
        r.LifetimeDataOption = 2;
        SelectRows();
    }
}

void Plot3DView::SelectRows()
{
    const TMeasContainer& c = window_.container();
    const TPlot3DRecord& r = window_.plot3DOptions().Rec;
    std::vector<std::optional<std::string>> names;
    // Traces beyond the scan count get an empty entry, which keeps the index in names equal to the
    // trace index used below.
    for (int i = 0; i < window_.TraceCount(); ++i)
        names.push_back(i < c.ScanCount() ? std::optional<std::string>(c.GetScan(i).GetTypeName()) : std::nullopt);
    scene_.rows.clear();
    for (int i : Select3DRows(names, c.IsSpectralContainer(), r.LifetimeDataOption))
        scene_.rows.push_back(window_.GetTrace(i));

    scene_.mapScale = false;
    if (const auto* map = dynamic_cast<const TMapContainer*>(&c); map && !r.ZAxisDescLabels) {
        bool lamps = false;
        for (int i = 0; i < c.ScanCount(); ++i)
            lamps |= c.GetScan(i).GetTypeName().find("Instrument") != std::string::npos;
        // Option 0 takes the map's own scale in any case, the other options only if no scan's type
        // name contains "Instrument".
        if (r.LifetimeDataOption == 0 || !lamps) {
            scene_.mapScale = true;
            map->GetMapAxis(scene_.mapStart, scene_.mapEnd, scene_.mapStep);
            scene_.mapTitle = map->GetMapAxisTitle();
            scene_.mapUnit = map->GetMapAxisUnit();
        }
    }
}

void Plot3DView::RenderScene(int width, int height)
{
    TPlot3DRecord& r = window_.plot3DOptions().Rec;
    PrepareRows();
    // The canvas only grows here; a smaller picture uses part of it, which spares a rebuild on
    // most resizes.
    if (canvas_->Width() < width || canvas_->Height() < height) {
        const QSize size = canvasSize(QSize(width, height));
        canvas_->Build(size.width(), size.height(), window_.plot3DOptions().FontName(), r.FontStyle);
    }
    plot_->Render(width, height);
    // Recorded after the rendering, so that an exception leaves the old state and the next Render
    // tries again.
    rendered_ = QSize(width, height);
    dirty_ = false;
}

void Plot3DView::DrawTitle(QPainter& p, int width, int height, const std::string& text, int y) const
{
    const TPlot3DRecord& r = window_.plot3DOptions().Rec;
    QFont font(QString::fromStdString(window_.plot3DOptions().FontName()));
    // FontStyle is a set of bits: 3, for example, is bold and italic.
    font.setBold(r.FontStyle & 1);
    font.setItalic(r.FontStyle & 2);
    font.setUnderline(r.FontStyle & 4);
    font.setStrikeOut(r.FontStyle & 8);
    const QString title = QString::fromLatin1(text.c_str());
    p.setFont(fitted(font, title, height, width));
    p.setPen(toQColor(r.Colours[kColText]));
    const QFontMetrics fm(p.font());
    // drawText places the baseline, so the ascent is added to make y the top of the text.
    p.drawText((width - fm.horizontalAdvance(title)) / 2, y + fm.ascent(), title);
}

void Plot3DView::Render(QPainter& painter, const QSize& size)
{
    FollowTraces();
    if (dirty_ || rendered_ != size) {
        wait_->ShowMessage(QStringLiteral("Rendering 3D Plot"));
        try {
            RenderScene(size.width(), size.height());
        } catch (...) {
            wait_->hide();
            throw;
        }
        wait_->hide();
    }
    canvas_->Blit(painter, size.width(), size.height());
    // The title goes on the painter and not on the canvas, so it is written at every draw, at most
    // 1/24 of the height: 30 pixels for 720.
    DrawTitle(painter, size.width(), size.height() / 24, window_.GetHeaderTitle(), 2);
}

void Plot3DView::SetLogarithmic(bool on)
{
    // Both settings are written because TakeWindowData copies YScale over YAxis; YAxis alone would
    // be lost when the traces change.
    window_.engine().kindDetails().YScale = on ? 1 : 0;
    window_.plot3DOptions().Rec.YAxis = on ? 1 : 0;
    dirty_ = true;
}

bool Plot3DView::ShowOptions()
{
    TPlot3DOptionsDlg form(&window_, window_.plot3DOptions(), &window_);
    form.exec();
    return true;
}

void Plot3DView::OptionsChanged(bool fontChanged)
{
    if (fontChanged) {
        // The outline lists belong to the canvas's context, which must be current when they are
        // made.
        canvas_->MakeCurrent();
        canvas_->CreateOutlineFont(window_.plot3DOptions().FontName(), window_.plot3DOptions().Rec.FontStyle);
    }
    dirty_ = true;
}

void Plot3DView::Print(QPrinter& printer)
{
    // The scene is rendered in 16 or 32 bits a pixel, which some printers
    // do not print as shown: the operator decides.
    const int depth = canvas_->ColourDepth();
    if ((depth == 16 || depth == 32)
        && messageBox(QStringLiteral("3D Plot may not print correctly in 16 or 32 bit colour modes on some "
                                     "printers\nContinue?"),
                      QStringLiteral("Warning"), MsgIcon::Warning, MsgButtons::OkCancel)
               != MrOk)
        return;
    FollowTraces();
    // The options may have changed the rows since the last rendering.
    PrepareRows();
    const TPlot3DRecord& r = window_.plot3DOptions().Rec;
    const WaitCursor hourglass;
    wait_->ShowMessage(QStringLiteral("Spooling 3D Plot"));
    QPainter p;
    // Leaves before the canvas is touched, so the screen picture stays valid.
    if (!p.begin(&printer)) {
        wait_->hide();
        return;
    }
    const int pw = printer.width(), ph = printer.height();
    // Print resolution 0 renders at a third of the page, 4 at the whole.
    const double f = std::sqrt(std::clamp(int(r.PrintResolution), 0, 4) / 4.5 + 1.0 / 9.0);
    // The root makes the pixel count, not the side, rise evenly with the setting: resolution 2
    // gives 5/9 of the page's pixels, a factor of 0.745, so a page 3000 wide is rendered 2236
    // wide.
    const int w = std::max(1, int(std::lround(pw * f))), h = std::max(1, int(std::lround(ph * f)));
    const std::string font = window_.plot3DOptions().FontName();
    try {
        canvas_->Build(w, h, font, r.FontStyle);
        plot_->Render(w, h);
        canvas_->PrintImage(p, QRect(0, 0, pw, ph));
    } catch (...) {
        p.end();
        wait_->hide();
        throw;
    }
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    // A thirtieth of the shorter side: a portrait page of 3000 x 4200 gives 100, with the two
    // titles at rows 280 and 380.
    const int line = (landscape ? ph : pw) / 30;
    DrawTitle(p, pw, line, window_.windowTitle().toLatin1().toStdString(), ph / 15);
    DrawTitle(p, pw, line, window_.GetHeaderTitle(), ph / 15 + line);
    const QImage logo = window_.mainWindow().Logo();
    const int logoW = int(pw * window_.engine().fractions.annotation), logoH = logoW / 4;
    const int logoX = int(pw * 0.995) - logoW, logoY = int(ph * 0.9);
    if (!logo.isNull())
        p.drawImage(QRect(logoX, logoY, logoW, logoH), logo);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Name and date are fitted together to the logo's width, since they are drawn at its left and
    // right ends.
    p.setFont(fitted(p.font(), QStringLiteral("Vexa  ") + date, int(ph * 0.025), logoW));
    const QFontMetrics fm(p.font());
    const int textY = logoY + int(logoH * 1.1) + fm.ascent();
    p.drawText(logoX, textY, QStringLiteral("Vexa"));
    p.drawText(logoX + logoW - fm.horizontalAdvance(date), textY, date);
    p.end();
    const QSize screen = canvasSize(window_.size());
    // The canvas still has the print size and picture. The size in rendered_ may match the
    // window's, so the dirty flag is what forces the next draw to render.
    canvas_->Build(screen.width(), screen.height(), font, r.FontStyle);
    dirty_ = true;
    wait_->hide();
}

} // namespace vexa
