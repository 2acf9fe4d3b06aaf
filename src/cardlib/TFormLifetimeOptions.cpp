#include "cardlib/TFormLifetimeOptions.h"

#include "platform/Registry.h"
#include "cardlib/TFRAM.h"
#include "widgets/TFloSpEdit.h"
#include "cardlib/TFormFRAM.h"
#include "cardlib/TFormLifetimeOptionsSave.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/UiService.h"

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
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

TFloSpEdit* floSpEdit(QWidget* parent, const char* name, int decimals, double increment,
                      double min, double max, double value)
{
    auto* edit = new TFloSpEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDecPlaces(decimals);
    edit->SetIncrement(increment);
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    return edit;
}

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

QString format(const char* pattern, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, v);
    return QString::fromLatin1(text);
}

// "TimeRange<n>" with n a whole number: n, else -1.
int32_t timeRangeNumber(const std::string& key)
{
    static const std::string prefix = "timerange";
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 9)
        return -1;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(key[i])) != prefix[i])
            return -1;
    int32_t n = 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return -1;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}

} // namespace

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        group_->addButton(radio, i);
        layout->addWidget(radio);
    }
    SetItemIndex(0);
}

int TRadioGroup::ItemIndex() const
{
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

TFormLifetimeOptions::TFormLifetimeOptions(TTCSPCCard& card, QWidget* parent)
    : QDialog(parent), card_(card)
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
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        OKClick();
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("ButtonRow"));
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    showServiceControls(false);
    TFRAM& fram = *card_.Fram();
    options_ = std::make_unique<TOptionsParameters>(this);
    options_->Load(fram);
    options_->ApplyToCard(card_);
    options_->ShowInForm();
    initialiseTimeRanges();
    updateFramLayout();

    // The form sees keys before its controls.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TFormLifetimeOptions::~TFormLifetimeOptions() = default;

