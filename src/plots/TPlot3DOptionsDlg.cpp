/*
 * Builds the five-tab dialog that edits a TPlot3DOptions record, and carries values between record
 * and controls. ControlsFromRecord fills the controls once at the end of construction; from then
 * on edits live in the controls and in the working copies of the colours and font, until Store
 * writes them all back. Apply and OK store and then have the plot window redraw, while Make
 * Default stores and saves to the registry. Without a plot window only the default settings can be
 * edited, so OK and Apply are disabled.
 */
#include "plots/TPlot3DOptionsDlg.h"

#include "platform/StorableText.h"
#include "platform/UiService.h"
#include "plots/Plot3DView.h"
#include "plots/PlotPrinter.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "plots/TPlot3DOptions.h"
#include "widgets/DialogButtons.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using vexa::named;

namespace {

// The order must match the Plot3DColour slots, because the combo box index is used directly as the
// index into the colours.
const char* const kColourNames[] = {"Background", "Data", "Axis", "Axis Tick Marks", "Text", "Light 1", "Light 2",
                                    "Contours"};

// A group box of radio buttons in one column (or `columns`), their ids
// 0, 1, ... in order.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* into, const char* name, const QString& caption,
                         std::initializer_list<const char*> items, int columns = 1)
{
    // The name goes on the box, not on the button group, so findChild can find the whole group and
    // hide it.
    auto* box = named(new QGroupBox(caption, parent), name);
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    int id = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(QString::fromLatin1(item), box);
        group->addButton(b, id);
        // With two columns id 1 lands in row 0, column 1; with one column it lands in row 1,
        // column 0.
        grid->addWidget(b, id / columns, id % columns);
        ++id;
    }
    into->addWidget(box);
    return group;
}

// Passes the new page's layout back through the reference, so the constructor can reuse one
// variable: whatever it adds next goes to the tab made last.
QWidget* tab(QTabWidget* tabs, const QString& caption, QVBoxLayout*& layout)
{
    auto* page = new QWidget(tabs);
    layout = new QVBoxLayout(page);
    tabs->addTab(page, caption);
    return page;
}

// Uses the same bits as the record's FontStyle: 1 bold, 2 italic, 4 underline, 8 strike-out.
QFont fontOf(const QString& name, uint8_t style)
{
    QFont f(name);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

} // namespace

