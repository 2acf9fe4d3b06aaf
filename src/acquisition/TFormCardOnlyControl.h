#pragma once
// "Manual Measurement": the manual-measurement window that the main window
// opens. It hides the sample selector, the arm settings and the instrument
// response panel of the live dialog, so that the card library's own manual
// set-up form below it holds the settings the operator changes. New
// acquires a decay into a new plot window, Add into the active lifetime
// window; Stop ends the run. In time-tag mode New runs the time-tagged
// measurement instead.

#include "acquisition/TLTLiveSampleSetupDlg.h"

class TFormCardOnlyControl : public TLTLiveSampleSetupDlg {
    Q_OBJECT
public:
    explicit TFormCardOnlyControl(vexa::ManualWindowHost& host, QWidget* parent = nullptr);

    // New: the window choice New, then a decay (or the time-tagged run).
    void sbSampleSetupLiveStartClick() override;
    // Add: the window choice Add, then a decay.
    void sbSampleSetupLivePauseClick() override;
    // One time-tagged run into a new time-tag window, the card first put in
    // time-tag mode with the current sample's parameter set (EDLLException
    // when it refuses either).
    void StartTimeTagged();
    // From New or Add to the end of what it started.
    bool Running() const { return running_; }
    static constexpr const char* BusyText = "Cannot start as a measurement is in progress";

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Runs a start with the other button disabled and this one down; both
    // come back up (also when the start raises).
    void runStart(QPushButton* pressed, QPushButton* other, int choice);
    bool running_ = false;
};
