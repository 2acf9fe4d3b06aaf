#include "cardlib/TFormLifetime.h"

#include "cardlib/CardSettingsKeys.h"
#include "cardlib/LifetimeQazPCI.h"
#include "widgets/TFloSpEdit.h"
#include "cardlib/TFormLifetimeOptions.h"
#include "cardlib/TTCSPCCard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int StopPeak = 0, StopSeconds = 1, StopManualIndex = 2, StopExternalIndex = 3;

TFloSpEdit* floSpEdit(QWidget* parent, const char* name, int decimals, double min, double max,
                      double value)
{
    auto* edit = new TFloSpEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDecPlaces(decimals);
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    return edit;
}

QLabel* panel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}


} // namespace

namespace cardlib {

QString formatThousands(double value)
{
    const double r = std::nearbyint(value);
    if (!std::isfinite(r))
        return QStringLiteral("0");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(r));
    QString grouped;
    const int n = int(std::strlen(digits));
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += QLatin1Char(digits[i]);
    }
    return r < 0 ? QLatin1Char('-') + grouped : grouped;
}

} // namespace cardlib

TFormLifetime::TFormLifetime(TTCSPCCard& card, int32_t paramSetCount, QWidget* parent)
    : TFormLifetime(card, paramSetCount, false, parent)
{
}