// The window may be null, which means that the defaults are being edited rather than one plot's
// options.
TPlot3DOptionsDlg::TPlot3DOptionsDlg(QWidget* owner, TPlot3DOptions& options, TPlot2DDlg* window)
    : QDialog(owner), options_(options), window_(window)
{
    setObjectName(QStringLiteral("TPlot3DOptionsDlg"));
    setWindowTitle(QStringLiteral("3D Plot Options"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // All five tabs stay in sight: the dialog is at least as wide as the
    // tab row, never a scrolled row.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    layout->addWidget(tabs_);

    QVBoxLayout* page = nullptr;
    QWidget* viewing = tab(tabs_, QStringLiteral("Viewing Position"), page);
    auto* from = new QGroupBox(QStringLiteral("View from"), viewing);
    auto* grid = new QGridLayout(from);
    grid->addWidget(new QLabel(QStringLiteral("Back"), from), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Front"), from), 4, 1, Qt::AlignHCenter);
    viewFrom_ = new QButtonGroup(from);
    const char* const names[] = {"RadioButtonBL", "RadioButtonB", "RadioButtonBR", "RadioButtonCL", "RadioButtonC",
                                 "RadioButtonCR", "RadioButtonFL", "RadioButtonF", "RadioButtonFR"};
    // The button id is the ViewPosition value itself, and the names follow the same order. Ids
    // fill a 3 x 3 grid below the "Back" label: id 5 goes to row 2, column 2, the middle right.
    for (int tag = 0; tag < 9; ++tag) {
        const QString caption = tag == 3 ? QStringLiteral("Left") : tag == 5 ? QStringLiteral("Right") : QString();
        auto* b = named(new QRadioButton(caption, from), names[tag]);
        viewFrom_->addButton(b, tag);
        grid->addWidget(b, 1 + tag / 3, tag % 3, Qt::AlignHCenter);
    }
    page->addWidget(from);
    viewHeight_ = radioGroup(viewing, page, "RadioGroupViewHeight", QStringLiteral("View Height"),
                             {"High", "Middle", "Base"});

    QWidget* appearance = tab(tabs_, QStringLiteral("Appearance"), page);
    perspective_ = named(new QCheckBox(QStringLiteral("Perspective"), appearance), "CheckBoxPerspective");
    keepAspect_ = named(new QCheckBox(QStringLiteral("Keep aspect ratio"), appearance), "CheckBoxKeepAspect");
    page->addWidget(perspective_);
    page->addWidget(keepAspect_);
    auto* colours = new QGroupBox(QStringLiteral("Colours"), appearance);
    auto* colourRow = new QHBoxLayout(colours);
    colourObjects_ = named(new QComboBox(colours), "ComboBoxColourObjects");
    for (const char* n : kColourNames)
        colourObjects_->addItem(QString::fromLatin1(n));
    colourPanel_ = named(new QLabel(colours), "PanelColour");
    colourPanel_->setMinimumSize(40, 20);
    // Without this the label would not paint its Window colour, which is how ShowColour displays
    // the chosen colour.
    colourPanel_->setAutoFillBackground(true);
    auto* change = named(new QPushButton(QStringLiteral("Change..."), colours), "ButtonColourChange");
    colourRow->addWidget(colourObjects_);
    colourRow->addWidget(colourPanel_);
    colourRow->addWidget(change);
    page->addWidget(colours);
    auto* fontBox = new QGroupBox(QStringLiteral("Font"), appearance);
    auto* fontRow = new QHBoxLayout(fontBox);
    fontPanel_ = named(new QLabel(fontBox), "PanelFont");
    auto* fontChange = named(new QPushButton(QStringLiteral("Change..."), fontBox), "ButtonFontChange");
    fontRow->addWidget(fontPanel_, 1);
    fontRow->addWidget(fontChange);
    page->addWidget(fontBox);

    QWidget* data = tab(tabs_, QStringLiteral("Data"), page);
    dataStyle_ = radioGroup(data, page, "RadioGroupDataStyle", QStringLiteral("Style"),
                            {"Filled Surface", "Triangle Mesh", "Dots"});
    drawContours_ = named(new QCheckBox(QStringLiteral("Draw Contours"), data), "CheckBoxDrawContours");
    page->addWidget(drawContours_);
    // When the group is hidden below, its buttons keep their state, so Store still writes back the
    // choice that was loaded. A null window also fails the cast and hides it.
    lifetime_ = radioGroup(data, page, "RadioGroupTimeScanOptions", QStringLiteral("Lifetime data options"),
                           {"Sample data only", "Lamp data only", "All data in container"});
    // Only a decay window chooses between sample and lamp data.
    if (!dynamic_cast<TPlot2dLifetimeDlg*>(window_))
        findChild<QGroupBox*>(QStringLiteral("RadioGroupTimeScanOptions"))->hide();

    QWidget* axes = tab(tabs_, QStringLiteral("Axes"), page);
    filledAxes_ = named(new QCheckBox(QStringLiteral("Filled Axis Panels"), axes), "CheckBoxFilledAxes");
    zLabels_ = named(new QCheckBox(QStringLiteral("Show Map Container's Z Axis as Description Labels"), axes),
                     "CheckBoxZAxisDescLabels");
    page->addWidget(filledAxes_);
    page->addWidget(zLabels_);
    yAxis_ = radioGroup(axes, page, "YAxisGroup", QStringLiteral("Y-Axis"), {"Linear", "Logarithmic"}, 2);

    QWidget* printing = tab(tabs_, QStringLiteral("Printing"), page);
    auto* res = new QGroupBox(QStringLiteral("Print Resolution"), printing);
    auto* resLayout = new QGridLayout(res);
    printQuality_ = named(new QSlider(Qt::Horizontal, res), "TrackBarPrintQual");
    // These are the record's PrintResolution values, stored without conversion.
    printQuality_->setRange(0, 4);
    resLayout->addWidget(new QLabel(QStringLiteral("Speed"), res), 0, 0);
    resLayout->addWidget(printQuality_, 0, 1);
    resLayout->addWidget(new QLabel(QStringLiteral("Quality"), res), 0, 2);
    printerLabel_ = named(new QLabel(res), "LabelPrinter");
    printResLabel_ = named(new QLabel(res), "LabelPrintRes");
    resLayout->addWidget(printerLabel_, 1, 0, 1, 3);
    resLayout->addWidget(printResLabel_, 2, 0, 1, 3);
    page->addWidget(res);

    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout* row = vexa::addOkCancelRow(*this, *layout, ok, cancel);
    auto* makeDefault = named(new QPushButton(QStringLiteral("Make Default"), this), "ButtonMakeDefault");
    auto* apply = named(new QPushButton(QStringLiteral("Apply"), this), "ButtonApply");
    row->addWidget(makeDefault);
    row->addWidget(apply);
    // Apply takes the place of OK as the default button, so Enter normally applies the settings
    // and leaves the dialog open.
    ok->setDefault(false);
    apply->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(apply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(makeDefault, &QPushButton::clicked, this, [this] { ButtonMakeDefaultClick(); });
    connect(change, &QPushButton::clicked, this, [this] { ButtonColourChangeClick(); });
    connect(fontChange, &QPushButton::clicked, this, [this] { ButtonFontChangeClick(); });
    connect(colourObjects_, &QComboBox::currentIndexChanged, this, [this] { ShowColour(); });
    // The clicked signal comes from the user's clicks and not from setChecked, so code that sets
    // the box itself must also call PerspectiveClicked.
    connect(perspective_, &QCheckBox::clicked, this, [this] { PerspectiveClicked(); });
    connect(drawContours_, &QCheckBox::clicked, this, [this] { PerspectiveClicked(); });
    connect(printQuality_, &QSlider::valueChanged, this, [this] { UpdatePrintLabels(); });
    // With no plot to update, Make Default becomes the button that Enter presses.
    if (!window_) {
        ok->setEnabled(false);
        apply->setEnabled(false);
        apply->setDefault(false);
        makeDefault->setDefault(true);
    }
    // Has to come last, as it touches controls from every tab.
    ControlsFromRecord();
}

void TPlot3DOptionsDlg::ControlsFromRecord()
{
    const TPlot3DRecord& r = options_.Rec;
    // For an id outside 0 to 8 the group returns null, and no position is then checked.
    if (QAbstractButton* b = viewFrom_->button(r.ViewPosition))
        b->setChecked(true);
    // The clamp guarantees that the id exists, as the returned pointer is used unchecked.
    viewHeight_->button(std::clamp(int(r.ViewHeight), 0, 2))->setChecked(true);
    perspective_->setChecked(r.Perspective);
    keepAspect_->setChecked(r.KeepAspect);
    // Runs after both boxes are set, because it overrides the aspect box when perspective is on.
    PerspectiveClicked();
    // The colours are edited in this copy, so cancelling the dialog leaves the record's colours
    // alone.
    for (size_t i = 0; i < colours_.size(); ++i)
        colours_[i] = r.Colours[i];
    colourObjects_->setCurrentIndex(0);
    // Called directly because the combo box sends no signal when index 0 is already current.
    ShowColour();
    fontName_ = QString::fromStdString(options_.FontName());
    fontStyle_ = r.FontStyle;
    fontPanel_->setText(fontName_);
    fontPanel_->setFont(fontOf(fontName_, fontStyle_));
    dataStyle_->button(std::min<int>(r.DataStyle, 2))->setChecked(true);
    drawContours_->setChecked(r.DrawContours);
    lifetime_->button(std::clamp(int(r.LifetimeDataOption), 0, 2))->setChecked(true);
    filledAxes_->setChecked(r.FilledAxisPanels);
    zLabels_->setChecked(r.ZAxisDescLabels);
    yAxis_->button(r.YAxis ? 1 : 0)->setChecked(true);
    printQuality_->setValue(std::clamp(int(r.PrintResolution), 0, 4));
    // The slider is silent too when its value does not change, for instance when 0 is stored, so
    // the labels are filled in here.
    UpdatePrintLabels();
}

void TPlot3DOptionsDlg::PerspectiveClicked()
{
    // Perspective keeps the aspect ratio; without it the stored choice holds.
    if (perspective_->isChecked()) {
        keepAspect_->setChecked(true);
        keepAspect_->setEnabled(false);
    } else {
        keepAspect_->setEnabled(true);
        // The value comes from the record, not from the box as it was before perspective was
        // ticked. Since Store writes the box as shown, applying with perspective on makes 1 the
        // stored choice.
        keepAspect_->setChecked(options_.Rec.KeepAspect);
    }
}

void TPlot3DOptionsDlg::ShowColour()
{
    // The index is -1 when nothing is selected; it then counts as the first slot.
    const int i = std::clamp(colourObjects_->currentIndex(), 0, 7);
    QPalette pal = colourPanel_->palette();
    pal.setColor(QPalette::Window, vexa::toQColor(colours_[size_t(i)]));
    colourPanel_->setPalette(pal);
}

void TPlot3DOptionsDlg::UpdatePrintLabels()
{
    // The divisor for the printer's pixel size: 3 at slider 0 (1 / sqrt(1/9)), about 1.73 at 1 and
    // 1 at 4 (8/9 + 1/9 = 1). A page 4800 pixels wide is thus shown as 1600 at "Speed" and 4800 at
    // "Quality". Each step adds the same 2/9 of the full pixel count.
    const double f = 1 / std::sqrt(printQuality_->value() / 4.5 + 1.0 / 9.0);
    QPrinter& printer = vexa::plotPrinter();
    printerLabel_->setText(QStringLiteral("Default Printer: ") + printer.printerName());
    printResLabel_->setText(QString::asprintf("Page Resolution: %.0f x %.0f pixels", printer.width() / f,
                                              printer.height() / f));
}

// Writes every control back to the record and returns whether the font's name or style changed,
// which Apply passes on to the view. Nothing is written to the registry here.
bool TPlot3DOptionsDlg::Store()
{
    TPlot3DRecord& r = options_.Rec;
    // checkedId is -1 when no button is checked, and this turns it into 0, which IsValid accepts.
    r.ViewPosition = std::max(0, viewFrom_->checkedId());
    r.ViewHeight = std::max(0, viewHeight_->checkedId());
    r.Perspective = perspective_->isChecked();
    r.KeepAspect = keepAspect_->isChecked();
    r.DrawContours = drawContours_->isChecked();
    for (size_t i = 0; i < colours_.size(); ++i)
        r.Colours[i] = colours_[i];
    r.DataStyle = uint8_t(std::max(0, dataStyle_->checkedId()));
    r.LifetimeDataOption = std::max(0, lifetime_->checkedId());
    r.FilledAxisPanels = filledAxes_->isChecked();
    r.ZAxisDescLabels = zLabels_->isChecked();
    r.YAxis = yAxis_->checkedId() == 1 ? 1 : 0;
    r.PrintResolution = printQuality_->value();
    // The comparison has to precede the writes below, which overwrite the old name and style.
    const bool fontChanged = fontName_.toStdString() != options_.FontName() || fontStyle_ != r.FontStyle;
    if (fontChanged) {
        // Latin-1 takes one byte per character, so a name already cut to 50 characters fits the
        // record's 50 bytes.
        options_.SetFontName(fontName_.toLatin1().toStdString());
        r.FontStyle = fontStyle_;
    }
    return fontChanged;
}

void TPlot3DOptionsDlg::Apply()
{
    // The record is updated even when there is no window to redraw.
    const bool fontChanged = Store();
    if (!window_)
        return;
    // If the window currently shows another kind of view the cast gives null, and the window is
    // just invalidated.
    if (auto* view = dynamic_cast<vexa::Plot3DView*>(window_->view()))
        view->OptionsChanged(fontChanged);
    window_->InvalidateView();
}

void TPlot3DOptionsDlg::OKBtnClick()
{
    Apply();
    accept();
}

void TPlot3DOptionsDlg::ButtonApplyClick()
{
    Apply();
}

void TPlot3DOptionsDlg::ButtonMakeDefaultClick()
{
    // Any answer but Yes returns before Store, so the record and the registry both stay as they
    // were.
    if (vexa::messageBox("Are you sure that you want to overwrite the Default 3D Plot Options with these settings?",
                         "Warning", vexa::MsgIcon::Warning, vexa::MsgButtons::YesNo) != vexa::MrYes)
        return;
    Store();
    options_.Save();
    // Without a window, saving the defaults completes the dialog's task and closes it; with one it
    // stays open for further changes.
    if (!window_)
        accept();
}

void TPlot3DOptionsDlg::ButtonColourChangeClick()
{
    const int i = std::clamp(colourObjects_->currentIndex(), 0, 7);
    // An empty result leaves the colour unchanged. A chosen one goes only into the working copy
    // and its panel until Store runs.
    if (const auto c = vexa::ui().chooseColour(colours_[size_t(i)])) {
        colours_[size_t(i)] = *c;
        ShowColour();
    }
}

void TPlot3DOptionsDlg::ButtonFontChangeClick()
{
    // The font chooser opens with the current working choice, which may not have been applied yet.
    vexa::FontChoice initial;
    initial.family = fontName_;
    initial.bold = fontStyle_ & 1;
    initial.italic = fontStyle_ & 2;
    initial.underline = fontStyle_ & 4;
    initial.strikeOut = fontStyle_ & 8;
    if (const auto f = vexa::ui().chooseFont(initial)) {
        // The options keep the font's name in Latin-1: a family it cannot
        // name is refused, the font before stays.
        if (const QString refused = vexa::unstorableCharacters(f->family); !refused.isEmpty()) {
            vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("Font name"), refused), windowTitle(),
                             vexa::MsgIcon::Warning);
            return;
        }
        // Cut to the size of the record's name field, so the panel shows the same name that Store
        // will write.
        fontName_ = f->family.left(50);
        // The reverse of fontOf: bold with underline gives 1 | 4 = 5.
        fontStyle_ = uint8_t((f->bold ? 1 : 0) | (f->italic ? 2 : 0) | (f->underline ? 4 : 0) | (f->strikeOut ? 8 : 0));
        fontPanel_->setText(fontName_);
        fontPanel_->setFont(fontOf(fontName_, fontStyle_));
    }
}
