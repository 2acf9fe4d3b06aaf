/*
 * Lays out the fixed-width status window and turns run and card data into its texts, bar and
 * caption. Layout changes and wait texts both go through setClientHeight, which sizes the window
 * and then places it. SetTotalScans starts a run's count and NextScan advances it; ShowAcqStatus
 * combines that counter with the card's progress inside the current scan to get the overall
 * percentage. A status with a positive preset also ends the minimal layout and brings a hidden
 * window up.
 */
#include "acquisition/TLTStatusForm.h"

#include "cardlib/LifetimeRecords.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/FormatText.h"
#include "platform/UiService.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int ClientWidth = 320;
constexpr int RowTop = 8;         // scans done, bar, percentage
constexpr int StatusTop = 36;     // card status
constexpr int RangeTop = 58;      // first run-information line
constexpr int Range2Top = 80;     // second run-information line
constexpr int BarLeft = 104;
constexpr int PercentLeft = 272;


} // namespace

TLTStatusForm::TLTStatusForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                         | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName("LTStatusForm");
    setWindowTitle("Current Status ");
    auto label = [this](const char* name, int left, int top, int width, Qt::Alignment align) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(left, top, width, 17);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    scansDone_ = label("NmScansDoneLbl", 8, RowTop, BarLeft - 12, Qt::AlignLeft);
    range_ = label("RangeLbl", 0, RangeTop, ClientWidth, Qt::AlignHCenter);
    range2_ = label("Range2Lbl", 0, Range2Top, ClientWidth, Qt::AlignHCenter);
    mcaStatus_ = label("MCAStatusLbl", 0, StatusTop, ClientWidth, Qt::AlignHCenter);
    percentage_ = label("PercentageLbl", PercentLeft, RowTop, ClientWidth - PercentLeft - 4,
                        Qt::AlignLeft);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar");
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setGeometry(BarLeft, RowTop, PercentLeft - 5 - BarLeft, 17);
    wait_ = label("WaitLbl", 4, 0, ClientWidth - 8, Qt::AlignHCenter);
    wait_->setWordWrap(true);
    // An explicit hide keeps this child hidden when the window itself is shown. setClientHeight
    // also reads this state, so it is settled before the first layout call.
    wait_->hide();
    range2_->hide();
    SetOneRangeLayout();
    // Registered last, once the label and layout height that showWaitText works with are set.
    vexa::addWaitTextWindow(this);
}

TLTStatusForm::~TLTStatusForm()
{
    // Pairs with the registration in the constructor, so that no wait text reaches a destroyed
    // window.
    vexa::removeWaitTextWindow(this);
}

void TLTStatusForm::showWaitText(const std::string& text)
{
    wait_->setText(QString::fromLatin1(text).trimmed());
    // Shown before the height is set, because setClientHeight makes room only for a label that is
    // not hidden. Passing layoutHeight_ again keeps the current layout and lets a second text
    // replace the first without adding up heights.
    wait_->show();
    setClientHeight(layoutHeight_);
    // Drawn at once: the wait holds the program until the instrument answers
    // or the operator stops it.
    if (isVisible())
        repaint();
}

void TLTStatusForm::clearWaitText()
{
    if (wait_->isHidden())
        return;
    wait_->hide();
    wait_->clear();
    setClientHeight(layoutHeight_);
}

void TLTStatusForm::setClientHeight(int height)
{
    // Stored before the wait's share is added, so the layout can be restored when the wait ends.
    // With layout height 80 and a text 34 high, the label sits at y 80 and the window becomes 118
    // high.
    layoutHeight_ = height;
    // The wait's text goes below the layout's lines, the window grows for it.
    if (!wait_->isHidden()) {
        const int textHeight = wait_->heightForWidth(wait_->width());
        wait_->setGeometry(wait_->x(), height, wait_->width(), textHeight);
        height += textHeight + 4;
    }
    setFixedSize(ClientWidth, height);
    place();
}

void TLTStatusForm::place()
{
    const QWidget* main = vexa::dialogParent();
    QRect area = main ? main->frameGeometry() : QRect();
    if (!main) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    // The frame height includes the title bar, so the outer edge ends 3 pixels above the bottom: a
    // main window at top 100 with height 700 and an own frame of 110 give y 687.
    const int ownHeight = frameGeometry().height();
    move(0, area.top() + area.height() - ownHeight - 3);
}

