/*
 * Builds the transform dialogs for a single source and hands their inputs to the scan workflows.
 * Each constructor lays out its fields and registers a run callable through connectRun. Each
 * showEvent then rewrites the texts from the current SourceContainer and puts the entry fields
 * back to a starting state. A run reads the fields, calls the matching function of
 * ScanTransforms.h and passes what it returns to DeliverResults. The callable returns false only
 * when an entry was refused; without a source container it does nothing and still returns true.
 * The differentiate dialog is built on the smooth dialog and changes its behaviour through virtual
 * methods.
 */
#include "analysis/OneOperandDialogs.h"

#include "analysis/ScanTransforms.h"
#include "core/TMeasContainer.h"
#include "core/TimeUnits.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>


namespace {

// Factors and levels keep six decimals: a small factor stays what it is.
constexpr int kFactorDecimals = 6;

// The object name is set apart from the caption, so a label whose text changes on each show can
// still be found by name. The owner is the Qt parent and deletes the label.
QLabel* addLabel(QWidget* owner, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, owner);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A number field named by the label before it.
TFloSpEdit* addEdit(QWidget* owner, const char* name, QLabel* label, int decimals)
{
    auto* edit = new TFloSpEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDecPlaces(decimals);
    label->setBuddy(edit);
    return edit;
}

QString sourceName(const TMeasContainer* container)
{
    // Without a container the name is empty, so a caption then reads "Scale ''". The description's
    // bytes are taken as Latin-1, one character each.
    return container ? QString::fromLatin1(container->GetDescription().c_str()) : QString();
}

// The number a scan's new name carries: as short as it is exact.
std::string nameText(double value)
{
    // Fifteen significant digits hide the binary rounding of a typed decimal: 0.1 gives "0.1",
    // where seventeen digits would give "0.10000000000000001". The factor or level reaches the
    // transform only as this text, so using fewer digits here would change the numbers computed as
    // well as the name.
    return QString::number(value, 'g', 15).toStdString();
}

} // namespace

// --- Scale ---------------------------------------------------------------

TDataScaleDlg::TDataScaleDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataScaleDlg"));
    setWindowTitle(QStringLiteral("Scale Data"));
    LabelMeas = addLabel(Bevel1, "LabelMeas", {});
    body()->addWidget(LabelMeas);
    auto* row = new QHBoxLayout;
    QLabel* label = addLabel(Bevel1, "Label2", QStringLiteral("by a factor of"));
    row->addWidget(label);
    EditFactor = addEdit(Bevel1, "EditFactor", label, kFactorDecimals);
    row->addWidget(EditFactor);
    body()->addLayout(row);
    connectRun([this] { return OKBtnClick(); });
}

// The caption is built on each show and not in the constructor, so it follows the container that
// is the source at that moment. The factor of an earlier use is cleared and has to be typed again.
void TDataScaleDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelMeas->setText(QStringLiteral("Scale '") + sourceName(SourceContainer) + QStringLiteral("'"));
    EditFactor->clear();
}

bool TDataScaleDlg::OKBtnClick()
{
    const double factor = EditFactor->GetValue();
    // Zero is refused before the source is looked at, so the operator gets the message even when
    // there is nothing to scale. The comparison is exact: the smallest factor the six decimals can
    // hold, 0.000001, goes through, and so does a negative one.
    if (factor == 0)
        return refuseZero(*EditFactor, "it would make every point 0");
    if (SourceContainer)
        DeliverResults(vexa::ScaleScans(*SourceContainer, nameText(factor), Naming()));
    return true;
}

// --- Subtract base line ----------------------------------------------------

