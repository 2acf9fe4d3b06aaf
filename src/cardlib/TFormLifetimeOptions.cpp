/*
 * Builds the tabbed options dialog in code and carries values between its controls and a
 * CardOptionsModel. The constructor creates the pages, hides the service controls and only then
 * registers the form as the model's view, so the model's calls find finished controls. Two
 * ShowInForm/ReadFromForm pairs do the copying, one for the general options and one for a single
 * time range. User changes to the lists go to the model, which answers through ShowState;
 * updating_ keeps changes made there from being sent back as user choices. OK reads the controls,
 * rebuilds the delay sums and then applies. The live variant adds an Apply button and applies the
 * TAC DAC as it changes.
 */
#include "cardlib/TFormLifetimeOptions.h"

#include "cardlib/TFormFRAM.h"
#include "cardlib/TFormLifetimeOptionsSave.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/StorableText.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A number field of the form; `field` names it where a typed value is
// refused.
TFloSpEdit* floSpEdit(QWidget* parent, const char* name, const QString& field, int decimals, double increment,
                      double min, double max, double value)
{
    auto* edit = new TFloSpEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->FieldName = field;
    edit->SetDecPlaces(decimals);
    edit->SetIncrement(increment);
    // The limits are set before the value, so callers pass a starting value that belongs to the
    // range they give.
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    return edit;
}

// Qt selects the first entry when items are added to an empty box, so a box built with items
// starts at index 0, while one built with {} has index -1 until showList fills it.
QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise: a focused one would take
    // over Enter. Switched off, Enter stays with the button that was given setDefault(true).
    b->setAutoDefault(false);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The pattern must hold exactly one conversion, and it must be for a double. Text beyond 63
// characters is cut off by snprintf rather than written past the buffer.
QString format(const char* pattern, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, v);
    return QString::fromLatin1(text);
}

} // namespace

namespace cardlib {

// Makes the box show items with selected as the current entry; -1 leaves none selected. Clearing,
// filling and selecting can each emit currentIndexChanged, so ShowState sets updating_ before it
// calls this.
void showList(QComboBox* box, const QStringList& items, int selected)
{
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown << box->itemText(i);
    // The box is refilled only when its texts differ. Clearing it each time would drop the
    // selection and emit needless index changes although the list is the same.
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(selected);
}

} // namespace cardlib

// Each radio button's id in the group is its position in items, so ItemIndex and SetItemIndex work
// directly with list positions: with "Forward" and "Reverse", 1 means "Reverse".
TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        group_->addButton(radio, i);
        layout->addWidget(radio);
    }
    // One button is checked from the start, because checkedId gives -1 while none is and the index
    // is stored in the options as it stands.
    SetItemIndex(0);
}

