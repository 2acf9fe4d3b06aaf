/*
 * Lets the operator edit one acquisition parameter set, either in a dialog that closes on OK or in
 * a live window that also drives the card. Widget signals pass each choice to the model, and the
 * Show methods copy the model's state back into the widgets. ReadIntoSet gathers the widgets into
 * the set before it is saved or applied, and does so only while the form is visible. The live form
 * adds count rates on a timer and applies the set after a change of time range, channels or
 * options.
 */
#include "cardlib/TFormLifetime.h"

#include "cardlib/CardSettingsKeys.h"
#include "cardlib/TFormLifetimeOptions.h"
#include "cardlib/TTCSPCCard.h"
#include "widgets/TFloSpEdit.h"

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

// A number field; its range, decimals and value come from the model.
// `field` names it where a typed value is refused.
TFloSpEdit* floSpEdit(QWidget* parent, const char* name, const char* field)
{
    auto* edit = new TFloSpEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->FieldName = QString::fromLatin1(field);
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

// Rounds to a whole number and puts a comma before each group of three digits. The sign is added
// last, so it never counts as a digit.
QString formatThousands(double value)
{
    const double r = std::nearbyint(value);
    // Infinity and not-a-number have no digits to group and are shown as 0.
    if (!std::isfinite(r))
        return QStringLiteral("0");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(r));
    QString grouped;
    const int n = int(std::strlen(digits));
    for (int i = 0; i < n; ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567, n
        // is 7, so commas precede i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += QLatin1Char(digits[i]);
    }
    // A value such as -0.4 rounds to negative zero, which is not below 0, so it shows as "0"
    // without a sign.
    return r < 0 ? QLatin1Char('-') + grouped : grouped;
}

} // namespace cardlib

TFormLifetime::TFormLifetime(CardSetupModel& model, QWidget* parent)
    : TFormLifetime(model, false, parent)
{
}

// Builds the widgets, then the options dialog, then registers with the model, then connects the
// signals. The live flag comes in as an argument because the derived part does not exist yet while
// this constructor runs.
TFormLifetime::TFormLifetime(CardSetupModel& model, bool live, QWidget* parent)
    : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("FormLifetime"));
    setWindowTitle(model_.Caption());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint);

    ComboBoxTimeRange = new QComboBox(this);
    ComboBoxTimeRange->setObjectName(QStringLiteral("ComboBoxTimeRange"));
    ComboBoxChannels = new QComboBox(this);
    ComboBoxChannels->setObjectName(QStringLiteral("ComboBoxChannels"));
    ComboBoxChannels->addItems(model_.ChannelTexts());
    PanelTimeCal = panel(this, "PanelTimeCal");

    GroupStop = new QGroupBox(QStringLiteral("Stop Condition"), this);
    ComboBoxStopCondition = new QComboBox(GroupStop);
    ComboBoxStopCondition->setObjectName(QStringLiteral("ComboBoxStopCondition"));
    FlospeditStopValue = floSpEdit(GroupStop, "FlospeditStopValue", "Stop value");
    LabelUnits = new QLabel(GroupStop);
    LabelUnits->setObjectName(QStringLiteral("LabelUnits"));
    CheckBoxAtChan = new QCheckBox(QStringLiteral("at chan"), GroupStop);
    CheckBoxAtChan->setObjectName(QStringLiteral("CheckBoxAtChan"));
    FloSpEditStopChan = floSpEdit(GroupStop, "FloSpEditStopChan", "Stop channel");
    CheckBoxOnPage = new QCheckBox(QStringLiteral("on page"), GroupStop);
    CheckBoxOnPage->setObjectName(QStringLiteral("CheckBoxOnPage"));
    // The page controls stay hidden but are kept in step with the model, and ReadIntoSet still
    // reads them into the set.
    CheckBoxOnPage->setVisible(false);
    FloSpEditStopPage = floSpEdit(GroupStop, "FloSpEditStopPage", "Stop page");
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
    // Push buttons in a dialog are auto-default in Qt: with the focus here, Enter would press
    // Options and not OK.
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

    if (live)
        options_ = new TFormLifetimeOptionsLive(model_.Options(), this);
    else
        options_ = new TFormLifetimeOptions(model_.Options(), this);
    // The Show methods reach into the widgets, so the model gets its view only once they all
    // exist. The signals are connected afterwards, so list changes up to this point run no
    // handler.
    model_.SetView(this);

    // updating_ separates the operator's choice from a list being refreshed by ShowState. Without
    // the test, showing the model's state would send it back to the model as a new choice.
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
    connect(CheckBoxAtChan, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            model_.SetAtChan(on);
    });
    connect(CheckBoxOnPage, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            model_.SetOnPage(on);
    });
    // A number a field takes by itself (a spin step, leaving the field) is
    // the model's at once.
    for (SetupField f : {SetupField::StopValue, SetupField::StopChan, SetupField::StopPage}) {
        // The lambda copies both the field and the pointer, since the loop variables are gone when
        // the signal arrives.
        TFloSpEdit* e = edit(f);
        connect(e, &TFloSpEdit::numberChanged, this, [this, f, e] { model_.TakeField(f, e->Number()); });
    }
    connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonOptions, &QPushButton::clicked, this, [this] { OptionsClick(); });
}