TDataSubBaseLineDlg::TDataSubBaseLineDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataSubBaseLineDlg"));
    setWindowTitle(QStringLiteral("Subtract Base Line"));
    LabelFromMeas = addLabel(Bevel1, "LabelFromMeas", {});
    body()->addWidget(LabelFromMeas);
    auto* row = new QHBoxLayout;
    QLabel* label = addLabel(Bevel1, "Label1", QStringLiteral("Subtract Line: Y ="));
    row->addWidget(label);
    EditYValue = addEdit(Bevel1, "EditYValue", label, kFactorDecimals);
    row->addWidget(EditYValue);
    body()->addLayout(row);
    connectRun([this] { return OKBtnClick(); });
}

// As in the scale dialog, the caption follows the current source and the level starts empty on
// each show.
void TDataSubBaseLineDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelFromMeas->setText(QStringLiteral("From '") + sourceName(SourceContainer) + QStringLiteral("'"));
    EditYValue->clear();
}

bool TDataSubBaseLineDlg::OKBtnClick()
{
    const double value = EditYValue->GetValue();
    // Only an exact 0 is refused. A negative level is valid and raises the points: subtracting -5
    // adds 5 to each.
    if (value == 0)
        return refuseZero(*EditYValue, "it would change nothing");
    if (SourceContainer)
        DeliverResults(vexa::SubtractBaseLine(*SourceContainer, nameText(value), Naming()));
    return true;
}

// --- Crop range ------------------------------------------------------------

TDataCropRangeDlg::TDataCropRangeDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataCropRangeDlg"));
    setWindowTitle(QStringLiteral("Crop Data Range"));
    LabelFromMeas = addLabel(Bevel1, "LabelFromMeas", {});
    body()->addWidget(LabelFromMeas);
    auto* row = new QHBoxLayout;
    QLabel* label = addLabel(Bevel1, "Label1", QStringLiteral("To:"));
    row->addWidget(label);
    EditStart = addEdit(Bevel1, "EditStart", label, 2);
    row->addWidget(EditStart);
    label = addLabel(Bevel1, "Label2", QStringLiteral("to"));
    row->addWidget(label);
    EditStop = addEdit(Bevel1, "EditStop", label, 2);
    row->addWidget(EditStop);
    LabelUnits = addLabel(Bevel1, "LabelUnits", {});
    row->addWidget(LabelUnits);
    body()->addLayout(row);
    // connectRun takes a callable that returns bool, while this OKBtnClick returns nothing because
    // it refuses no entry. The wrapper therefore always reports success.
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

// Fills the edits from what the source window shows now, and sets lifetimeWindow_ and unitFactor_,
// which OKBtnClick needs to turn the edits back into the scan's x unit. The two members and the
// edits must be changed together, or the crop limits come out in the wrong scale.
void TDataCropRangeDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelFromMeas->setText(QStringLiteral("Crop the Range of '") + sourceName(SourceContainer) +
                           QStringLiteral("'"));
    // Without a source window only the caption is renewed; the edits, the unit label and the
    // conversion factor keep what they held before.
    TPlot2DDlg* window = SourceWindow();
    if (!window)
        return;
    lifetimeWindow_ = dynamic_cast<TPlot2dLifetimeDlg*>(window) != nullptr;
    double start = window->visibleXMin();
    double stop = window->visibleXMax();
    if (lifetimeWindow_) {
        // The visible limits are copied first because start and stop also receive the converted
        // values. If the chosen unit holds 1000 ns, a visible range of 2000 to 5000 ns appears as
        // 2 to 5 and unitFactor_ becomes 1000.
        std::string unit;
        double startNs = start;
        double stopNs = stop;
        ChooseTimeRangeUnit(startNs, stopNs, start, stop, unitFactor_, unit);
        LabelUnits->setText(QString::fromLatin1(unit.c_str()));
    } else {
        // Outside a lifetime window the edits are in the scan's own x unit, so nothing is
        // converted and the label shows the unit the container gives.
        unitFactor_ = 1;
        if (SourceContainer)
            LabelUnits->setText(QString::fromLatin1(SourceContainer->GetXUnit().c_str()));
    }
    EditStart->SetValue(start);
    EditStop->SetValue(stop);
}