int TRadioGroup::ItemIndex() const
{
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // An index without a button, such as 2 in a group of two, leaves the selection as it was.
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

TFormLifetimeOptions::TFormLifetimeOptions(CardOptionsModel& model, QWidget* parent)
    : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("FormLifetimeOptions"));
    setWindowTitle(QStringLiteral("Darvo Options"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    buildGeneralPage(PageControl);
    buildCFDPage(PageControl);
    buildTimeRangePage(PageControl);
    buildDelayPage(PageControl);
    buildInfoPage(PageControl);
    buildTestPage(PageControl);

    ButtonOK = button(this, "ButtonOK", QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    ButtonCancel = button(this, "ButtonCancel", QStringLiteral("Cancel"));
    // accept() is called here and not in OKClick, because the live form's Apply button runs
    // OKClick too and must leave the dialog open. If a typed number is refused, nothing is read
    // and the dialog stays.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (!vexa::TakeFocusFromTyping(ButtonOK))
            return;
        OKClick();
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    // The live form looks this row up by its object name to add its Apply button, so the name must
    // match the one used there.
    buttons->setObjectName(QStringLiteral("ButtonRow"));
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // This needs every page to exist, since it touches controls of the CFD and Time Ranges pages
    // and finds two tabs by their page widgets.
    showServiceControls(false);
    model_.SetView(this);

    // The form sees keys before its controls.
    installEventFilter(this);
    // The list is taken once, here. A control created later gets no filter from this loop and has
    // to install it itself, as the live form does for its Apply button.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TFormLifetimeOptions::~TFormLifetimeOptions()
{
    // The model may live on after the form, so it must drop its pointer to this view or a later
    // notification would reach a destroyed object.
    model_.SetView(nullptr);
}

void TFormLifetimeOptions::buildGeneralPage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    // The position of an item is its meaning: ReadFromForm stores ReverseAcq as 1 when item 1 is
    // chosen. Changing the order would swap the modes.
    RadioGroupReverseMode = new TRadioGroup(QStringLiteral("Acquisition Mode"),
                                            {QStringLiteral("Forward"), QStringLiteral("Reverse")}, page);
    RadioGroupReverseMode->setObjectName(QStringLiteral("RadioGroupReverseMode"));
    auto* units = new QGroupBox(QStringLiteral("Count Rate Display Units"), page);
    // The options keep a unit as its position in this list, 0 for Hz, 1 for KHz and 2 for MHz, so
    // the order must not change without the code that uses StartUnitIndex and StopUnitIndex.
    const QStringList unitNames = {QStringLiteral("Hz"), QStringLiteral("KHz"), QStringLiteral("MHz")};
    RadioGroupStartUnits = new TRadioGroup(QStringLiteral("Start Rate"), unitNames, units);
    RadioGroupStartUnits->setObjectName(QStringLiteral("RadioGroupStartUnits"));
    RadioGroupStopUnits = new TRadioGroup(QStringLiteral("Stop Rate"), unitNames, units);
    RadioGroupStopUnits->setObjectName(QStringLiteral("RadioGroupStopUnits"));
    auto* unitLayout = new QHBoxLayout(units);
    unitLayout->addWidget(RadioGroupStartUnits);
    unitLayout->addWidget(RadioGroupStopUnits);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(RadioGroupReverseMode);
    layout->addWidget(units);
    tabs->addTab(page, QStringLiteral("General"));
}

void TFormLifetimeOptions::buildCFDPage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    auto* layout = new QHBoxLayout(page);
    // The options store the position and not the divider itself: index 0 stands for "1" and index
    // 3 for "8".
    const QStringList dividers = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"),
                                  QStringLiteral("8")};
    // Both sides are built by the same pass, first Start and then Stop. The local pointers go into
    // the matching members at the end of the pass, so a new field needs its member assigned there
    // as well.
    for (bool start : {true, false}) {
        auto* group = new QGroupBox(start ? QStringLiteral("Start") : QStringLiteral("Stop"), page);
        auto* form = new QFormLayout(group);
        const QString side = start ? QStringLiteral("Start") : QStringLiteral("Stop");
        TFloSpEdit* zeroC = floSpEdit(group, start ? "FloSpEditStartZeroC" : "FloSpEditStopZeroC",
                                      side + QStringLiteral(" Zero C."), 2, 0.05, -102.35, 102.4, 0);
        // These limits hold until the threshold offset is first shown or changed; from then on
        // ThresholdOffsetChange sets them from the offset.
        TFloSpEdit* threshold = floSpEdit(group, start ? "FloSpEditStartThreshold" : "FloSpEditStopThreshold",
                                          side + QStringLiteral(" Threshold"), 0, 1, -2047, 2048, -12);
        QComboBox* divider =
            comboBox(group, start ? "ComboBoxStartDivider" : "ComboBoxStopDivider", dividers);
        // The offset and its caption share a panel of their own, so that showServiceControls can
        // hide both with one call.
        auto* panel = new QWidget(group);
        panel->setObjectName(start ? QStringLiteral("PanelStartTOff") : QStringLiteral("PanelStopTOff"));
        TFloSpEdit* offset = floSpEdit(panel, start ? "FloSpEditStartThOffset" : "FloSpEditStopThOffset",
                                       side + QStringLiteral(" Thres. Off"), 2, 1, -2047, 2047, -12);
        auto* panelLayout = new QFormLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->addRow(QStringLiteral("Thres. Off:"), offset);
        form->addRow(QStringLiteral("Zero C.:"), zeroC);
        form->addRow(QStringLiteral("Threshold:"), threshold);
        form->addRow(QStringLiteral("Divider:"), divider);
        form->addRow(panel);
        layout->addWidget(group);
        // The change callback and the end of editing lead to the same handler. It works the limits
        // out afresh from the field's value, so running it twice for one edit gives the same
        // result. The side is captured by value because the loop variable is gone by then.
        offset->OnChange = [this, start](TFloSpEdit*) { ThresholdOffsetChange(start); };
        connect(offset, &QLineEdit::editingFinished, this, [this, start] { ThresholdOffsetChange(start); });
        (start ? FloSpEditStartZeroC : FloSpEditStopZeroC) = zeroC;
        (start ? FloSpEditStartThreshold : FloSpEditStopThreshold) = threshold;
        (start ? ComboBoxStartDivider : ComboBoxStopDivider) = divider;
        (start ? PanelStartTOff : PanelStopTOff) = panel;
        (start ? FloSpEditStartThOffset : FloSpEditStopThOffset) = offset;
    }
    tabs->addTab(page, QStringLiteral("CFD"));
}