TFormLifetime::TFormLifetime(TTCSPCCard& card, int32_t paramSetCount, bool live, QWidget* parent)
    : QDialog(parent), card_(card)
{
    setObjectName(QStringLiteral("FormLifetime"));
    setWindowTitle(QStringLiteral("Darvo"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint);

    ComboBoxTimeRange = new QComboBox(this);
    ComboBoxTimeRange->setObjectName(QStringLiteral("ComboBoxTimeRange"));
    ComboBoxChannels = new QComboBox(this);
    ComboBoxChannels->setObjectName(QStringLiteral("ComboBoxChannels"));
    ComboBoxChannels->addItems({QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256"),
                                QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
                                QStringLiteral("4096")});
    // Older firmware records 512 channels at least.
    if (card_.Firmware() < 46) {
        channelBase_ = 512;
        for (int i = 0; i < 3; ++i)
            ComboBoxChannels->removeItem(0);
    }
    PanelTimeCal = panel(this, "PanelTimeCal");

    GroupStop = new QGroupBox(QStringLiteral("Stop Condition"), this);
    ComboBoxStopCondition = new QComboBox(GroupStop);
    ComboBoxStopCondition->setObjectName(QStringLiteral("ComboBoxStopCondition"));
    for (const char* name : cardlib::StopConditionNames)
        ComboBoxStopCondition->addItem(QString::fromLatin1(name));
    FlospeditStopValue = floSpEdit(GroupStop, "FlospeditStopValue", 3, 0, 16777216, 10000);
    LabelUnits = new QLabel(GroupStop);
    LabelUnits->setObjectName(QStringLiteral("LabelUnits"));
    CheckBoxAtChan = new QCheckBox(QStringLiteral("at chan"), GroupStop);
    CheckBoxAtChan->setObjectName(QStringLiteral("CheckBoxAtChan"));
    CheckBoxAtChan->setChecked(true);
    FloSpEditStopChan = floSpEdit(GroupStop, "FloSpEditStopChan", 0, 0, 4095, 0);
    CheckBoxOnPage = new QCheckBox(QStringLiteral("on page"), GroupStop);
    CheckBoxOnPage->setObjectName(QStringLiteral("CheckBoxOnPage"));
    CheckBoxOnPage->setChecked(true);
    CheckBoxOnPage->setVisible(false);
    FloSpEditStopPage = floSpEdit(GroupStop, "FloSpEditStopPage", 0, 0, 255, 0);
    FloSpEditStopPage->setVisible(false);
    auto* stopLayout = new QGridLayout(GroupStop);
    stopLayout->addWidget(ComboBoxStopCondition, 0, 0, 1, 2);
    stopLayout->addWidget(new QLabel(QStringLiteral("="), GroupStop), 1, 0);
    stopLayout->addWidget(FlospeditStopValue, 1, 1);
    stopLayout->addWidget(LabelUnits, 1, 2);
    stopLayout->addWidget(CheckBoxAtChan, 2, 0);
    stopLayout->addWidget(FloSpEditStopChan, 2, 1);
    stopLayout->addWidget(CheckBoxOnPage, 3, 0);
    stopLayout->addWidget(FloSpEditStopPage, 3, 1);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonOptions = new QPushButton(QStringLiteral("Options..."), this);
    ButtonOptions->setObjectName(QStringLiteral("ButtonOptions"));
    ButtonOptions->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Time Range:"), this), 0, 0);
    fields->addWidget(ComboBoxTimeRange, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Channels:"), this), 1, 0);
    fields->addWidget(ComboBoxChannels, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Time/ch.:"), this), 2, 0);
    fields->addWidget(PanelTimeCal, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("ButtonRow"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonOptions);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("FormLayout"));
    layout->addLayout(fields);
    layout->addWidget(GroupStop);
    layout->addLayout(buttons);

    // Help contexts of the controls (the help file's topics).
    ComboBoxTimeRange->setProperty("helpContext", 3);
    ComboBoxChannels->setProperty("helpContext", 4);
    PanelTimeCal->setProperty("helpContext", 5);
    ButtonOptions->setProperty("helpContext", 6);

    connect(ComboBoxTimeRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            TimeRangeChange();
    });
    connect(ComboBoxChannels, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            ChannelsChange();
    });
    connect(ComboBoxStopCondition, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            StopConditionChange();
    });
    connect(CheckBoxAtChan, &QCheckBox::toggled, this, [this] { UpdateStopControls(); });
    connect(CheckBoxOnPage, &QCheckBox::toggled, this, [this] { UpdateStopControls(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonOptions, &QPushButton::clicked, this, [this] { OptionsClick(); });

    if (live)
        options_ = new TFormLifetimeOptionsLive(card_, this);
    else
        options_ = new TFormLifetimeOptions(card_, this);
    reloadTimeRanges();
    params_ = std::make_unique<TCSDParameters>(paramSetCount);
    params_->Load(0);
    params_->Apply(card_, *options_);
    ShowSet();
}

TFormLifetime::~TFormLifetime() = default;

void TFormLifetime::reloadTimeRanges()
{
    updating_ = true;
    ComboBoxTimeRange->clear();
    for (const auto& range : options_->TimeRanges())
        ComboBoxTimeRange->addItem(QString::fromLatin1(range->Record.name.c_str()));
    ComboBoxTimeRange->setCurrentIndex(options_->CurrentTimeRange());
    updating_ = false;
}

int32_t TFormLifetime::ChannelCount() const
{
    const int i = ComboBoxChannels->currentIndex();
    return i < 0 ? 0 : static_cast<int32_t>(std::nearbyint(std::pow(2.0, i))) * channelBase_;
}

void TFormLifetime::recalcTimePerChannel()
{
    const int32_t channels = ChannelCount();
    const int range = ComboBoxTimeRange->currentIndex();
    const auto& ranges = options_->TimeRanges();
    if (channels > 0 && range >= 0 && range < static_cast<int>(ranges.size())) {
        timePerChannel_ = ranges[size_t(range)]->Record.tacCalibration * 1024 / channels;
        char text[48];
        std::snprintf(text, sizeof text, "%.4g ns", timePerChannel_);
        PanelTimeCal->setText(QString::fromLatin1(text));
    } else {
        timePerChannel_ = 0;
        PanelTimeCal->setText(QStringLiteral("???"));
    }
}

void TFormLifetime::TimeRangeChange()
{
    recalcTimePerChannel();
    options_->SetCurrentTimeRange(ComboBoxTimeRange->currentIndex());
}

void TFormLifetime::ChannelsChange()
{
    recalcTimePerChannel();
    FloSpEditStopChan->SetMaxValue(ChannelCount() - 1);
}

int32_t TFormLifetime::CurrentStopCondition()
{
    if (ComboBoxStopCondition->currentIndex() < 0 && ComboBoxStopCondition->count() > 0) {
        updating_ = true;
        ComboBoxStopCondition->setCurrentIndex(0);
        updating_ = false;
    }
    const QString text = ComboBoxStopCondition->currentText();
    for (int32_t i = 0; i < 4; ++i)
        if (text == QLatin1String(cardlib::StopConditionNames[i]))
            return i;
    return StopManualIndex;
}

QString TFormLifetime::StopConditionText() const
{
    return ComboBoxStopCondition->currentText();
}

void TFormLifetime::StopConditionChange()
{
    // The value typed stays with the condition it was typed for.
    if (shownCondition_ >= 0)
        stopTexts_[shownCondition_] = FlospeditStopValue->GetText().toLatin1().toStdString();
    UpdateStopControls();
    const int32_t condition = CurrentStopCondition();
    FlospeditStopValue->SetText(QString::fromLatin1(stopTexts_[condition].c_str()));
    shownCondition_ = condition;
}

void TFormLifetime::UpdateStopControls()
{
    const int32_t condition = CurrentStopCondition();
    const bool peak = condition == StopPeak;
    FlospeditStopValue->SetEnabled(condition != StopManualIndex && condition != StopExternalIndex);
    LabelUnits->setText(peak ? QStringLiteral("counts")
                             : condition == StopSeconds ? QStringLiteral("seconds") : QString());
    FlospeditStopValue->SetDecPlaces(condition == StopSeconds ? 3 : 0);
    CheckBoxAtChan->setEnabled(peak);
    FloSpEditStopChan->SetEnabled(peak && CheckBoxAtChan->isChecked());
    CheckBoxOnPage->setEnabled(peak);
    if (peak && CheckBoxOnPage->isChecked()) {
        const bool pages = FloSpEditStopPage->MaxValue() > 0;
        FloSpEditStopPage->SetEnabled(pages);
        if (!pages)
            FloSpEditStopPage->SetValue(0);
    } else {
        FloSpEditStopPage->SetEnabled(false);
    }
}

void TFormLifetime::ReadIntoSet()
{
    if (!isVisible())
        return;
    TCSDParameters& set = *params_;
    set.TimeRangeIndex = ComboBoxTimeRange->currentIndex();
    set.NumChansDivIndex = ComboBoxChannels->count() - ComboBoxChannels->currentIndex() - 1;
    const int32_t condition = CurrentStopCondition();
    set.Stop.conditionIndex = condition;
    set.Stop.stopValue = static_cast<float>(FlospeditStopValue->GetValue());
    stopTexts_[condition] = FlospeditStopValue->GetText().toLatin1().toStdString();
    shownCondition_ = condition;
    for (int i = 0; i < 4; ++i)
        set.Stop.stopTexts[i] = stopTexts_[i];
    set.Stop.stopChan = FloSpEditStopChan->GetValueInt();
    set.Stop.stopPage = FloSpEditStopPage->GetValueInt();
    set.Stop.stopAtChan = CheckBoxAtChan->isEnabled() && CheckBoxAtChan->isChecked();
    set.Stop.stopOnPage = CheckBoxOnPage->isEnabled() && CheckBoxOnPage->isChecked();
}

void TFormLifetime::ShowSet()
{
    const TCSDParameters& set = *params_;
    updating_ = true;
    ComboBoxTimeRange->setCurrentIndex(set.TimeRangeIndex);
    const int entries = ComboBoxChannels->count();
    ComboBoxChannels->setCurrentIndex(set.NumChansDivIndex < entries ? entries - set.NumChansDivIndex - 1
                                                                     : 0);
    updating_ = false;
    // The base handler: a live form must not read the half-shown set back.
    TFormLifetime::ChannelsChange();

    updating_ = true;
    const int condition = set.Stop.conditionIndex;
    const int entry = condition >= 0 && condition <= 3
                          ? ComboBoxStopCondition->findText(
                                QString::fromLatin1(cardlib::StopConditionNames[condition]))
                          : 0;
    ComboBoxStopCondition->setCurrentIndex(entry);
    updating_ = false;
    for (int i = 0; i < 4; ++i)
        stopTexts_[i] = set.Stop.stopTexts[i];
    FloSpEditStopChan->SetValue(set.Stop.stopChan);
    FloSpEditStopPage->SetValue(set.Stop.stopPage);
    CheckBoxAtChan->setChecked(set.Stop.stopAtChan != 0);
    CheckBoxOnPage->setChecked(set.Stop.stopOnPage != 0);
    shownCondition_ = -1;
    StopConditionChange();
}

void TFormLifetime::SelectParamSet(int32_t index)
{
    if (isVisible()) {
        ReadIntoSet();
        params_->Save();
    }
    params_->Load(index);
    params_->Apply(card_, *options_);
    ShowSet();
}

void TFormLifetime::SetAcqMode(bool timeTag)
{
    if (shownCondition_ >= 0)
        stopTexts_[shownCondition_] = FlospeditStopValue->GetText().toLatin1().toStdString();
    shownCondition_ = -1;
    const QString peak = QString::fromLatin1(cardlib::StopConditionNames[StopPeak]);
    updating_ = true;
    if (timeTag) {
        setWindowTitle(QStringLiteral("Darvo TT Mode"));
        const int i = ComboBoxStopCondition->findText(peak);
        if (i >= 0)
            ComboBoxStopCondition->removeItem(i);
    } else {
        setWindowTitle(QStringLiteral("Darvo"));
        if (ComboBoxStopCondition->findText(peak) < 0)
            ComboBoxStopCondition->insertItem(0, peak);
    }
    updating_ = false;
    StopConditionChange();
}

void TFormLifetime::SetStopPageMax(int32_t max)
{
    FloSpEditStopPage->SetMaxValue(max);
    UpdateStopControls();
}

void TFormLifetime::FillSetupParams(TLifetimeSetupParams& record, uint32_t pageCount)
{
    std::memset(&record, 0, sizeof record);
    record.ChannelsPerPage = static_cast<uint32_t>(ChannelCount());
    record.PageCount = pageCount;
    record.Reserved = 0;
    record.TimePerChannelNs = static_cast<float>(timePerChannel_);
    record.StopValue = static_cast<float>(FlospeditStopValue->GetValue());
    options_->SelectCurrentTimeRange();
    cardlib::copyText(record.TACSetting, sizeof record.TACSetting, options_->TACSettingText());
    cardlib::copyText(record.DelayText, sizeof record.DelayText, options_->DelayText());
    cardlib::copyText(record.StopCondition, sizeof record.StopCondition, StopConditionText());
}

void TFormLifetime::OKClick()
{
    ReadIntoSet();
    params_->Save();
    accept();
}

void TFormLifetime::OptionsClick()
{
    options_->SetCurrentTimeRange(ComboBoxTimeRange->currentIndex());
    options_->exec();
    reloadTimeRanges();
    recalcTimePerChannel();
}

TFormLifetimeLive::TFormLifetimeLive(TTCSPCCard& card, int32_t paramSetCount, QWidget* parent)
    : TFormLifetime(card, paramSetCount, true, parent)
{
    setObjectName(QStringLiteral("FormLifetimeLive"));
    setWindowFlag(Qt::Tool);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ButtonCancel->setVisible(false);
    ButtonOK->setText(QStringLiteral("Apply"));

    auto* rates = new QGroupBox(QStringLiteral("Count Rates"), this);
    PanelStartRate = panel(rates, "PanelStartRate");
    PanelStopRate = panel(rates, "PanelStopRate");
    PanelStartRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PanelStopRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelCPSStart = new QLabel(rates);
    LabelCPSStart->setObjectName(QStringLiteral("LabelCPSStart"));
    LabelCPSStop = new QLabel(rates);
    LabelCPSStop->setObjectName(QStringLiteral("LabelCPSStop"));
    auto* grid = new QGridLayout(rates);
    grid->addWidget(new QLabel(QStringLiteral("Start Rate:"), rates), 0, 0);
    grid->addWidget(PanelStartRate, 0, 1);
    grid->addWidget(LabelCPSStart, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Stop Rate:"), rates), 1, 0);
    grid->addWidget(PanelStopRate, 1, 1);
    grid->addWidget(LabelCPSStop, 1, 2);
    if (auto* layout = findChild<QVBoxLayout*>(QStringLiteral("FormLayout")))
        layout->insertWidget(2, rates);

    TimerUpdateRates = new QTimer(this);
    TimerUpdateRates->setObjectName(QStringLiteral("TimerUpdateRates"));
    TimerUpdateRates->setInterval(500);
    connect(TimerUpdateRates, &QTimer::timeout, this, [this] { UpdateRates(); });
    TimerUpdateRates->start();
}

void TFormLifetimeLive::closeEvent(QCloseEvent* event)
{
    // The host shows and hides this form; the operator cannot close it.
    event->ignore();
}

void TFormLifetimeLive::showEvent(QShowEvent* event)
{
    TFormLifetime::showEvent(event);
    UpdateRates();
}

void TFormLifetimeLive::UpdateRates()
{
    const TOptionsParameters& options = OptionsForm().Options();
    const struct {
        QLabel* panel;
        QLabel* units;
        int32_t unit;
        int32_t divider;
        uint32_t counter;
    } channels[] = {
        {PanelStartRate, LabelCPSStart, options.StartUnitIndex, options.StartDivider(),
         card_.ReadStartRate()},
        {PanelStopRate, LabelCPSStop, options.StopUnitIndex, options.StopDivider(),
         card_.ReadStopRate()},
    };
    for (const auto& c : channels) {
        double factor = c.divider;
        if (c.unit == 1) {
            c.units->setText(QStringLiteral("kHz."));
            factor /= 100;
        } else if (c.unit == 2) {
            c.units->setText(QStringLiteral("MHz."));
            factor /= 100000;
        } else {
            c.units->setText(QStringLiteral("Hz."));
            factor *= 10;
        }
        c.panel->setText(cardlib::formatThousands(c.counter * factor));
    }
}

void TFormLifetimeLive::SetControlsEnabled(bool on)
{
    if (!isVisible())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             ComboBoxChannels, ComboBoxTimeRange, ButtonOptions, ComboBoxStopCondition, LabelUnits,
             CheckBoxAtChan, CheckBoxOnPage, ButtonOK})
        w->setEnabled(on);
    for (TFloSpEdit* edit : {FlospeditStopValue, FloSpEditStopChan, FloSpEditStopPage})
        edit->SetEnabled(on);
    if (on)
        UpdateStopControls();
}

void TFormLifetimeLive::applySet()
{
    // The card takes what the form shows now.
    ReadIntoSet();
    Params().Apply(card_, OptionsForm());
}

void TFormLifetimeLive::TimeRangeChange()
{
    TFormLifetime::TimeRangeChange();
    applySet();
}

void TFormLifetimeLive::ChannelsChange()
{
    TFormLifetime::ChannelsChange();
    applySet();
}

void TFormLifetimeLive::OKClick()
{
    ReadIntoSet();
    Params().Save();
    Params().Apply(card_, OptionsForm());
}

void TFormLifetimeLive::OptionsClick()
{
    TFormLifetime::OptionsClick();
    applySet();
}