void TDataCropRangeDlg::OKBtnClick()
{
    const double start = EditStart->GetValue();
    const double stop = EditStop->GetValue();
    if (!SourceContainer)
        return;
    // Undoes the conversion made in showEvent: 2 to 5 with a factor of 1000 goes back to 2000 to
    // 5000 ns. The product is formed in double and narrowed to float once, at the call.
    const double factor = lifetimeWindow_ ? unitFactor_ : 1.0;
    DeliverResults(vexa::CropScans(*SourceContainer, static_cast<float>(start * factor),
                                   static_cast<float>(stop * factor), Naming()));
}

// --- Reverse -----------------------------------------------------------------

TFormDataReverse::TFormDataReverse(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("FormDataReverse"));
    setWindowTitle(QStringLiteral("Reverse Data"));
    LabelMeas = addLabel(Bevel1, "LabelMeas", {});
    body()->addWidget(LabelMeas);
    // There is no entry to refuse, so the run always reports success.
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TFormDataReverse::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelMeas->setText(QStringLiteral("Reverse '") + sourceName(SourceContainer) +
                       QStringLiteral("' Data on X Axis"));
}

void TFormDataReverse::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::ReverseScans(*SourceContainer, Naming()));
}

// --- Smooth ------------------------------------------------------------------

TDataSmoothDlg::TDataSmoothDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataSmoothDlg"));
    setWindowTitle(QStringLiteral("Smooth Data (Binomial)"));
    LabelMeas = addLabel(Bevel1, "LabelMeas", {});
    body()->addWidget(LabelMeas);
    auto* row = new QHBoxLayout;
    LabelNumPoints = addLabel(Bevel1, "LabelNumPoints", QStringLiteral("Number of Points:"));
    row->addWidget(LabelNumPoints);
    ComboBoxPoints = new QComboBox(Bevel1);
    ComboBoxPoints->setObjectName(QStringLiteral("ComboBoxPoints"));
    ComboBoxPoints->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")});
    row->addWidget(ComboBoxPoints);
    body()->addLayout(row);
    // OKBtnClick is virtual, and the call is resolved when the run happens, long after
    // construction. TDataDifferentiateDlg therefore gets its own override run through this one
    // connection and makes none itself.
    connectRun([this] { return OKBtnClick(); });
}

// Supplies the caption that showEvent displays, so a derived dialog changes the wording by
// overriding this method alone.
QString TDataSmoothDlg::sourceLabel(const QString& name) const
{
    return QStringLiteral("Smooth '") + name + QStringLiteral("'");
}

void TDataSmoothDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelMeas->setText(sourceLabel(sourceName(SourceContainer)));
    ComboBoxPoints->setCurrentIndex(0);
}

bool TDataSmoothDlg::OKBtnClick()
{
    // The workflow gets the list index, not the number of points: "3" is 0 and "7" is 2. A combo
    // box without a selection has index -1, which is raised to 0 and so smooths with 3 points.
    if (SourceContainer)
        DeliverResults(vexa::SmoothScans(*SourceContainer, std::max(0, ComboBoxPoints->currentIndex())));
    return true;
}

// --- Differentiate -----------------------------------------------------------