void TLTStatusForm::SetOneRangeLayout()
{
    range_->show();
    range2_->hide();
    setClientHeight(80);
}

void TLTStatusForm::SetTwoRangeLayout()
{
    range2_->show();
    setClientHeight(101);
}

void TLTStatusForm::SetCompactLayout()
{
    range_->hide();
    range2_->hide();
    scansDone_->hide();
    progress_->show();
    percentage_->show();
    // The bar takes the place of the hidden scans label: from x 8 to 5 pixels before the
    // percentage, 259 wide instead of 163.
    progress_->setGeometry(8, progress_->y(), percentage_->x() - 5 - 8, progress_->height());
    setClientHeight(54);
}

void TLTStatusForm::SetMinimalLayout(bool minimal)
{
    if (minimal == minimal_)
        return;
    minimal_ = minimal;
    if (minimal) {
        range_->hide();
        range2_->hide();
        scansDone_->hide();
        progress_->hide();
        percentage_->hide();
        // The status line moves up to the top row, which the hidden widgets leave free; the other
        // branch moves it back to StatusTop.
        mcaStatus_->move(mcaStatus_->x(), scansDone_->y());
        setClientHeight(36);
    } else {
        progress_->show();
        percentage_->show();
        mcaStatus_->move(mcaStatus_->x(), StatusTop);
        setClientHeight(54);
    }
}

void TLTStatusForm::SetTotalScans(int32_t total)
{
    total_ = total;
    // At -1 the run's own advance gives 0 and the first acquisition's gives 1.
    counter_ = -1;
}

void TLTStatusForm::NextScan()
{
    // The run's own advance takes the counter from -1 to 0; each
    // acquisition's advance then numbers its scan from 1.
    if (counter_ >= -1 && counter_ <= total_) {
        ++counter_;
        scansDone_->setText(QString("Scans %1 / %2").arg(counter_).arg(total_));
    }
    // The previous scan's last values must not stand beside the new scan number.
    mcaStatus_->clear();
}

void TLTStatusForm::ShowAcqStatus(const TLifetimeAcqStatus& status)
{
    // Written as a negation so that a NaN preset is caught as well; past this point the division
    // by StopValue is defined.
    if (!(status.StopValue > 0.0f)) {
        hide();
        return;
    }
    // The length is bounded by the array, so a condition that fills it without a terminator is not
    // read past its end.
    QString condition = QString::fromLatin1(status.StopCondition,
                                            static_cast<int>(strnlen(status.StopCondition,
                                                                     sizeof status.StopCondition)));
    const bool peak = condition.contains("Peak");
    // Elapsed time is the default measure; a peak condition compares peak counts, "Sweeps"
    // compares the counts field. A peak preset of 10000 at 2500 counts after 75 s reads "Peak:
    // 2500/10000     AcqTime: 01:15 mins".
    double current = status.ElapsedSeconds;
    if (peak) {
        condition = "Peak";
        current = status.PeakCounts;
    } else if (condition == "Sweeps") {
        current = status.Counts;
    }
    char values[96];
    std::snprintf(values, sizeof values, ": %.0f/%.0f", current, double(status.StopValue));
    QString text = condition + QString::fromLatin1(values);
    if (peak)
        text += "     AcqTime: " + FormatDuration(status.ElapsedSeconds);
    else if (status.PeakCounts != 0)
        text += "     Peak: " + QString::number(status.PeakCounts);
    mcaStatus_->setText(text);

    SetMinimalLayout(false);
    const double fraction = current / status.StopValue;
    int percent = 0;
    // Scans before the current one count whole, the current one by its fraction: scan 3 of 5 at
    // half its preset gives (3 - 1 + 0.5) * 100 / 5 = 50. The clamp holds 0 while the counter is
    // below 1 and 100 when a scan overshoots its preset or the total.
    if (total_ >= 1)
        percent = static_cast<int>(std::nearbyint((counter_ - 1 + fraction) * 100.0 / total_));
    percent = std::clamp(percent, 0, 100);
    progress_->setValue(percent);
    percentage_->setText(QString::number(percent) + " %");
    updateCaption();
    // A minimised window is not hidden, so it stays minimised, and an already open one is not
    // raised again at each status.
    if (isHidden()) {
        show();
        raise();
    }
}