void TFormLifetimeOptions::buildTimeRangePage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    // The time range and delay lists start empty; ShowState fills them from the model.
    ComboBoxTimeRange = comboBox(page, "ComboBoxTimeRange", {});
    ButtonSaveAs = button(page, "ButtonSaveAs", QStringLiteral("Save As..."));
    ButtonDelete = button(page, "ButtonDelete", QStringLiteral("Delete"));
    // The box follows the order of TacSettingNames, so its index can be stored as a range's
    // tacIndex without conversion.
    QStringList tacNames;
    for (const char* name : cardlib::TacSettingNames)
        tacNames << QString::fromLatin1(name);

    auto* tac = new QGroupBox(QStringLiteral("TAC"), page);
    ComboboxTACSetting = comboBox(tac, "ComboboxTACSetting", tacNames);
    LabelTACDAC = new QLabel(QStringLiteral("TAC DAC:"), tac);
    LabelTACDAC->setObjectName(QStringLiteral("LabelTACDAC"));
    FloSpEditTACDAC = floSpEdit(tac, "FloSpEditTACDAC", QStringLiteral("TAC DAC"), 0, 1, 0, 4095, 2048);
    auto* tacLayout = new QGridLayout(tac);
    tacLayout->addWidget(new QLabel(QStringLiteral("TAC Setting:"), tac), 0, 0);
    tacLayout->addWidget(ComboboxTACSetting, 0, 1);
    tacLayout->addWidget(LabelTACDAC, 1, 0);
    tacLayout->addWidget(FloSpEditTACDAC, 1, 1);

    auto* delay = new QGroupBox(QStringLiteral("Delay"), page);
    ComboBoxDelay = comboBox(delay, "ComboBoxDelay", {});
    // The zero limits and the step of 1 are placeholders: ShowInForm for a time range replaces
    // them with values worked out from that range's offset step.
    FloSpEditTACOffset = floSpEdit(delay, "FloSpEditTACOffset", QStringLiteral("Fine Adjust"), 2, 1, 0, 0, 0);
    LabelTotalDelay = new QLabel(QStringLiteral("Total: -0.00 ns"), delay);
    LabelTotalDelay->setObjectName(QStringLiteral("LabelTotalDelay"));
    LabelOffset = new QLabel(delay);
    LabelOffset->setObjectName(QStringLiteral("LabelOffset"));
    auto* delayLayout = new QGridLayout(delay);
    delayLayout->addWidget(new QLabel(QStringLiteral("Delay: +"), delay), 0, 0);
    delayLayout->addWidget(ComboBoxDelay, 0, 1);
    delayLayout->addWidget(new QLabel(QStringLiteral("Fine Adjust: -"), delay), 1, 0);
    delayLayout->addWidget(FloSpEditTACOffset, 1, 1);
    delayLayout->addWidget(LabelTotalDelay, 2, 0);
    delayLayout->addWidget(LabelOffset, 2, 1);

    ButtonSave = button(page, "ButtonSave", QStringLiteral("Save"));
    // Help contexts of the controls (the help file's topics).
    ComboBoxTimeRange->setProperty("helpContext", 10);
    ComboboxTACSetting->setProperty("helpContext", 12);
    ButtonSaveAs->setProperty("helpContext", 15);
    ButtonSave->setProperty("helpContext", 15);
    ButtonDelete->setProperty("helpContext", 16);
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), page), 0, 0);
    layout->addWidget(ComboBoxTimeRange, 0, 1);
    layout->addWidget(ButtonSaveAs, 0, 2);
    layout->addWidget(ButtonDelete, 0, 3);
    layout->addWidget(tac, 1, 0, 1, 2);
    layout->addWidget(delay, 1, 2, 1, 2);
    layout->addWidget(ButtonSave, 2, 3);

    // Qt emits this signal for changes made by code as well as by the user. Without the updating_
    // check, ShowState would report the model's own selection back to it as a new choice.
    connect(ComboBoxTimeRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            TimeRangeChange();
    });
    connect(ComboboxTACSetting, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            TACSettingChange();
    });
    // The total depends on the chosen delay, so it is worked out again once the model has taken
    // the choice.
    connect(ComboBoxDelay, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (updating_)
            return;
        model_.ChooseDelay(entry);
        UpdateTotals();
    });
    FloSpEditTACOffset->OnChange = [this](TFloSpEdit*) { UpdateTotals(); };
    connect(FloSpEditTACOffset, &QLineEdit::editingFinished, this, [this] { UpdateTotals(); });
    // Saving takes the fields as typed: a typed number a field refuses stops
    // the click, as it stops OK.
    connect(ButtonSave, &QPushButton::clicked, this, [this] {
        if (vexa::TakeFocusFromTyping(ButtonSave))
            SaveClick();
    });
    connect(ButtonSaveAs, &QPushButton::clicked, this, [this] {
        if (vexa::TakeFocusFromTyping(ButtonSaveAs))
            SaveAsClick();
    });
    // Deleting uses none of the typed fields, so unlike Save it does not first make the field
    // being edited give up its text.
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    tabs->addTab(page, QStringLiteral("Time Ranges"));
}