TFormLifetime::~TFormLifetime()
{
    // The model is only referenced here and can outlive the form, so it must not keep a pointer to
    // a destroyed view.
    model_.SetView(nullptr);
}

// Maps a model field to its widget. StopPage leaves the switch and takes the final return, which
// gives the function a result on every path.
TFloSpEdit* TFormLifetime::edit(SetupField field) const
{
    switch (field) {
    case SetupField::StopValue:
        return FlospeditStopValue;
    case SetupField::StopChan:
        return FloSpEditStopChan;
    case SetupField::StopPage:
        break;
    }
    return FloSpEditStopPage;
}

void TFormLifetime::ShowState()
{
    // The former value is restored at the end, not simply false, so a nested call does not lift
    // the guard while an outer one is still filling widgets.
    const bool was = updating_;
    updating_ = true;
    setWindowTitle(model_.Caption());
    cardlib::showList(ComboBoxTimeRange, model_.TimeRangeNames(), model_.TimeRangePosition());
    ComboBoxChannels->setCurrentIndex(model_.ChannelEntry());
    QStringList conditions;
    // The names are indexed by condition number, while StopEntry is a position in the list built
    // here. The two can differ, so ReadIntoSet asks the model for the condition and does not use
    // the combo box index.
    for (int32_t c : model_.StopConditions())
        conditions << QString::fromLatin1(cardlib::StopConditionNames[c]);
    cardlib::showList(ComboBoxStopCondition, conditions, model_.StopEntry());
    CheckBoxAtChan->setChecked(model_.AtChan());
    CheckBoxOnPage->setChecked(model_.OnPage());
    PanelTimeCal->setText(model_.TimePerChannelText());
    updating_ = was;
}

void TFormLifetime::ShowStopControls()
{
    // Which stop controls can be used, the units and the number of decimals follow from the model.
    // SetControlsEnabled relies on this method to restore these states after a lock.
    FlospeditStopValue->SetEnabled(model_.StopValueEnabled());
    LabelUnits->setText(model_.UnitsText());
    FlospeditStopValue->SetDecPlaces(model_.Field(SetupField::StopValue).DecPlaces());
    CheckBoxAtChan->setEnabled(model_.AtChanEnabled());
    FloSpEditStopChan->SetEnabled(model_.StopChanEnabled());
    CheckBoxOnPage->setEnabled(model_.OnPageEnabled());
    FloSpEditStopPage->SetEnabled(model_.StopPageEnabled());
}

void TFormLifetime::ShowField(SetupField field, bool withText)
{
    edit(field)->SetNumber(model_.Field(field), withText);
}

void TFormLifetime::ReadField(SetupField field)
{
    // Reading the field rewrites its text and hands the number to the model.
    edit(field)->GetValue();
}

void TFormLifetime::TimeRangeChange()
{
    model_.ChooseTimeRange(ComboBoxTimeRange->currentIndex());
}

void TFormLifetime::ChannelsChange()
{
    model_.ChooseChannels(ComboBoxChannels->currentIndex());
}

void TFormLifetime::StopConditionChange()
{
    model_.ChooseStopCondition(ComboBoxStopCondition->currentIndex());
}

// Copies the visible widgets into the model's set; saving and applying are left to the caller.
void TFormLifetime::ReadIntoSet()
{
    // A hidden form leaves the set as it is, so a save or apply that follows works with the values
    // already there.
    if (!isVisible())
        return;
    TCSDParameters& set = model_.Params();
    set.TimeRangeIndex = ComboBoxTimeRange->currentIndex();
    // The list runs opposite to the divide index. With seven entries, entry 0 gives 7 - 0 - 1 = 6
    // (64 channels) and entry 6 gives 0 (4096 channels). With four entries, entry 0 gives 3 (512
    // channels).
    set.NumChansDivIndex = ComboBoxChannels->count() - ComboBoxChannels->currentIndex() - 1;
    const int32_t condition = model_.CurrentStopCondition();
    set.Stop.conditionIndex = condition;
    // The value is read before the text because GetValue rewrites the field's text; the text kept
    // next is then the one that belongs to this number.
    set.Stop.stopValue = static_cast<float>(FlospeditStopValue->GetValue());
    // The text is filed under its own condition first, and then all four are copied. That way the
    // set also receives the texts the model holds for conditions not selected now.
    model_.KeepStopText(condition, FlospeditStopValue->GetText().toLatin1().toStdString());
    for (int i = 0; i < 4; ++i)
        set.Stop.stopTexts[i] = model_.StopText(i);
    set.Stop.stopChan = FloSpEditStopChan->GetValueInt();
    set.Stop.stopPage = FloSpEditStopPage->GetValueInt();
    // A box that is ticked but greyed out counts as off. isEnabledTo(this) looks only at the
    // levels below the form, so disabling the form as a whole does not clear the flag.
    set.Stop.stopAtChan = CheckBoxAtChan->isEnabledTo(this) && CheckBoxAtChan->isChecked();
    set.Stop.stopOnPage = CheckBoxOnPage->isEnabledTo(this) && CheckBoxOnPage->isChecked();
}