void TLTStatusForm::ClearStatus()
{
    counter_ = -1;
    mcaStatus_->setText(" ");
    scansDone_->setText(" ");
    range_->clear();
    hide();
}

void TLTStatusForm::ShowSettleText(const QString& text)
{
    mcaStatus_->setText("Waiting to settle at " + text);
}

void TLTStatusForm::ShowWaitTime(float seconds)
{
    mcaStatus_->setText("Wait time is approximately " + FormatDuration(seconds));
}

void TLTStatusForm::ShowSignalTime(float seconds)
{
    mcaStatus_->setText("Acquiring detector signal :" + FormatDuration(seconds) + " remain");
}

void TLTStatusForm::ShowCycle(int32_t cycle, int32_t cycles)
{
    // Shares its line with ShowRange and ShowEm1Range; the latest call wins.
    range_->setText(QString("Currently on cycle %1 / %2").arg(cycle).arg(cycles));
}

QString TLTStatusForm::rangePrefix(bool instResponse) const
{
    return instResponse ? "IR - will complete " : "Range : ";
}

void TLTStatusForm::ShowRange(const QString& unit, bool ir, float start, float stop, float step)
{
    range_->setText(rangePrefix(ir) + FormatRange(unit, ir, start, stop, step));
}

void TLTStatusForm::ShowEm1Range(const QString& unit, bool ir, float start, float stop, float step)
{
    range_->setText("Em1 " + rangePrefix(ir) + FormatRange(unit, ir, start, stop, step));
}

void TLTStatusForm::ShowEm2Range(const QString& unit, bool ir, float start, float stop, float step)
{
    // Sets the text only; the line is visible after SetTwoRangeLayout.
    range2_->setText("Em2 " + rangePrefix(ir) + FormatRange(unit, ir, start, stop, step));
}

QString TLTStatusForm::FormatDuration(float seconds)
{
    if (seconds >= 0.0f && seconds < 60.0f)
        return vexa::formatNumber("%.0f s", seconds);
    // From a minute on, fractions are cut: 75.9 gives "01:15 mins", 3725 gives "1:02:05 hrs". A
    // negative time has neither positive hours nor minutes and gives an empty text.
    const long long whole = static_cast<long long>(std::trunc(double(seconds)));
    const long long hours = whole / 3600;
    const long long minutes = whole % 3600 / 60;
    const long long secs = whole % 60;
    char buf[64];
    if (hours > 0)
        std::snprintf(buf, sizeof buf, "%lld:%.2lld:%.2lld hrs", hours, minutes, secs);
    else if (minutes > 0)
        std::snprintf(buf, sizeof buf, "%.2lld:%.2lld mins", minutes, secs);
    else
        buf[0] = '\0';
    return QString::fromLatin1(buf);
}

QString TLTStatusForm::FormatRange(const QString& unit, bool instResponse, float start, float stop,
                                   float step)
{
    if (instResponse) {
        // A zero step would divide by zero: it stands for a single scan.
        const double scans = step != 0.0f ? std::trunc((double(stop) - start) / step) + 1 : 1;
        return QString::number(static_cast<long long>(scans)) + " scans";
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.2f to %.2f step %.2f ", double(start), double(stop),
                  double(step));
    return QString::fromLatin1(buf) + unit;
}

void TLTStatusForm::updateCaption()
{
    // Runs on every resize, window state change and shown status, so it replaces a caption set
    // through SetTitle.
    setWindowTitle(isMinimized() ? percentage_->text() + " Done" : QString("Current Status"));
}

void TLTStatusForm::showEvent(QShowEvent* e)
{
    // Placed again on showing, since the main window may have moved while this one was hidden.
    place();
    QWidget::showEvent(e);
}

void TLTStatusForm::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window alive for the run that still writes to it.
    e->ignore();
    showMinimized();
}

void TLTStatusForm::keyPressEvent(QKeyEvent* e)
{
    // Escape aborts only while the status display allows it; otherwise it goes to the default
    // handling like other keys.
    if (e->key() == Qt::Key_Escape && vexa::statusDisplay().abortEnabled()) {
        vexa::statusDisplay().pressAbort();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TLTStatusForm::resizeEvent(QResizeEvent* e)
{
    updateCaption();
    QWidget::resizeEvent(e);
}

void TLTStatusForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::WindowStateChange)
        updateCaption();
    QWidget::changeEvent(e);
}