void TFormLifetimeOptions::buildDelayPage(QTabWidget* tabs)
{
    // The page is kept as a member because showServiceControls finds its tab through it.
    TabDelays = new QWidget(tabs);
    auto* layout = new QFormLayout(TabDelays);
    for (int i = 0; i < cardlib::DelayCount; ++i) {
        // Names and captions count from 1 while the array counts from 0: FloSpEditDelays[0] is
        // "FloSpEditDelay1", shown as "Delay 1". The first five fields move in steps of 0.1, the
        // others in steps of 1.
        const QByteArray name = "FloSpEditDelay" + QByteArray::number(i + 1);
        FloSpEditDelays[i] = floSpEdit(TabDelays, name.constData(), QStringLiteral("Delay %1").arg(i + 1), 1,
                                       i < 5 ? 0.1 : 1, 0, 0, cardlib::DefaultDelaysNs[i]);
        layout->addRow(QStringLiteral("Delay %1:").arg(i + 1), FloSpEditDelays[i]);
    }
    QPushButton* defaults = button(TabDelays, "ButtonDefaults", QStringLiteral("Defaults"));
    connect(defaults, &QPushButton::clicked, this, [this] { DefaultsClick(); });
    layout->addRow(defaults);
    tabs->addTab(TabDelays, QStringLiteral("Delays"));
}

void TFormLifetimeOptions::buildInfoPage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    auto* title = new QLabel(QStringLiteral("Darvo "), page);
    // The table starts without rows and cannot be edited; RebuildCardInfo sets its row count and
    // contents.
    ValueListEditorParams = new QTableWidget(0, 2, page);
    ValueListEditorParams->setObjectName(QStringLiteral("ValueListEditorParams"));
    ValueListEditorParams->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    ValueListEditorParams->verticalHeader()->hide();
    ValueListEditorParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(ValueListEditorParams);
    tabs->addTab(page, QStringLiteral("Darvo Info"));
}

void TFormLifetimeOptions::buildTestPage(QTabWidget* tabs)
{
    TabTestSetup = new QWidget(tabs);
    CheckBoxTestData = checkBox(TabTestSetup, "CheckBoxTestData", QStringLiteral("Test Data Mode"), false);
    CheckBoxTimeAveraging =
        checkBox(TabTestSetup, "CheckBoxTimeAveraging", QStringLiteral("Time Averaging"), true);
    auto* adcs = new QGroupBox(QStringLiteral("ADCs"), TabTestSetup);
    CheckBoxUseADCA = checkBox(adcs, "CheckBoxUseADCA", QStringLiteral("Use ADC A"), true);
    CheckBoxUseADCB = checkBox(adcs, "CheckBoxUseADCB", QStringLiteral("Use ADC B"), true);
    FloSpEditTACOffsetAdj1 = floSpEdit(adcs, "FloSpEditTACOffsetAdj1", QStringLiteral("ADC A TAC Offset Adjust"), 0, 1, 0, 4095, 0);
    FloSpEditTACOffsetAdj2 = floSpEdit(adcs, "FloSpEditTACOffsetAdj2", QStringLiteral("ADC B TAC Offset Adjust"), 0, 1, 0, 4095, 0);
    auto* adcLayout = new QFormLayout(adcs);
    adcLayout->addRow(CheckBoxUseADCA);
    adcLayout->addRow(QStringLiteral("TAC Offset Adjust:"), FloSpEditTACOffsetAdj1);
    adcLayout->addRow(CheckBoxUseADCB);
    adcLayout->addRow(QStringLiteral("TAC Offset Adjust:"), FloSpEditTACOffsetAdj2);
    CheckBoxDither = checkBox(TabTestSetup, "CheckBoxDither", QStringLiteral("Dither"), true);
    auto* delays = new QGroupBox(QStringLiteral("Signal Processing Delays"), TabTestSetup);
    FloSpEditTACQStopDelay = floSpEdit(delays, "FloSpEditTACQStopDelay", QStringLiteral("Q Stop"), 0, 1, 0, 15, 2);
    FloSpEditTACResetLength = floSpEdit(delays, "FloSpEditTACResetLength", QStringLiteral("Reset Length"), 0, 1, 0, 15, 10);
    auto* delayLayout = new QFormLayout(delays);
    delayLayout->addRow(QStringLiteral("Q Stop:"), FloSpEditTACQStopDelay);
    delayLayout->addRow(QStringLiteral("Reset Length:"), FloSpEditTACResetLength);
    auto* layout = new QVBoxLayout(TabTestSetup);
    layout->addWidget(CheckBoxTestData);
    layout->addWidget(CheckBoxTimeAveraging);
    layout->addWidget(adcs);
    layout->addWidget(CheckBoxDither);
    layout->addWidget(delays);
    tabs->addTab(TabTestSetup, QStringLiteral("Test/Setup"));
}

