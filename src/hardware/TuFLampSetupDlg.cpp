/*
 * Lets the operator change the flash frequency of the microsecond lamp. The constructor only lays
 * out the controls; the first show fills the edit from the lamp and picks the range its controller
 * allows. OK hands the edit's value to the lamp and then to the registry, in that order, so that a
 * refused frequency is never stored. lastFrequency_ carries the last accepted value between these
 * steps and is what a refusal falls back to.
 */
#include "hardware/TuFLampSetupDlg.h"

#include "hardware/HardwareKeys.h"
#include "platform/TRegIniQAZ.h"
#include "hardware/TusLamp.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

TuFLampSetupDlg::TuFLampSetupDlg(QWidget* owner, TusLamp& lamp) : QDialog(owner), lamp_(lamp)
{
    setObjectName("uFLampSetupDlg");
    setWindowTitle(QString::fromUtf8("\xC2\xB5" "F Lamp Setup "));

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::StyledPanel);
    auto* label = new QLabel("Frequency:", bevel);
    label->setObjectName("TrigFreqLb");
    flspUsLampFreq = new TFloSpEdit(bevel);
    flspUsLampFreq->setObjectName("flspUsLampFreq");
    flspUsLampFreq->SetDecPlaces(0);
    flspUsLampFreq->SetIncrement(1);
    flspUsLampFreq->SetValue(100);
    flspUsLampFreq->FieldName = QStringLiteral("Frequency (Hz)");
    auto* units = new QLabel("Hz", bevel);
    units->setObjectName("TrigFreqUnits");
    auto* row = new QHBoxLayout(bevel);
    row->addWidget(label);
    row->addWidget(flspUsLampFreq);
    row->addWidget(units);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bevel);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!vexa::TakeFocusFromTyping(OKBtn))
            return;
        OKBtnClick();
        done(1);
    });
    // Result 2 differs from QDialog::Accepted (1) and QDialog::Rejected (0), so a caller can tell
    // this button from Esc.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TuFLampSetupDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Qt sends a show event each time the dialog is shown, so without the flag a second show would
    // overwrite what was typed.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TuFLampSetupDlg::FormShow()
{
    if (lamp_.FineFrequency) {
        flspUsLampFreq->SetMinValue(0.1);
        flspUsLampFreq->SetMaxValue(1000);
        flspUsLampFreq->SetDecPlaces(1);
        flspUsLampFreq->SetIncrement(0.1);
    } else {
        flspUsLampFreq->SetMinValue(1);
        flspUsLampFreq->SetMaxValue(1000);
        flspUsLampFreq->SetDecPlaces(0);
        flspUsLampFreq->SetIncrement(1);
    }
    flspUsLampFreq->SetValue(lamp_.GetFrequency());
    // Read back from the edit, not from the lamp, so that the fallback is a value the edit itself
    // has held.
    lastFrequency_ = flspUsLampFreq->GetValue();
}

void TuFLampSetupDlg::OKBtnClick()
{
    const double frequency = flspUsLampFreq->GetValue();
    // With the lamp off SetFrequency only stores the value and answers 0, so this branch is
    // reached only while the lamp is on.
    if (lamp_.SetFrequency(static_cast<float>(frequency)) != 0) {
        // The lamp keeps the frequency it runs at, so that its next start
        // does not send the one it refused.
        lamp_.Frequency = static_cast<float>(lastFrequency_);
        vexa::ui().messageBox({"Setup failed.", "Error", vexa::MsgIcon::Error});
        flspUsLampFreq->SetValue(lastFrequency_);
        return;
    }
    try {
        TRegIniQAZ key(vexa::Hive::LocalMachine, std::string(vexa::HardwareRootKey) + "\\Lamps\\us");
        // TusLamp's constructor chooses between the same two value names by the same flag. In fine
        // mode 12.5 goes to FrequencyFine and Frequency is left alone.
        if (lamp_.FineFrequency)
            key.WriteFloat("", "FrequencyFine", frequency);
        else
            key.WriteInteger("", "Frequency", static_cast<int32_t>(std::nearbyint(frequency)));
    } catch (const std::exception&) {
        vexa::ui().messageBox({"Cannot update frequency in registry", "Error", vexa::MsgIcon::Error});
    }
    // Also reached after a registry failure: the lamp has taken the frequency, so it becomes the
    // new fallback.
    lastFrequency_ = flspUsLampFreq->GetValue();
}
