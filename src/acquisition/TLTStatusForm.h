#pragma once
// "Current Status": the small stay-on-top window that every lifetime
// measurement shows while it runs. It shows the card's stop condition with
// the current and preset value, a progress bar and percentage over all
// scans of the run, the number of scans done and one or two lines of run
// information. The decay acquisition feeds it once a second with the card
// library's status record.
//
// It sits at the left edge of the screen, 3 pixels above the bottom of the
// main window (the dialog parent of the UI service, else the screen).
// Closing it only minimises it; minimised, its caption carries the
// percentage ("40 % Done").
//
// It covers the left end of the main window's status bar, where the
// operation panel tells of an instrument's long wait: while it is up it
// shows that text itself, word-wrapped below its other lines, and grows
// for it.

#include "acquisition/StatusWindow.h"
#include "hardware/WaitTextWindow.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
struct TLifetimeAcqStatus;

class TLTStatusForm : public QWidget, public vexa::StatusWindow, public vexa::WaitTextWindow {
    Q_OBJECT
public:
    explicit TLTStatusForm(QWidget* owner = nullptr);
    ~TLTStatusForm() override;

    // Layouts (client heights): one run-information line 80 (the default),
    // two lines 101, compact 54 (no run information or scans-done label; the
    // bar widened to the left). The minimal layout (36) shows only the card
    // status; switching it off gives back bar and percentage (54). Each
    // re-places the window; SetMinimalLayout acts only on a change.
    void SetOneRangeLayout();
    void SetTwoRangeLayout();
    void SetCompactLayout();
    void SetMinimalLayout(bool minimal);

    void SetTitle(const QString& caption) { setWindowTitle(caption); }
    // Total scans of the run; no scan started yet.
    void SetTotalScans(int32_t total) override;
    // The next scan starts: the first is scan 1. Counts on while the counter
    // stands at most at the total ("Scans 2 / 1" after one scan too many).
    void NextScan() override;
    // Status of the running card: see the class comment. A preset of 0 or
    // less (a "Manual" stop) hides the window and changes nothing else.
    void ShowAcqStatus(const TLifetimeAcqStatus& status) override;
    // No scan started, texts cleared, window hidden.
    void ClearStatus() override;
    void BringToFront() override { raise(); }
    void Hide() override { hide(); }

    // An instrument's long wait (see the class comment), shown whenever the
    // window is up until the wait is over.
    void showWaitText(const std::string& text) override;
    void clearWaitText() override;

    // Run information.
    void ShowSettleText(const QString& text);
    void ShowWaitTime(float seconds);
    void ShowSignalTime(float seconds);
    void ShowCycle(int32_t cycle, int32_t cycles);
    void ShowRange(const QString& unit, bool instResponse, float start, float stop, float step);
    void ShowEm1Range(const QString& unit, bool instResponse, float start, float stop, float step);
    void ShowEm2Range(const QString& unit, bool instResponse, float start, float stop, float step);

    // "12 s" below a minute, "01:15 mins" below an hour, "1:02:05 hrs".
    static QString FormatDuration(float seconds);
    // With the instrument-response flag the number of scans ("5 scans"),
    // otherwise "400.00 to 500.00 step 10.00 nm".
    static QString FormatRange(const QString& unit, bool instResponse, float start, float stop,
                               float step);

    int32_t TotalScans() const { return total_; }
    int32_t ScansDone() const { return counter_; }
    bool MinimalLayout() const { return minimal_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setClientHeight(int height);
    void place();
    void updateCaption();
    QString rangePrefix(bool instResponse) const;

    QLabel* scansDone_;
    QLabel* range_;
    QLabel* range2_;
    QLabel* mcaStatus_;
    QProgressBar* progress_;
    QLabel* percentage_;
    QLabel* wait_;
    int layoutHeight_ = 0; // the layout's client height, without the wait's text
    int32_t total_ = 0;
    int32_t counter_ = -1;
    bool minimal_ = false;
};