// Only visibility changes here. ReadFromForm still reads the hidden controls, so their values go
// into the options whether or not they can be seen.
void TFormLifetimeOptions::showServiceControls(bool on)
{
    serviceShown_ = on;
    PanelStartTOff->setVisible(on);
    PanelStopTOff->setVisible(on);
    LabelTACDAC->setVisible(on);
    FloSpEditTACDAC->setVisible(on);
    LabelOffset->setVisible(on);
    // The tabs are found by their page widgets and not by fixed numbers, so adding or moving a
    // page does not hide the wrong one.
    PageControl->setTabVisible(PageControl->indexOf(TabTestSetup), on);
    PageControl->setTabVisible(PageControl->indexOf(TabDelays), on);
}

void TFormLifetimeOptions::ToggleServiceControls()
{
    showServiceControls(!serviceShown_);
}

void TFormLifetimeOptions::ShowState()
{
    // The previous value is put back at the end rather than false, so that a call made while an
    // update is already running does not lift the guard early.
    const bool was = updating_;
    updating_ = true;
    cardlib::showList(ComboBoxTimeRange, model_.TimeRangeNames(), model_.SelectedPosition());
    ComboboxTACSetting->setCurrentIndex(model_.ShownTACSetting());
    cardlib::showList(ComboBoxDelay, model_.DelayTexts(), model_.ShownDelay());
    ButtonSave->setEnabled(model_.SaveEnabled());
    ButtonDelete->setEnabled(model_.DeleteEnabled());
    updating_ = was;
}

void TFormLifetimeOptions::ShowInForm(const TOptionsParameters& o)
{
    // The stored tab may be a service page that is now hidden, or an index that no longer exists.
    // isTabVisible is false for both, and the current page then stays.
    if (PageControl->isTabVisible(o.CurrentTabIndex))
        PageControl->setCurrentIndex(o.CurrentTabIndex);
    // Each offset is shown and its limits are worked out before the thresholds are set. In the
    // other order a threshold would be checked against the limits left by the previous offset.
    FloSpEditStartThOffset->SetValue(o.StartCFD.thresholdOffset);
    ThresholdOffsetChange(true);
    FloSpEditStopThOffset->SetValue(o.StopCFD.thresholdOffset);
    ThresholdOffsetChange(false);
    FloSpEditStartThreshold->SetValue(o.StartCFD.threshold);
    FloSpEditStopThreshold->SetValue(o.StopCFD.threshold);
    FloSpEditStartZeroC->SetValue(o.StartCFD.zeroCross);
    FloSpEditStopZeroC->SetValue(o.StopCFD.zeroCross);
    ComboBoxStartDivider->setCurrentIndex(o.StartCFD.dividerIndex);
    ComboBoxStopDivider->setCurrentIndex(o.StopCFD.dividerIndex);
    RadioGroupStartUnits->SetItemIndex(o.StartUnitIndex);
    RadioGroupStopUnits->SetItemIndex(o.StopUnitIndex);
    RadioGroupReverseMode->SetItemIndex(o.ReverseAcq ? 1 : 0);
    CheckBoxUseADCA->setChecked(o.UseADCA);
    CheckBoxUseADCB->setChecked(o.UseADCB);
    CheckBoxDither->setChecked(o.Dither);
    for (int i = 0; i < cardlib::DelayCount; ++i)
        FloSpEditDelays[i]->SetValue(o.Delays[i]);
    FloSpEditTACQStopDelay->SetValue(o.TACQStopDelay);
    FloSpEditTACResetLength->SetValue(o.TACResetLength);
    FloSpEditTACOffsetAdj1->SetValue(o.TACOffsetAdjust1);
    FloSpEditTACOffsetAdj2->SetValue(o.TACOffsetAdjust2);
}

