#include "analysis/OneOperandDialogs.h"

#include "analysis/ScanTransforms.h"
#include "core/TMeasContainer.h"
#include "core/TimeUnits.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

QLabel* addLabel(QWidget* owner, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, owner);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* addEdit(QWidget* owner, const char* name)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QString sourceName(const TMeasContainer* container)
{
    return container ? QString::fromLatin1(container->GetDescription().c_str()) : QString();
}

std::string latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

QString formatted2(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return QString::fromLatin1(text);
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
    row->addWidget(addLabel(Bevel1, "Label2", QStringLiteral("by a factor of")));
    EditFactor = addEdit(Bevel1, "EditFactor");
    row->addWidget(EditFactor);
    body()->addLayout(row);
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TDataScaleDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelMeas->setText(QStringLiteral("Scale '") + sourceName(SourceContainer) + QStringLiteral("'"));
    EditFactor->clear();
}

void TDataScaleDlg::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::ScaleScans(*SourceContainer, latin1(EditFactor->text()), Naming()));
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
    row->addWidget(addLabel(Bevel1, "Label1", QStringLiteral("Subtract Line: Y =")));
    EditYValue = addEdit(Bevel1, "EditYValue");
    row->addWidget(EditYValue);
    body()->addLayout(row);
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TDataSubBaseLineDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelFromMeas->setText(QStringLiteral("From '") + sourceName(SourceContainer) + QStringLiteral("'"));
    EditYValue->clear();
}

void TDataSubBaseLineDlg::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::SubtractBaseLine(*SourceContainer, latin1(EditYValue->text()), Naming()));
}

// --- Crop range ------------------------------------------------------------

TDataCropRangeDlg::TDataCropRangeDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataCropRangeDlg"));
    setWindowTitle(QStringLiteral("Crop Data Range"));
    LabelFromMeas = addLabel(Bevel1, "LabelFromMeas", {});
    body()->addWidget(LabelFromMeas);
    auto* row = new QHBoxLayout;
    row->addWidget(addLabel(Bevel1, "Label1", QStringLiteral("To:")));
    EditStart = addEdit(Bevel1, "EditStart");
    row->addWidget(EditStart);
    row->addWidget(addLabel(Bevel1, "Label2", QStringLiteral("to")));
    EditStop = addEdit(Bevel1, "EditStop");
    row->addWidget(EditStop);
    LabelUnits = addLabel(Bevel1, "LabelUnits", {});
    row->addWidget(LabelUnits);
    body()->addLayout(row);
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TDataCropRangeDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    LabelFromMeas->setText(QStringLiteral("Crop the Range of '") + sourceName(SourceContainer) +
                           QStringLiteral("'"));
    TPlot2DDlg* window = SourceWindow();
    if (!window)
        return;
    lifetimeWindow_ = dynamic_cast<TPlot2dLifetimeDlg*>(window) != nullptr;
    double start = window->visibleXMin();
    double stop = window->visibleXMax();
    if (lifetimeWindow_) {
        std::string unit;
        double startNs = start;
        double stopNs = stop;
        ChooseTimeRangeUnit(startNs, stopNs, start, stop, unitFactor_, unit);
        LabelUnits->setText(QString::fromLatin1(unit.c_str()));
    } else {
        unitFactor_ = 1;
        if (SourceContainer)
            LabelUnits->setText(QString::fromLatin1(SourceContainer->GetXUnit().c_str()));
    }
    EditStart->setText(formatted2(start));
    EditStop->setText(formatted2(stop));
}

void TDataCropRangeDlg::OKBtnClick()
{
    const auto start = vexa::parseTypedNumber(latin1(EditStart->text()));
    const auto stop = vexa::parseTypedNumber(latin1(EditStop->text()));
    if (!start || !stop || !SourceContainer)
        return;
    const double factor = lifetimeWindow_ ? unitFactor_ : 1.0;
    DeliverResults(vexa::CropScans(*SourceContainer, static_cast<float>(*start * factor),
                                   static_cast<float>(*stop * factor), Naming()));
}

// --- Reverse -----------------------------------------------------------------

TFormDataReverse::TFormDataReverse(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("FormDataReverse"));
    setWindowTitle(QStringLiteral("Reverse Data"));
    LabelMeas = addLabel(Bevel1, "LabelMeas", {});
    body()->addWidget(LabelMeas);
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
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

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

void TDataSmoothDlg::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::SmoothScans(*SourceContainer, std::max(0, ComboBoxPoints->currentIndex())));
}

// --- Differentiate -----------------------------------------------------------

TDataDifferentiateDlg::TDataDifferentiateDlg(TPlot2DDlg& window, QWidget* parent) : TDataSmoothDlg(window, parent)
{
    setObjectName(QStringLiteral("DataDifferentiateDlg"));
    setWindowTitle(QStringLiteral("Differentiate Data"));
    CheckBoxSmoothFirst = new QCheckBox(QStringLiteral("Smooth First -"), Bevel1);
    CheckBoxSmoothFirst->setObjectName(QStringLiteral("CheckBoxSmoothFirst"));
    CheckBoxSmoothFirst->setChecked(true);
    connect(CheckBoxSmoothFirst, &QCheckBox::clicked, this, &TDataDifferentiateDlg::CheckBoxSmoothFirstClick);
    body()->insertWidget(1, CheckBoxSmoothFirst);
    auto* row = new QHBoxLayout;
    row->addWidget(addLabel(Bevel1, "Label2", QStringLiteral("Order:")));
    ComboBoxOrder = new QComboBox(Bevel1);
    ComboBoxOrder->setObjectName(QStringLiteral("ComboBoxOrder"));
    ComboBoxOrder->setEditable(true);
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

void TDataDifferentiateDlg::showEvent(QShowEvent* event)
{
    TDataSmoothDlg::showEvent(event);
    ComboBoxOrder->setCurrentIndex(0);
}

void TDataDifferentiateDlg::CheckBoxSmoothFirstClick()
{
    const bool on = CheckBoxSmoothFirst->isChecked();
    LabelNumPoints->setEnabled(on);
    ComboBoxPoints->setEnabled(on);
}

void TDataDifferentiateDlg::OKBtnClick()
{
    if (!SourceContainer)
        return;
    std::optional<int> points;
    if (CheckBoxSmoothFirst->isChecked() && ComboBoxPoints->currentIndex() >= 0)
        points = ComboBoxPoints->currentIndex();
    // An order typed into the edit field rather than chosen selects no item.
    std::optional<int> order;
    if (const int index = ComboBoxOrder->findText(ComboBoxOrder->currentText(), Qt::MatchExactly); index >= 0)
        order = index;
    DeliverResults(vexa::DifferentiateScans(*SourceContainer, points, order));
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

void TDataIntegrateDlg::OKBtnClick()
{
    if (SourceContainer)
        DeliverResults(vexa::IntegrateScans(*SourceContainer));
}