void TFormLifetimeOptions::buildGeneralPage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    RadioGroupReverseMode = new TRadioGroup(QStringLiteral("Acquisition Mode"),
                                            {QStringLiteral("Forward"), QStringLiteral("Reverse")}, page);
    RadioGroupReverseMode->setObjectName(QStringLiteral("RadioGroupReverseMode"));
    auto* units = new QGroupBox(QStringLiteral("Count Rate Display Units"), page);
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
    const QStringList dividers = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"),
                                  QStringLiteral("8")};
    for (bool start : {true, false}) {
        auto* group = new QGroupBox(start ? QStringLiteral("Start") : QStringLiteral("Stop"), page);
        auto* form = new QFormLayout(group);
        TFloSpEdit* zeroC = floSpEdit(group, start ? "FloSpEditStartZeroC" : "FloSpEditStopZeroC",
                                      2, 0.05, -102.35, 102.4, 0);
        TFloSpEdit* threshold = floSpEdit(
            group, start ? "FloSpEditStartThreshold" : "FloSpEditStopThreshold", 0, 1, -2047, 2048, -12);
        QComboBox* divider =
            comboBox(group, start ? "ComboBoxStartDivider" : "ComboBoxStopDivider", dividers);
        auto* panel = new QWidget(group);
        panel->setObjectName(start ? QStringLiteral("PanelStartTOff") : QStringLiteral("PanelStopTOff"));
        TFloSpEdit* offset = floSpEdit(
            panel, start ? "FloSpEditStartThOffset" : "FloSpEditStopThOffset", 2, 1, -2047, 2047, -12);
        auto* panelLayout = new QFormLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->addRow(QStringLiteral("Thres. Off:"), offset);
        form->addRow(QStringLiteral("Zero C.:"), zeroC);
        form->addRow(QStringLiteral("Threshold:"), threshold);
        form->addRow(QStringLiteral("Divider:"), divider);
        form->addRow(panel);
        layout->addWidget(group);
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
    ComboBoxTimeRange = comboBox(page, "ComboBoxTimeRange", {});
    ButtonSaveAs = button(page, "ButtonSaveAs", QStringLiteral("Save As..."));
    ButtonDelete = button(page, "ButtonDelete", QStringLiteral("Delete"));
    QStringList tacNames;
    for (const char* name : cardlib::TacSettingNames)
        tacNames << QString::fromLatin1(name);

    auto* tac = new QGroupBox(QStringLiteral("TAC"), page);
    ComboboxTACSetting = comboBox(tac, "ComboboxTACSetting", tacNames);
    LabelTACDAC = new QLabel(QStringLiteral("TAC DAC:"), tac);
    LabelTACDAC->setObjectName(QStringLiteral("LabelTACDAC"));
    FloSpEditTACDAC = floSpEdit(tac, "FloSpEditTACDAC", 0, 1, 0, 4095, 2048);
    auto* tacLayout = new QGridLayout(tac);
    tacLayout->addWidget(new QLabel(QStringLiteral("TAC Setting:"), tac), 0, 0);
    tacLayout->addWidget(ComboboxTACSetting, 0, 1);
    tacLayout->addWidget(LabelTACDAC, 1, 0);
    tacLayout->addWidget(FloSpEditTACDAC, 1, 1);

    auto* delay = new QGroupBox(QStringLiteral("Delay"), page);
    ComboBoxDelay = comboBox(delay, "ComboBoxDelay", {});
    FloSpEditTACOffset = floSpEdit(delay, "FloSpEditTACOffset", 2, 1, 0, 0, 0);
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

    connect(ComboBoxTimeRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            TimeRangeChange();
    });
    connect(ComboboxTACSetting, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            TACSettingChange();
    });
    connect(ComboBoxDelay, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            UpdateTotals();
    });
    FloSpEditTACOffset->OnChange = [this](TFloSpEdit*) { UpdateTotals(); };
    connect(FloSpEditTACOffset, &QLineEdit::editingFinished, this, [this] { UpdateTotals(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(ButtonSaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    tabs->addTab(page, QStringLiteral("Time Ranges"));
}

void TFormLifetimeOptions::buildDelayPage(QTabWidget* tabs)
{
    TabDelays = new QWidget(tabs);
    auto* layout = new QFormLayout(TabDelays);
    for (int i = 0; i < cardlib::DelayCount; ++i) {
        const QByteArray name = "FloSpEditDelay" + QByteArray::number(i + 1);
        FloSpEditDelays[i] = floSpEdit(TabDelays, name.constData(), 1, i < 5 ? 0.1 : 1, 0, 0,
                                       cardlib::DefaultDelaysNs[i]);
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
    FloSpEditTACOffsetAdj1 = floSpEdit(adcs, "FloSpEditTACOffsetAdj1", 0, 1, 0, 4095, 0);
    FloSpEditTACOffsetAdj2 = floSpEdit(adcs, "FloSpEditTACOffsetAdj2", 0, 1, 0, 4095, 0);
    auto* adcLayout = new QFormLayout(adcs);
    adcLayout->addRow(CheckBoxUseADCA);
    adcLayout->addRow(QStringLiteral("TAC Offset Adjust:"), FloSpEditTACOffsetAdj1);
    adcLayout->addRow(CheckBoxUseADCB);
    adcLayout->addRow(QStringLiteral("TAC Offset Adjust:"), FloSpEditTACOffsetAdj2);
    CheckBoxDither = checkBox(TabTestSetup, "CheckBoxDither", QStringLiteral("Dither"), true);
    auto* delays = new QGroupBox(QStringLiteral("Signal Processing Delays"), TabTestSetup);
    FloSpEditTACQStopDelay = floSpEdit(delays, "FloSpEditTACQStopDelay", 0, 1, 0, 15, 2);
    FloSpEditTACResetLength = floSpEdit(delays, "FloSpEditTACResetLength", 0, 1, 0, 15, 10);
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

void TFormLifetimeOptions::showServiceControls(bool on)
{
    serviceShown_ = on;
    PanelStartTOff->setVisible(on);
    PanelStopTOff->setVisible(on);
    LabelTACDAC->setVisible(on);
    FloSpEditTACDAC->setVisible(on);
    LabelOffset->setVisible(on);
    PageControl->setTabVisible(PageControl->indexOf(TabTestSetup), on);
    PageControl->setTabVisible(PageControl->indexOf(TabDelays), on);
}

void TFormLifetimeOptions::ToggleServiceControls()
{
    showServiceControls(!serviceShown_);
}

void TFormLifetimeOptions::addTimeRange(std::unique_ptr<TTimeRangeObject> range)
{
    const bool was = updating_;
    updating_ = true;
    ComboBoxTimeRange->addItem(QString::fromLatin1(range->Record.name.c_str()));
    updating_ = was;
    ranges_.push_back(std::move(range));
}

void TFormLifetimeOptions::initialiseTimeRanges()
{
    TFRAM& fram = *card_.Fram();
    vexa::Registry& registry = vexa::Registry::instance();
    const std::string key = cardlib::RootKey + "\\TimeRanges";
    registry.createKey(vexa::Hive::LocalMachine, key);
    const std::vector<std::string> subKeys = registry.subKeys(vexa::Hive::LocalMachine, key);
    if (registry.keyExists(vexa::Hive::LocalMachine, key + "\\TimeRange0")) {
        // Every numbered range present, in number order: a deleted range
        // leaves a gap that must not hide the ranges after it.
        std::vector<int32_t> numbers;
        for (const std::string& name : subKeys)
            if (const int32_t n = timeRangeNumber(name); n >= 0)
                numbers.push_back(n);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (int32_t n : numbers) {
            auto range = std::make_unique<TTimeRangeObject>(this, n);
            try {
                range->Load();
            } catch (const vexa::ERegistryError&) {
                break;
            }
            range->LoadTACDAC(fram);
            addTimeRange(std::move(range));
        }
    } else {
        if (!subKeys.empty())
            vexa::messageBox(QStringLiteral("Darvo Time Range information from a previous version "
                                            "has been found.\nAll Time Range information will be "
                                            "reset to defaults."),
                             QStringLiteral("Darvo Warning"), vexa::MsgIcon::Warning);
        for (int32_t i = 0; i < TTimeRangeObject::FirstAddedIndex; ++i) {
            auto range = std::make_unique<TTimeRangeObject>(this, i);
            range->ImportDelayIndex();
            TTimeRangeObject& r = *range;
            addTimeRange(std::move(range));
            r.Save();
            r.LoadTACDAC(fram);
        }
    }
    fram.SetProgrammed(fram::MarkerTacDacs, true);
}

void TFormLifetimeOptions::updateFramLayout()
{
    TFRAM& fram = *card_.Fram();
    const uint16_t version = fram.ReadWord(fram::LayoutVersion);
    if (version >= 1 && version <= 255) {
        layoutVersion_ = version;
        return;
    }
    // An unprogrammed word is a card without any layout: nothing to carry
    // over, the card simply takes this layout.
    if (version == 0xFFFF) {
        fram.WriteWord(fram::LayoutVersion, 1);
        layoutVersion_ = 1;
        return;
    }
    if (vexa::messageBox(QStringLiteral("FRAM will be updated for new software version,\nContinue?"),
                         QStringLiteral("Darvo Card Warning"), vexa::MsgIcon::Warning,
                         vexa::MsgButtons::YesNo)
        != vexa::MrYes) {
        layoutVersion_ = 0;
        return;
    }
    int32_t b = fram.IsProgrammed(fram::MarkerThresholds)
                    ? static_cast<int16_t>(fram.ReadWord(fram::OldTacOffset))
                    : 0;
    if (b < -100 || b > 100)
        b = 0;
    options_->TACOffsetAdjust1 = uint16_t(b < 0 ? -b : 0);
    options_->TACOffsetAdjust2 = uint16_t(b < 0 ? 0 : b);
    for (auto& range : ranges_) {
        if (range->Index >= TTimeRangeObject::FirstAddedIndex)
            continue;
        const int32_t c = fram.ReadWord(uint16_t(fram::OldRangeOffsets + 6 * range->Index));
        if (range->Record.tacOffsetFixed == 0)
            range->Record.tacOffsetFixed = 100;
        range->Record.tacOffsetVar = options_->TACOffsetAdjust1 + range->Record.tacOffsetFixed - c;
        range->Save();
        range->SaveTACDAC(fram);
        range->ShowInForm();
    }
    fram.WriteWord(fram::LayoutVersion, 1);
    layoutVersion_ = 1;
    options_->ShowInForm();
    options_->Save(fram);
}

TTimeRangeObject* TFormLifetimeOptions::SelectedRange() const
{
    const int i = ComboBoxTimeRange->currentIndex();
    return i >= 0 && i < static_cast<int>(ranges_.size()) ? ranges_[size_t(i)].get() : nullptr;
}

void TFormLifetimeOptions::SelectTimeRange(int32_t position)
{
    if (position < 0 || position >= static_cast<int32_t>(ranges_.size()))
        return;
    currentTimeRange_ = position;
    ranges_[size_t(position)]->Apply(card_, options_->TACOffsetAdjust1, options_->TACOffsetAdjust2);
}

void TFormLifetimeOptions::SelectCurrentTimeRange()
{
    updating_ = true;
    ComboBoxTimeRange->setCurrentIndex(currentTimeRange_);
    updating_ = false;
    TimeRangeChange();
    RebuildCardInfo();
}

void TFormLifetimeOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SelectCurrentTimeRange();
}

QString TFormLifetimeOptions::TACSettingText() const
{
    return ComboboxTACSetting->currentText();
}

QString TFormLifetimeOptions::DelayText() const
{
    return ComboBoxDelay->currentText();
}

void TFormLifetimeOptions::TimeRangeChange()
{
    TTimeRangeObject* range = SelectedRange();
    if (!range) {
        ButtonSave->setEnabled(false);
        ButtonDelete->setEnabled(false);
        return;
    }
    range->ShowInForm();
    ButtonDelete->setEnabled(range->Index >= TTimeRangeObject::FirstAddedIndex);
    ButtonSave->setEnabled(true);
}

void TFormLifetimeOptions::TACSettingChange()
{
    updating_ = true;
    ComboBoxTimeRange->setCurrentIndex(-1);
    updating_ = false;
    ButtonSave->setEnabled(false);
    ButtonDelete->setEnabled(false);
}

void TFormLifetimeOptions::SaveClick()
{
    TTimeRangeObject* range = SelectedRange();
    if (!range)
        return;
    range->ReadFromForm();
    range->ShowInForm();
    range->Save();
    range->SaveTACDAC(*card_.Fram());
}

int32_t TFormLifetimeOptions::firstUnusedIndex() const
{
    int32_t index = 0;
    while (std::any_of(ranges_.begin(), ranges_.end(),
                       [index](const auto& r) { return r->Index == index; }))
        ++index;
    return index;
}

void TFormLifetimeOptions::SaveAsClick()
{
    QString name;
    for (;;) {
        TFormLifetimeOptionsSave dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        name = dialog.Name();
        const bool exists = std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) {
            return QString::fromLatin1(r->Record.name.c_str()).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!exists)
            break;
        vexa::messageBox("'" + name + "' already exists. Please choose a different name.",
                         QStringLiteral("Error"), vexa::MsgIcon::Error);
    }
    const int32_t index = firstUnusedIndex();
    // Its TAC DAC needs a FRAM word of its own below the threshold offsets.
    if (TTimeRangeObject::TacDacAddress(index) == 0) {
        vexa::messageBox(QStringLiteral("No more time ranges can be saved."),
                         QStringLiteral("Error"), vexa::MsgIcon::Error);
        return;
    }
    auto range = std::make_unique<TTimeRangeObject>(this, index);
    const int32_t tac = std::max(ComboboxTACSetting->currentIndex(), 0);
    // A range derived from the one shown keeps its offsets and, for the same
    // TAC setting, its calibration; otherwise the TAC setting's own.
    double calibration = cardlib::factoryTimeRange(tac).tacCalibration;
    if (shownRange_) {
        range->Record = shownRange_->Record;
        if (shownRange_->Record.tacIndex == tac && shownRange_->Record.tacCalibration > 0)
            calibration = shownRange_->Record.tacCalibration;
    }
    range->Record.name = name.toLatin1().toStdString();
    range->SetCalibration(calibration);
    range->ReadFromForm();
    TTimeRangeObject& added = *range;
    addTimeRange(std::move(range));
    updating_ = true;
    ComboBoxTimeRange->setCurrentIndex(ComboBoxTimeRange->count() - 1);
    updating_ = false;
    TimeRangeChange();
    added.Save();
    added.SaveTACDAC(*card_.Fram());
}

void TFormLifetimeOptions::DeleteClick()
{
    TTimeRangeObject* range = SelectedRange();
    if (!range || range->Index < TTimeRangeObject::FirstAddedIndex)
        return;
    const int position = ComboBoxTimeRange->currentIndex();
    range->DeleteKey();
    if (shownRange_ == range)
        shownRange_ = nullptr;
    ranges_.erase(ranges_.begin() + position);
    if (currentTimeRange_ > position)
        --currentTimeRange_;
    else if (currentTimeRange_ == position)
        currentTimeRange_ = std::max(position - 1, 0);
    updating_ = true;
    ComboBoxTimeRange->removeItem(position);
    ComboBoxTimeRange->setCurrentIndex(std::max(position - 1, 0));
    updating_ = false;
    TimeRangeChange();
}

void TFormLifetimeOptions::OKClick()
{
    if (SelectedRange())
        currentTimeRange_ = ComboBoxTimeRange->currentIndex();
    options_->ReadFromForm();
    // The delay list and the total show the sums of the delays just taken.
    RebuildDelayList();
    UpdateTotals();
    options_->ApplyToCard(card_);
    options_->Save(*card_.Fram());
}

void TFormLifetimeOptions::DefaultsClick()
{
    if (vexa::messageBox(QStringLiteral("This will reset all delay values to defaults and you will "
                                        "lose any unapplied changes.\n\nAre you sure?"),
                         QStringLiteral("Warning"), vexa::MsgIcon::Warning, vexa::MsgButtons::YesNo)
        != vexa::MrYes)
        return;
    TFRAM& fram = *card_.Fram();
    // The offset adjusts share the delays' marker but are the card's TAC
    // calibration, not delays: they survive the reset.
    const uint16_t adjust1 = options_->TACOffsetAdjust1, adjust2 = options_->TACOffsetAdjust2;
    fram.SetProgrammed(fram::MarkerDelays, false);
    options_->Load(fram);
    options_->TACOffsetAdjust1 = adjust1;
    options_->TACOffsetAdjust2 = adjust2;
    options_->ApplyToCard(card_);
    options_->ShowInForm();
}

void TFormLifetimeOptions::RebuildDelayList()
{
    delaySums_ = options_->DelaySums();
    const int selected = ComboBoxDelay->currentIndex();
    updating_ = true;
    ComboBoxDelay->clear();
    ComboBoxDelay->addItem(QStringLiteral("0"));
    for (size_t i = 1; i < delaySums_.size(); ++i)
        ComboBoxDelay->addItem(format("%.1f", delaySums_[i]));
    ComboBoxDelay->setCurrentIndex(std::max(selected, 0));
    updating_ = false;
}

void TFormLifetimeOptions::UpdateTotals()
{
    const double step = shownRange_ ? shownRange_->TimePerOffsetStep : 0.0;
    const double offset = FloSpEditTACOffset->GetValue();
    const int i = std::clamp(ComboBoxDelay->currentIndex(), 0, cardlib::MaxDelayIndex);
    LabelTotalDelay->setText(format("Total: %.2f ns ", double(delaySums_[size_t(i)]) - offset));
    const double steps = step > 0 ? std::nearbyint(offset / step) : 0.0;
    LabelOffset->setText(QStringLiteral("(TAC Offset: %1)").arg(static_cast<int>(steps)));
}

void TFormLifetimeOptions::RebuildCardInfo()
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Card Type"), QStringLiteral("Issue D or later")});
    if (card_.Firmware() != 0)
        rows.append({QStringLiteral("Firmware Ver"), QString::number(card_.Firmware())});
    rows.append({QStringLiteral("WD Ver"), format("%f", card_.DriverVersion())});
    QString version = QStringLiteral("%1.%2.%3.%4")
                          .arg(VEXA_VERSION_MAJOR)
                          .arg(VEXA_VERSION_MINOR)
                          .arg(VEXA_VERSION_PATCH)
                          .arg(VEXA_VERSION_TWEAK);
    if (VEXA_PRERELEASE)
        version += QStringLiteral(" Pre-release");
    rows.append({QStringLiteral("DLL Ver"), version});
    if (card_.Firmware() > 45)
        rows.append({QStringLiteral("Memory Installed"),
                     QStringLiteral("%1K channels").arg(card_.MemorySize() / 1024)});
    if (layoutVersion_ != 0)
        rows.append({QStringLiteral("FRAM MemMap Ver"), QString::number(layoutVersion_)});
    rows.append({QStringLiteral("ADC Freq"), QStringLiteral("%1 MHz").arg(card_.ReadADCClock())});
    ValueListEditorParams->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        ValueListEditorParams->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        ValueListEditorParams->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

void TFormLifetimeOptions::ThresholdOffsetChange(bool start)
{
    TFloSpEdit* offset = start ? FloSpEditStartThOffset : FloSpEditStopThOffset;
    TFloSpEdit* threshold = start ? FloSpEditStartThreshold : FloSpEditStopThreshold;
    const double v = offset->GetValue();
    threshold->SetMaxValue(2047 - v);
    threshold->SetMinValue(-2047 - v);
}

void TFormLifetimeOptions::OpenFramWindow()
{
    TFormFRAM window(card_.Fram(), this);
    window.exec();
}

bool TFormLifetimeOptions::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_S && m == (Qt::ControlModifier | Qt::AltModifier)) {
        ToggleServiceControls();
        return true;
    }
    if (key == Qt::Key_F12
        && (m == (Qt::ControlModifier | Qt::AltModifier) || m == (Qt::ControlModifier | Qt::ShiftModifier))) {
        if (serviceShown_)
            OpenFramWindow();
        return true;
    }
    return false;
}

bool TFormLifetimeOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleKey(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

TFormLifetimeOptionsLive::TFormLifetimeOptionsLive(TTCSPCCard& card, QWidget* parent)
    : TFormLifetimeOptions(card, parent)
{
    ButtonApply = button(this, "ButtonApply", QStringLiteral("Apply"));
    ButtonOK->setDefault(false);
    ButtonApply->setDefault(true);
    ButtonApply->installEventFilter(this);
    if (auto* row = findChild<QHBoxLayout*>(QStringLiteral("ButtonRow")))
        row->addWidget(ButtonApply);
    connect(ButtonApply, &QPushButton::clicked, this, [this] { OKClick(); });
    FloSpEditTACDAC->OnChange = [this](TFloSpEdit*) { TACDACChange(); };
}

void TFormLifetimeOptionsLive::TACDACChange()
{
    TTimeRangeObject* range = SelectedRange();
    if (!range)
        return;
    range->ReadFromForm();
    range->Apply(Card(), Options().TACOffsetAdjust1, Options().TACOffsetAdjust2);
}