void TFormLifetimeOptions::ReadFromForm(TOptionsParameters& o)
{
    o.CurrentTabIndex = PageControl->currentIndex();
    // The offsets first: they set the limits the thresholds are read within.
    o.StartCFD.thresholdOffset = static_cast<float>(FloSpEditStartThOffset->GetValue());
    ThresholdOffsetChange(true);
    o.StopCFD.thresholdOffset = static_cast<float>(FloSpEditStopThOffset->GetValue());
    ThresholdOffsetChange(false);
    o.StartCFD.threshold = static_cast<float>(FloSpEditStartThreshold->GetValue());
    o.StopCFD.threshold = static_cast<float>(FloSpEditStopThreshold->GetValue());
    o.StartCFD.zeroCross = static_cast<float>(FloSpEditStartZeroC->GetValue());
    o.StopCFD.zeroCross = static_cast<float>(FloSpEditStopZeroC->GetValue());
    // currentIndex is -1 when nothing is selected; it is stored as 0, the first divider, so that
    // the options do not hold a negative index.
    o.StartCFD.dividerIndex = std::max(ComboBoxStartDivider->currentIndex(), 0);
    o.StopCFD.dividerIndex = std::max(ComboBoxStopDivider->currentIndex(), 0);
    o.StartUnitIndex = RadioGroupStartUnits->ItemIndex();
    o.StopUnitIndex = RadioGroupStopUnits->ItemIndex();
    o.ReverseAcq = RadioGroupReverseMode->ItemIndex() == 1 ? 1 : 0;
    o.UseADCA = CheckBoxUseADCA->isChecked();
    o.UseADCB = CheckBoxUseADCB->isChecked();
    o.TestDataMode = CheckBoxTestData->isChecked();
    o.TimeAveraging = CheckBoxTimeAveraging->isChecked();
    o.Dither = CheckBoxDither->isChecked();
    for (int i = 0; i < cardlib::DelayCount; ++i)
        o.Delays[i] = static_cast<float>(FloSpEditDelays[i]->GetValue());
    o.TACQStopDelay = FloSpEditTACQStopDelay->GetValueInt();
    o.TACResetLength = FloSpEditTACResetLength->GetValueInt();
    // The two fields are built with limits of 0 to 4095, which fit in the 16 bits of the target.
    o.TACOffsetAdjust1 = static_cast<uint16_t>(FloSpEditTACOffsetAdj1->GetValueInt());
    o.TACOffsetAdjust2 = static_cast<uint16_t>(FloSpEditTACOffsetAdj2->GetValueInt());
}

void TFormLifetimeOptions::ShowInForm(const TTimeRangeObject& range)
{
    // The model has shown the range's TAC setting and delay in the lists.
    const bool was = updating_;
    updating_ = true;
    FloSpEditTACDAC->SetValue(range.Record.tacDAC);
    const double step = range.TimePerOffsetStep;
    TFloSpEdit& offset = *FloSpEditTACOffset;
    // The field shows two decimals, so a smaller step, or a range whose step is 0, would give
    // arrow clicks that change nothing visible. The increment is therefore at least 0.01.
    offset.SetIncrement(std::max(step, 0.01));
    // Limits before the value, so that the value is checked against them.
    offset.SetMaxValue(0);
    // Both limits pass through 0 on the way from one range to the next. When the fixed part lies
    // between 100 and 1000, the new minimum is at most 0 and the new maximum at least 0, so the
    // minimum does not exceed the maximum in between.
    offset.SetMinValue(0);
    // The limits keep tacOffsetFixed minus tacOffsetVar between 100 and 1000. With a fixed part of
    // 400 and a step of 0.02 ns, the field runs from -300 * 0.02 to 600 * 0.02, that is from -6 to
    // 12 ns. The extra 0.005 is half of the last shown digit, so that a limit rounded to two
    // decimals is still accepted.
    offset.SetMaxValue((1000 - range.Record.tacOffsetFixed) * step + 0.005);
    offset.SetMinValue((100 - range.Record.tacOffsetFixed) * step - 0.005);
    // The field shows the offset with its sign reversed: a tacOffsetVar of -50 at 0.02 ns per step
    // appears as 1.00.
    offset.SetValue(-range.Record.tacOffsetVar * step);
    updating_ = was;
    // Called directly because the step may differ from the previous range's even when the number
    // in the offset field is the same.
    UpdateTotals();
}

// Overwrites only the TAC setting, TAC DAC, delay and variable offset of the record; the rest of
// the range stays as the caller supplied it. The step must already be set, since the offset is
// converted with it.
void TFormLifetimeOptions::ReadFromForm(TTimeRangeObject& range)
{
    range.Record.tacIndex = std::max(ComboboxTACSetting->currentIndex(), 0);
    range.Record.tacDAC = FloSpEditTACDAC->GetValueInt();
    range.Record.delayIndex = std::max(ComboBoxDelay->currentIndex(), 0);
    // A range without a step has no offset to convert.
    const double offset = FloSpEditTACOffset->GetValue();
    // Turns nanoseconds back into whole steps and reverses the sign, undoing what ShowInForm did:
    // 1.00 at 0.02 ns per step gives 50, stored as -50. Rounding to the nearest step absorbs the
    // error of a value shown with two decimals: 1.00 at 0.03 gives 33.33, stored as -33.
    range.Record.tacOffsetVar = range.TimePerOffsetStep > 0
                                    ? -static_cast<int32_t>(std::nearbyint(offset / range.TimePerOffsetStep))
                                    : 0;
}

void TFormLifetimeOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time the form appears it asks the model to go back to the current time range, so an
    // entry that was merely looked at before is not taken for the chosen one.
    model_.SelectCurrentTimeRange();
}

