/*
 * Asks for the settings of a printed plot and for the pixel size of an exported picture. The print
 * form works on one settings record, which it loads at construction and copies into the controls.
 * The colour editor holds a pointer into that record, while the check boxes are gathered when the
 * form is accepted. Both buttons end in done(), and accepting is the path that saves. The metafile
 * form stores nothing itself: its getters read the controls directly, and the size fields are
 * filled each time it is shown.
 */
#include "plots/TFormPrint.h"

#include "plots/PlotPrinter.h"

#include "plots/ColourEntryEditor.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The parent owns the box and the layout only places it, so callers can keep the returned pointer
// for as long as the parent lives.
QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* caption, const char* name)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

// Without a primary screen the answer is 1024 x 768, so callers need no test for an empty size.
QSize screenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

} // namespace

TFormPrint::TFormPrint(QWidget* window, QPrinter* printer) : QDialog(window), printer_(printer)
{
    setObjectName("FormPrint");
    setWindowTitle(QStringLiteral("Print"));
    auto* main = new QVBoxLayout(this);
    auto* printerRow = new QHBoxLayout;
    auto* label3 = new QLabel(QStringLiteral("Printer: "), this);
    label3->setObjectName("Label3");
    printerName_ = new QLabel(this);
    printerName_->setObjectName("LabelPrinterDetials");
    printerName_->setWordWrap(true);
    auto* setup = new QPushButton(QStringLiteral("Setup..."), this);
    setup->setObjectName("ButtonSetupPrinter");
    printerRow->addWidget(label3);
    printerRow->addWidget(printerName_, 1);
    printerRow->addWidget(setup);
    main->addLayout(printerRow);

    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous"), this);
    misc->setObjectName("GroupBox1");
    auto* ml = new QVBoxLayout(misc);
    printLogo_ = checkBox(misc, ml, "Print Logo", "CheckBoxPrintLogo");
    printFilename_ = checkBox(misc, ml, "Print Annotation", "CheckBoxPrintFilename");
    printProperties_ = checkBox(misc, ml, "Print Properties", "CheckBoxPrintProperties");
    // The box is greyed but still takes part in both copies, so the stored value is shown and goes
    // back to the registry unchanged.
    printProperties_->setEnabled(false);
    printGrid_ = checkBox(misc, ml, "Print Grid", "CheckBoxPrintGrid");
    printTitle_ = checkBox(misc, ml, "Print Title", "CheckBoxPrintTitle");
    main->addWidget(misc);
    useScreen_ = new QCheckBox(QStringLiteral("Use Screen Colors"), this);
    useScreen_->setObjectName("CheckBoxUseScreenOptions");
    main->addWidget(useScreen_);
    colourGroup_ = new QGroupBox(QStringLiteral("Printer Colour Options"), this);
    colourGroup_->setObjectName("GroupBox3");
    // The editor is given the address of settings_.Colours before the record is loaded. That is
    // why the record must be filled in place below and the editor's controls refreshed afterwards
    // by SettingsToControls.
    colours_ = new vexa::ColourEntryEditor(colourGroup_, &settings_.Colours,
                                           QStringLiteral("Change..."),
                                           QStringLiteral("ButtonChangeColor"));
    main->addWidget(colourGroup_);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Print"), this);
    ok->setObjectName("ButtonOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("ButtonCancel");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, &TFormPrint::setupPrinter);
    connect(useScreen_, &QCheckBox::clicked, this, &TFormPrint::useScreenOptionsClicked);

    // The order matters: the record is loaded first, then shown, and the line controls are settled
    // last, from what the editor then holds.
    LoadPrintOptions(settings_);
    SettingsToControls();
    EnableLineControls();
}

// setChecked does not emit clicked, so useScreenOptionsClicked does not run from here and the
// colour group has to be enabled or greyed explicitly.
void TFormPrint::SettingsToControls()
{
    printLogo_->setChecked(settings_.PrintLogo);
    printFilename_->setChecked(settings_.PrintFilename);
    printProperties_->setChecked(settings_.PrintProperties);
    printGrid_->setChecked(settings_.PrintGrid);
    printTitle_->setChecked(settings_.PrintTitle);
    useScreen_->setChecked(settings_.UseScreenOptions);
    colours_->entriesToControls();
    colourGroup_->setEnabled(!settings_.UseScreenOptions);
    showPrinterName();
}

// The colour entries are absent here because the editor works on them in the record itself.
void TFormPrint::ControlsToSettings()
{
    settings_.PrintLogo = printLogo_->isChecked();
    settings_.PrintFilename = printFilename_->isChecked();
    settings_.PrintProperties = printProperties_->isChecked();
    settings_.PrintGrid = printGrid_->isChecked();
    settings_.PrintTitle = printTitle_->isChecked();
    settings_.UseScreenOptions = useScreen_->isChecked();
}

void TFormPrint::EnableLineControls()
{
    colours_->EnableLineControls();
}

// By the time clicked arrives the box already has its new state. When the group comes back, Qt
// enables the children with it, so the editor has to settle its line controls again.
void TFormPrint::useScreenOptionsClicked()
{
    const bool own = !useScreen_->isChecked();
    colourGroup_->setEnabled(own);
    settings_.UseScreenOptions = !own;
    if (own)
        colours_->EnableLineControls();
}

// A form made with a null printer shows an empty name.
void TFormPrint::showPrinterName()
{
    printerName_->setText(printer_ ? vexa::printerDescription(*printer_) : QString());
}

// The name is read again only when choosePrinter reports a choice; otherwise the label still
// describes the unchanged printer.
void TFormPrint::setupPrinter()
{
    if (printer_ && vexa::ui().choosePrinter(*printer_))
        showPrinterName();
}

// QDialog's accept and reject both arrive here, so this one place decides about saving. The width
// still held in the editor is stored first, because SavePrintOptions writes the record as it
// stands at that moment.
void TFormPrint::done(int result)
{
    if (result == QDialog::Accepted) {
        colours_->storeWidth();
        ControlsToSettings();
        SavePrintOptions(settings_);
    }
    QDialog::done(result);
}

// ---- metafile properties

namespace {
// A side of the picture in pixels: a whole number from 1 to 10000, taken as
// typed or refused by its label.
TFloSpEdit* pictureSideEdit(QWidget* parent, const char* name)
{
    auto* edit = vexa::named(new TFloSpEdit(parent), name);
    edit->SetDecPlaces(0);
    edit->SetMinValue(1);
    edit->SetMaxValue(10000);
    return edit;
}
} // namespace

// The size fields get no value here; showEvent supplies it, so the getters mean something only
// once the form has been shown.
TFormMetaFileProperties::TFormMetaFileProperties(QWidget* window) : QDialog(window)
{
    setObjectName("FormMetaFileProperties");
    setWindowTitle(QStringLiteral("Metafile Properties"));
    auto* main = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Metafile Dimensions"), this);
    box->setObjectName("GroupBox1");
    auto* grid = new QGridLayout(box);
    auto* l1 = new QLabel(QStringLiteral("Width"), box);
    l1->setObjectName("Label1");
    width_ = pictureSideEdit(box, "edWidth");
    auto* l2 = new QLabel(QStringLiteral("Height"), box);
    l2->setObjectName("Label2");
    height_ = pictureSideEdit(box, "edHeight");
    grid->addWidget(l1, 0, 0);
    grid->addWidget(width_, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(height_, 1, 1);
    main->addWidget(box);
    annotation_ = new QCheckBox(QStringLiteral("Include Annotation Labels"), this);
    annotation_->setObjectName("AnnotationCheckBox");
    main->addWidget(annotation_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs on every showing, so a size typed earlier is replaced by the screen's. The clamp keeps the
// value within the limits set on the fields: a desktop 12000 pixels wide gives 10000.
void TFormMetaFileProperties::showEvent(QShowEvent* event)
{
    const QSize s = screenSize();
    width_->SetValue(std::clamp(s.width(), 1, 10000));
    height_->SetValue(std::clamp(s.height(), 1, 10000));
    QDialog::showEvent(event);
}

int TFormMetaFileProperties::GetWidth() const
{
    return width_->GetValueInt();
}

int TFormMetaFileProperties::GetHeight() const
{
    return height_->GetValueInt();
}

bool TFormMetaFileProperties::includeAnnotation() const
{
    return annotation_->isChecked();
}
