#pragma once
// "µF Lamp Setup ": the microsecond flash lamp's repetition frequency (Hz),
// programmed into the lamp when it is on and stored under "Lamps\us" on OK.
// Fine frequency (0.1 Hz steps) where the controller allows it, else whole
// hertz from 1.

#include <QDialog>

class QPushButton;
class TFloSpEdit;
class TusLamp;

class TuFLampSetupDlg : public QDialog {
public:
    // lamp: the program's microsecond lamp (not owned, outlives the dialog).
    TuFLampSetupDlg(QWidget* owner, TusLamp& lamp);

    void OKBtnClick();
    double LastFrequency() const { return lastFrequency_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();

    TusLamp& lamp_;
    double lastFrequency_ = 0.0;
    bool shown_ = false;
    TFloSpEdit* flspUsLampFreq = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