TDataDifferentiateDlg::TDataDifferentiateDlg(TPlot2DDlg& window, QWidget* parent) : TDataSmoothDlg(window, parent)
{
    // The base constructor has already set its own object name and title; these replace them.
    setObjectName(QStringLiteral("DataDifferentiateDlg"));
    setWindowTitle(QStringLiteral("Differentiate Data"));
    CheckBoxSmoothFirst = new QCheckBox(QStringLiteral("Smooth First -"), Bevel1);
    CheckBoxSmoothFirst->setObjectName(QStringLiteral("CheckBoxSmoothFirst"));
    // The box starts checked, which matches the points list being enabled when created. Setting it
    // in code does not emit clicked, so the slot that enables or disables the list runs only when
    // the operator clicks.
    CheckBoxSmoothFirst->setChecked(true);
    connect(CheckBoxSmoothFirst, &QCheckBox::clicked, this, &TDataDifferentiateDlg::CheckBoxSmoothFirstClick);
    // The base constructor has already added the source label and the points row. In a body that
    // started empty, index 1 puts the box between the two.
    body()->insertWidget(1, CheckBoxSmoothFirst);
    auto* row = new QHBoxLayout;
    row->addWidget(addLabel(Bevel1, "Label2", QStringLiteral("Order:")));
    ComboBoxOrder = new QComboBox(Bevel1);
    ComboBoxOrder->setObjectName(QStringLiteral("ComboBoxOrder"));
    ComboBoxOrder->setEditable(true);
    // Typed text must not become a list entry, since OKBtnClick accepts whatever the list
    // contains.
    ComboBoxOrder->setInsertPolicy(QComboBox::NoInsert);
    for (const char* order : {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"})
        ComboBoxOrder->addItem(QString::fromLatin1(order));
    row->addWidget(ComboBoxOrder);
    body()->addLayout(row);
}

QString TDataDifferentiateDlg::sourceLabel(const QString& name) const
{
    return QStringLiteral("Differentiate '") + name + QStringLiteral("'");
}

// The base resets the caption and the points, and the order goes back to "1st". The smoothing box
// is left alone, so the operator's last choice stays, along with the matching state of the points
// list.
void TDataDifferentiateDlg::showEvent(QShowEvent* event)
{
    TDataSmoothDlg::showEvent(event);
    ComboBoxOrder->setCurrentIndex(0);
}

// The points matter only when smoothing comes first, so their label and list are greyed out
// together with it.
void TDataDifferentiateDlg::CheckBoxSmoothFirstClick()
{
    const bool on = CheckBoxSmoothFirst->isChecked();
    LabelNumPoints->setEnabled(on);
    ComboBoxPoints->setEnabled(on);
}

bool TDataDifferentiateDlg::OKBtnClick()
{
    // An order typed into the edit field is taken when it is one of the
    // list's, and refused otherwise.
    const QString typed = ComboBoxOrder->currentText();
    // The typed text is looked up because the current index need not follow what is being typed.
    // The match is exact: "2nd" gives 1, while "2" gives -1 and is refused.
    const int order = ComboBoxOrder->findText(typed, Qt::MatchExactly);
    if (order < 0) {
        vexa::messageBox(vexa::typedValueMessage(typed, "order", "Order") + QStringLiteral(": choose one of the list."),
                         QStringLiteral("Error"), vexa::MsgIcon::Error);
        // Focus returns to the order field so that it can be corrected at once.
        ComboBoxOrder->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!SourceContainer)
        return true;
    // An empty optional means no smoothing before the differences; otherwise it holds the list
    // index, as in the smooth dialog. The order is passed as an index too, so "1st" goes on as 0.
    std::optional<int> points;
    if (CheckBoxSmoothFirst->isChecked() && ComboBoxPoints->currentIndex() >= 0)
        points = ComboBoxPoints->currentIndex();
    DeliverResults(vexa::DifferentiateScans(*SourceContainer, points, order));
    return true;
}

// --- Integrate ---------------------------------------------------------------

TDataIntegrateDlg::TDataIntegrateDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataIntegrateDlg"));
    setWindowTitle(QStringLiteral("Integrate Data"));
    LabelMeas = addLabel(Bevel1, "LabelMeas", {});
    body()->addWidget(LabelMeas);
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TDataIntegrateDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelMeas->setText(QStringLiteral("Integrate '") + sourceName(SourceContainer) + QStringLiteral("'"));
}

// No Naming() is passed here, unlike scale, base line, crop and reverse; smooth and differentiate
// do without it as well.
void TDataIntegrateDlg::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::IntegrateScans(*SourceContainer));
}