void TFormLifetimeOptions::TimeRangeChange()
{
    model_.ChooseTimeRange(ComboBoxTimeRange->currentIndex());
}

void TFormLifetimeOptions::TACSettingChange()
{
    model_.ChooseTACSetting(ComboboxTACSetting->currentIndex());
}

void TFormLifetimeOptions::SaveClick()
{
    TTimeRangeObject* range = model_.SelectedRange();
    if (!range)
        return;
    // The fields are written straight into the model's own range object, which is then saved; the
    // order matters because SaveRange gets the object and not the form.
    ReadFromForm(*range);
    model_.SaveRange(*range);
}

void TFormLifetimeOptions::SaveAsClick()
{
    QString name;
    // Asks with a fresh dialog until the name can be stored and is not taken. Cancelling leaves
    // before a range has been created, so there is nothing to undo.
    for (;;) {
        TFormLifetimeOptionsSave dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        name = dialog.Name();
        // The registry keeps the name as Latin-1: asked again rather than
        // stored with "?" in place of what was typed.
        const QString refused = vexa::unstorableCharacters(name);
        if (!refused.isEmpty()) {
            vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("time range name"), refused),
                             QStringLiteral("Error"), vexa::MsgIcon::Error);
            continue;
        }
        if (!model_.NameTaken(name))
            break;
        vexa::messageBox("'" + name + "' already exists. Please choose a different name.",
                         QStringLiteral("Error"), vexa::MsgIcon::Error);
    }
    // The index is checked before the range is made. An address of 0 means that this index has no
    // word for its TAC DAC, and the command ends without touching the model's list.
    const int32_t index = model_.FirstUnusedIndex();
    // Its TAC DAC needs a FRAM word of its own below the threshold offsets.
    if (TTimeRangeObject::TacDacAddress(index) == 0) {
        vexa::messageBox(QStringLiteral("No more time ranges can be saved."),
                         QStringLiteral("Error"), vexa::MsgIcon::Error);
        return;
    }
    auto range = model_.NewRange(index, name.toLatin1().toStdString());
    // The new range takes what the fields show now, including unsaved edits. Its offset is
    // converted with its own TimePerOffsetStep; if that were 0, the offset would be stored as 0.
    ReadFromForm(*range);
    // Ownership passes to the model here, so range must not be used afterwards.
    model_.AddRange(std::move(range));
}

void TFormLifetimeOptions::DeleteClick()
{
    model_.DeleteSelectedRange();
}

void TFormLifetimeOptions::OKClick()
{
    // Without a selected range the current one is left alone, and the other options are still read
    // and applied.
    if (model_.SelectedRange())
        model_.SetCurrentTimeRange(model_.SelectedPosition());
    ReadFromForm(model_.Options());
    // The delay list and the total show the sums of the delays just taken.
    model_.RebuildDelayList();
    // This has to follow RebuildDelayList, because the total is taken from the model's delay sums.
    // ApplyOptions comes last, when the range, the options and the sums all agree.
    UpdateTotals();
    model_.ApplyOptions();
}

void TFormLifetimeOptions::DefaultsClick()
{
    // Any answer other than Yes leaves the delays as they are.
    if (vexa::messageBox(QStringLiteral("This will reset all delay values to defaults and you will "
                                        "lose any unapplied changes.\n\nAre you sure?"),
                         QStringLiteral("Warning"), vexa::MsgIcon::Warning, vexa::MsgButtons::YesNo)
        != vexa::MrYes)
        return;
    model_.ResetDelays();
}

// Shows the chosen delay sum less the fine adjustment, and that adjustment in steps. With a sum of
// 5 ns, an adjustment of 1.00 and a step of 0.02, the labels read "Total: 4.00 ns" and "(TAC
// Offset: 50)". With no range shown the step counts as 0 and the offset is given as 0, which
// avoids a division by zero.
void TFormLifetimeOptions::UpdateTotals()
{
    const TTimeRangeObject* shown = model_.ShownRange();
    const double step = shown ? shown->TimePerOffsetStep : 0.0;
    const double offset = FloSpEditTACOffset->GetValue();
    // An empty list has index -1, which would become a huge number when cast to size_t. The clamp
    // turns it into 0 and also keeps the index from passing MaxDelayIndex.
    const int i = std::clamp(ComboBoxDelay->currentIndex(), 0, cardlib::MaxDelayIndex);
    LabelTotalDelay->setText(format("Total: %.2f ns ", double(model_.DelaySums()[size_t(i)]) - offset));
    const double steps = step > 0 ? std::nearbyint(offset / step) : 0.0;
    LabelOffset->setText(QStringLiteral("(TAC Offset: %1)").arg(static_cast<int>(steps)));
}

