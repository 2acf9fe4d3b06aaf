#include "acquisition/TFormCardOnlyControl.h"

#include "acquisition/CardPort.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/TFormTT.h"
#include "hardware/TLifetimeDLL.h"
#include "acquisition/TTTMeas.h"
#include "platform/UiService.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

TFormCardOnlyControl::TFormCardOnlyControl(vexa::ManualWindowHost& host, QWidget* parent)
    : TLTLiveSampleSetupDlg(host, parent)
{
    setObjectName("FormCardOnlyControl");
    setWindowTitle("Manual Measurement");
    selector_->hide();
    pages_->hide();
    irfPanel_->hide();
    start_->setText("&New ");
    start_->setToolTip("Start Acquisition in new window");
    pause_->setText("&Add ");
    pause_->setToolTip("Acquire to existing window");
    adjustSize();
}

void TFormCardOnlyControl::showEvent(QShowEvent* e)
{
    TLTLiveSampleSetupDlg::showEvent(e);
    pause_->setEnabled(CanAddToActiveWindow());
}

void TFormCardOnlyControl::runStart(QPushButton* pressed, QPushButton* other, int choice)
{
    // A run of the main window's set-ups holds the card and the instrument.
    if (pressed->isChecked() && !running_ && host_.OtherMeasurementOpen()) {
        pressed->setChecked(false);
        vexa::messageBox(BusyText, windowTitle(), vexa::MsgIcon::Error);
        return;
    }
    if (!pressed->isChecked() || Acquiring()) {
        pressed->setChecked(true);
        return;
    }
    struct Restore {
        QPushButton* pressed;
        QPushButton* other;
        bool& running;
        ~Restore()
        {
            running = false;
            pressed->setChecked(false);
            other->setEnabled(true);
        }
    } restore{pressed, other, running_};
    running_ = true;
    SetWindowChoice(choice);
    vexa::statusDisplay().beginMeasurement();
    other->setEnabled(false);
    if (choice == WindowNew && AcquisitionMode() == ModeTimeTagged)
        StartTimeTagged();
    else
        StartMeasurement();
}

void TFormCardOnlyControl::sbSampleSetupLiveStartClick()
{
    runStart(start_, pause_, WindowNew);
}

void TFormCardOnlyControl::sbSampleSetupLivePauseClick()
{
    runStart(pause_, start_, WindowAdd);
}

void TFormCardOnlyControl::StartTimeTagged()
{
    // The measurement begun on the main window ends with the run, also
    // when a bank read fails.
    struct EndMeasurement {
        ~EndMeasurement() { vexa::runWindow().EndMeasurement(); }
    } end;
    TLifetimeDLL* card = Card();
    if (!card)
        return;
    // The run measures through its sample's light path, as a decay does,
    // whatever an earlier run or the signal-rate monitor left turned.
    if (SetUpSample(CurrentSample()) != 0)
        return;
    // The run records time tags only with the card in time-tag mode; a card
    // that refuses either call is reported, not run.
    Port()->SetAcquisitionMode(ModeTimeTagged);
    Port()->SelectParamSet(CurrentSample());
    auto* window = new TFormTT();
    host_.ShowWindow(window);
    TTTMeas meas("TTMeas1", 0, "Time Tagged Measurement", 0);
    meas.Run(*card, *window);
}