void TFormLifetime::OKClick()
{
    // When this returns false the click ends here: nothing is read or saved, and the dialog stays
    // open.
    if (!vexa::TakeFocusFromTyping(ButtonOK))
        return;
    // The order matters: accept hides the dialog, and ReadIntoSet does nothing on a hidden form.
    ReadIntoSet();
    model_.SaveSet();
    accept();
}

void TFormLifetime::OptionsClick()
{
    // The options dialog is told the selected range before it opens. The ranges are reloaded
    // however it was closed, since its result is not examined.
    model_.Options().SetCurrentTimeRange(ComboBoxTimeRange->currentIndex());
    options_->exec();
    model_.ReloadTimeRanges();
}

TFormLifetimeLive::TFormLifetimeLive(CardSetupModel& model, QWidget* parent)
    : TFormLifetime(model, true, parent)
{
    setObjectName(QStringLiteral("FormLifetimeLive"));
    setWindowFlag(Qt::Tool);
    // The base constructor set this hint, so it has to be taken away again here.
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
    // The layout is found by the object name given in the base constructor. It holds the fields at
    // 0, the stop group at 1 and the buttons at 2, so inserting at 2 puts the rates just above the
    // buttons.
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
    // Fills the rates at once; otherwise the panels could wait up to 500 ms for the next timer
    // tick.
    UpdateRates();
}

// Reads both counters and shows counter x divider x 10 as Hz, scaled down for the larger units. A
// counter of 1200 with divider 4 shows 48,000 in Hz (factor 40), 48 in kHz (factor 0.04) and 0 in
// MHz, where 0.048 is rounded.
void TFormLifetimeLive::UpdateRates()
{
    const TOptionsParameters& options = model_.Options().Options();
    TTCSPCCard& card = model_.Card();
    const struct {
        QLabel* panel;
        QLabel* units;
        int32_t unit;
        int32_t divider;
        uint32_t counter;
    } channels[] = {
        {PanelStartRate, LabelCPSStart, options.StartUnitIndex, options.StartDivider(),
         card.ReadStartRate()},
        {PanelStopRate, LabelCPSStop, options.StopUnitIndex, options.StopDivider(),
         card.ReadStopRate()},
    };
    // The unit text is set on every pass, so a unit changed in the options appears with the next
    // update. An index other than 1 or 2 is shown as Hz.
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

// Locks or unlocks the operator's controls while leaving the rate panels alone. On a hidden form
// the call has no effect and is not remembered.
void TFormLifetimeLive::SetControlsEnabled(bool on)
{
    if (!isVisible())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             ComboBoxChannels, ComboBoxTimeRange, ButtonOptions, ComboBoxStopCondition, LabelUnits,
             CheckBoxAtChan, CheckBoxOnPage, ButtonOK})
        w->setEnabled(on);
    // First every field is enabled, and only then does ShowStopControls narrow this to what the
    // condition permits; in the other order this loop would undo its result.
    for (TFloSpEdit* edit : {FlospeditStopValue, FloSpEditStopChan, FloSpEditStopPage})
        edit->SetEnabled(on);
    // Unlocked, the stop controls allow again what the condition allows.
    if (on)
        ShowStopControls();
}

void TFormLifetimeLive::applySet()
{
    // The card takes what the form shows now.
    ReadIntoSet();
    // The set reaches the card without SaveSet, so these changes are applied but not stored until
    // Apply is pressed.
    model_.ApplySet();
}

void TFormLifetimeLive::TimeRangeChange()
{
    // The base method comes first, so the model already knows the new range when the set is read
    // and applied. A new stop condition has no such step here: it goes to the card with the next
    // applySet or the Apply button.
    TFormLifetime::TimeRangeChange();
    applySet();
}

void TFormLifetimeLive::ChannelsChange()
{
    TFormLifetime::ChannelsChange();
    applySet();
}

// Saves and applies like a confirmation, but without accept, so the window stays open for further
// changes.
void TFormLifetimeLive::OKClick()
{
    if (!vexa::TakeFocusFromTyping(ButtonOK))
        return;
    ReadIntoSet();
    model_.SaveSet();
    model_.ApplySet();
}

void TFormLifetimeLive::OptionsClick()
{
    // The base call returns only after the options dialog has closed and the ranges are reloaded,
    // so the card gets the set as it stands after that.
    TFormLifetime::OptionsClick();
    applySet();
}