void TFormLifetimeOptions::RebuildCardInfo()
{
    TTCSPCCard& card = model_.Card();
    // Rows are collected first because some depend on the card. The table then gets exactly as
    // many rows as there are entries, with no gaps and none left over from an earlier call.
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Card Type"), QStringLiteral("Issue D or later")});
    if (card.Firmware() != 0)
        rows.append({QStringLiteral("Firmware Ver"), QString::number(card.Firmware())});
    rows.append({QStringLiteral("WD Ver"), format("%f", card.DriverVersion())});
    QString version = QStringLiteral("%1.%2.%3.%4")
                          .arg(VEXA_VERSION_MAJOR)
                          .arg(VEXA_VERSION_MINOR)
                          .arg(VEXA_VERSION_PATCH)
                          .arg(VEXA_VERSION_TWEAK);
    if (VEXA_PRERELEASE)
        version += QStringLiteral(" Pre-release");
    rows.append({QStringLiteral("DLL Ver"), version});
    // The memory row appears from firmware 46 on. The size is shown in units of 1024, so 131072
    // channels read as "128K channels".
    if (card.Firmware() > 45)
        rows.append({QStringLiteral("Memory Installed"),
                     QStringLiteral("%1K channels").arg(card.MemorySize() / 1024)});
    if (model_.LayoutVersion() != 0)
        rows.append({QStringLiteral("FRAM MemMap Ver"), QString::number(model_.LayoutVersion())});
    rows.append({QStringLiteral("ADC Freq"), QStringLiteral("%1 MHz").arg(card.ReadADCClock())});
    ValueListEditorParams->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // The table takes ownership of each item and deletes the one it replaces, so repeated
        // calls do not pile up items.
        ValueListEditorParams->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        ValueListEditorParams->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

void TFormLifetimeOptions::ThresholdOffsetChange(bool start)
{
    TFloSpEdit* offset = start ? FloSpEditStartThOffset : FloSpEditStopThOffset;
    TFloSpEdit* threshold = start ? FloSpEditStartThreshold : FloSpEditStopThreshold;
    const double v = offset->GetValue();
    // Keeps the sum of threshold and offset within -2047 to 2047. An offset of -12 allows
    // thresholds from -2035 to 2059; an offset of 100 allows -2147 to 1947.
    threshold->SetMaxValue(2047 - v);
    threshold->SetMinValue(-2047 - v);
}

void TFormLifetimeOptions::OpenFramWindow()
{
    TFormFRAM window(model_.Card().Fram(), this);
    window.exec();
}

// Returns true when the key was used up. The remaining modifiers must match exactly, so
// Ctrl+Alt+Shift+S does not toggle the service controls.
bool TFormLifetimeOptions::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag tells where a key sits and not what is held down with it, so it is removed
    // before the comparison.
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_S && m == (Qt::ControlModifier | Qt::AltModifier)) {
        ToggleServiceControls();
        return true;
    }
    if (key == Qt::Key_F12
        && (m == (Qt::ControlModifier | Qt::AltModifier) || m == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // While the service controls are hidden the shortcut is still swallowed but opens nothing.
        if (serviceShown_)
            OpenFramWindow();
        return true;
    }
    return false;
}

bool TFormLifetimeOptions::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps a shortcut from the control that has the focus, so it cannot also act
    // as input there. Every other event takes the normal path.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleKey(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

TFormLifetimeOptionsLive::TFormLifetimeOptionsLive(CardOptionsModel& model, QWidget* parent)
    : TFormLifetimeOptions(model, parent)
{
    ButtonApply = button(this, "ButtonApply", QStringLiteral("Apply"));
    // Enter now triggers Apply, which leaves the form open, instead of OK, which closes it.
    ButtonOK->setDefault(false);
    ButtonApply->setDefault(true);
    // The base constructor installed the filter on the children that existed then. This button
    // came later, and without the filter the shortcuts would not be caught first while it has the
    // focus.
    ButtonApply->installEventFilter(this);
    if (auto* row = findChild<QHBoxLayout*>(QStringLiteral("ButtonRow")))
        row->addWidget(ButtonApply);
    connect(ButtonApply, &QPushButton::clicked, this, [this] {
        // Does the same work as OK but without accept(), so the user can go on changing values
        // during use.
        if (vexa::TakeFocusFromTyping(ButtonApply))
            OKClick();
    });
    // In this variant a change of the TAC DAC is passed on at once, without waiting for Apply or
    // Save.
    FloSpEditTACDAC->OnChange = [this](TFloSpEdit*) { TACDACChange(); };
}

void TFormLifetimeOptionsLive::TACDACChange()
{
    TTimeRangeObject* range = model_.SelectedRange();
    if (!range)
        return;
    // Takes over all the range fields and not just the TAC DAC, so unsaved edits to the TAC
    // setting, delay and offset are applied with it. The selected range object is changed in
    // place, but SaveRange is not called here.
    ReadFromForm(*range);
    model_.ApplyRange(*range);
}
