/*
 * Edits a private copy of the 2D plot options, in one dialog that serves either an open plot or
 * the stored defaults. build() makes the controls, OptionsToControls() fills them from options_,
 * and ControlsToOptions() reads them back. Apply and OK first run LabelsStorable(), then read the
 * controls and hand options_ to the callback, or save it when the defaults are being edited. Since
 * the callback and the save get options_ only on those paths and on Save as Default, Cancel leaves
 * the plot and the stored defaults as they were before the last of these.
 */
#include "plots/TFormPlotOptions.h"

#include "plots/ColourEntryEditor.h"
#include "platform/StorableText.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Object name stem, x units and x group tag of each kind's page.
struct KindPageLayout {
    // Given to the inner "Units" box as its object name.
    const char* xRadioName;
    std::vector<const char*> xUnits;
    int xGroupTag;
};

// Row order matters: buildKindPage reads row kind - 1 and pairs it with the caption at the same
// index. The tag is the scale code of the page's first x unit, so a stored XScale is tag plus
// radio position: Wavelength is 3 + 0 = 3, Temperature 2 + 0 = 2, Channels 0 + 1 = 1.
const std::array<KindPageLayout, vexa::kPlotKinds> kKindPages = {{
    {"RadioGroupSpectralXAxis", {"Wavelength"}, 3},
    {"RadioGroupLifetimeXAxis", {"Time", "Channels"}, 0},
    {"RadioGroupKineticXAxis", {"Time", "Channels"}, 0},
    {"RadioGroupSAnisoXAxis", {"Wavelength"}, 3},
    {"RadioGroupFitPlotsXAxis", {"Time", "Channels"}, 0},
    {"RadioGroupTimeResAnisoXAxis", {"Time", "Channels"}, 0},
    {"RadioGroupTRFitXAxis", {"Time", "Channels"}, 0},
    {"RadioGroupTemperature", {"Temperature"}, 2},
    {"RadioGroupResiduals", {"Time", "Channels"}, 0},
}};

// Button ids run from 0 in item order, which lets checkedId() serve directly as the offset of a
// scale code. The box must already have a layout, because the new group is appended to it.
QButtonGroup* radioGroup(QGroupBox* box, const QString& name, const std::vector<const char*>& items)
{
    auto* inner = new QGroupBox(QStringLiteral("Units"), box);
    inner->setObjectName(name);
    auto* layout = new QVBoxLayout(inner);
    auto* group = new QButtonGroup(inner);
    int id = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(QString::fromLatin1(item), inner);
        layout->addWidget(b);
        group->addButton(b, id++);
    }
    box->layout()->addWidget(inner);
    return group;
}

// Checks the button for a stored scale code, clamping codes past the end to the last button. The
// clamp is what makes tagged x codes load: Wavelength is stored as 3, its group has one button, so
// 3 becomes 0 and that button is checked. An empty group finds no button and nothing happens.
void selectIndex(QButtonGroup* g, int index)
{
    const int last = int(g->buttons().size()) - 1;
    if (index > last)
        index = last;
    if (QAbstractButton* b = g->button(index))
        b->setChecked(true);
}

} // namespace

// Leaves the form without controls; CreateDefaults() must call build() before using it.
TFormPlotOptions::TFormPlotOptions(QWidget* owner, bool defaults)
    : QDialog(owner), defaults_(defaults)
{
}

// Works on a copy of the caller's options, so edits reach the plot only through the apply
// callback. A plotKind above 0 hides the pages of the other kinds, while 0 leaves them all
// visible.
TFormPlotOptions::TFormPlotOptions(QWidget* window, int plotKind, const TPlot2dOptions& options,
                                   ApplyFn apply)
    : QDialog(window), defaults_(false), plotKind_(plotKind), apply_(std::move(apply)),
      options_(options)
{
    build();
    setWindowTitle(QStringLiteral("Current 2D Plot Options"));
    if (plotKind_ > 0) {
        // Tab 0 is General and the kind pages were added in order after it, so the tab index
        // equals the kind number.
        for (int k = 1; k <= vexa::kPlotKinds; ++k)
            pages_->setTabVisible(k, k == plotKind_);
    }
    OptionsToControls();
    colours_->EnableLineControls();
}

// Editing the defaults has no plot to apply to, so Apply and Save as Default are hidden and OK
// does the saving. The controls must exist before OptionsToControls() fills them, hence build()
// comes first.
std::unique_ptr<TFormPlotOptions> TFormPlotOptions::CreateDefaults(QWidget* mainWindow)
{
    std::unique_ptr<TFormPlotOptions> f(new TFormPlotOptions(mainWindow, true));
    f->build();
    f->setWindowTitle(QStringLiteral("Default 2D Plot Options"));
    f->apply_btn_->hide();
    f->saveDefault_->hide();
    LoadPlot2dOptions(f->options_);
    f->OptionsToControls();
    f->colours_->EnableLineControls();
    return f;
}

// Creates and wires the controls but gives them no option values; both ways of opening the form
// call OptionsToControls() afterwards.
void TFormPlotOptions::build()
{
    setObjectName("FormPlotOptions");
    auto* main = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");
    main->addWidget(pages_);

    auto* general = new QWidget;
    general->setObjectName("TabSheetGeneral");
    general->setProperty("tag", 0);
    auto* gl = new QVBoxLayout(general);
    auto* fontBox = new QGroupBox(QStringLiteral("Font"), general);
    auto* fl = new QHBoxLayout(fontBox);
    fontPreview_ = new QLabel(fontBox);
    fontPreview_->setObjectName("PanelFontPreview");
    auto* fontButton = new QPushButton(QStringLiteral("Change..."), fontBox);
    fontButton->setObjectName("ButtonChangeFont");
    fl->addWidget(fontPreview_, 1);
    fl->addWidget(fontButton);
    gl->addWidget(fontBox);
    auto* colourBox = new QGroupBox(QStringLiteral("Screen Colour Options"), general);
    // The editor gets the address of options_.Colours, so colours are held in options_ itself and
    // later loading has to fill that same object.
    colours_ = new vexa::ColourEntryEditor(colourBox, &options_.Colours, QStringLiteral("Change..."),
                                           QStringLiteral("ButtonChangeColour"));
    gl->addWidget(colourBox);
    auto* miscBox = new QGroupBox(QStringLiteral("Miscellaneous Options"), general);
    auto* ml = new QVBoxLayout(miscBox);
    showGrid_ = new QCheckBox(QStringLiteral("Show Grid"), miscBox);
    showGrid_->setObjectName("CheckBoxShowGrid");
    showCursor_ = new QCheckBox(QStringLiteral("Show Cursor"), miscBox);
    showCursor_->setObjectName("CheckBoxShowCursor");
    ml->addWidget(showGrid_);
    ml->addWidget(showCursor_);
    gl->addWidget(miscBox);
    pages_->addTab(general, QStringLiteral("General"));
    for (int k = 1; k <= vexa::kPlotKinds; ++k)
        buildKindPage(k);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName("ButtonOk");
    cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel_->setObjectName("ButtonCancel");
    saveDefault_ = new QPushButton(QStringLiteral("Save as &Default"), this);
    saveDefault_->setObjectName("ButtonSaveAsDefault");
    apply_btn_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_btn_->setObjectName("ButtonApply");
    buttons->addWidget(saveDefault_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_btn_);
    main->addLayout(buttons);
    if (defaults_) {
        ok_->setDefault(true);
    } else {
        apply_btn_->setDefault(true);  // Enter applies
    }
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_btn_, &QPushButton::clicked, this, &TFormPlotOptions::apply);
    connect(saveDefault_, &QPushButton::clicked, this, &TFormPlotOptions::saveAsDefault);
    connect(fontButton, &QPushButton::clicked, this, &TFormPlotOptions::changeFont);
}

// Kinds count from 1 while the tables count from 0, hence kind - 1 throughout. The page's controls
// are kept in kinds_ so that loading, storing and checking can loop over them.
void TFormPlotOptions::buildKindPage(int kind)
{
    const KindPageLayout& page = kKindPages[kind - 1];
    KindPage& kp = kinds_[kind - 1];
    kp.page = new QWidget;
    kp.page->setProperty("tag", kind);
    kp.xGroupTag = page.xGroupTag;
    auto* layout = new QHBoxLayout(kp.page);

    auto* xBox = new QGroupBox(QStringLiteral("X Axis"), kp.page);
    xBox->setProperty("tag", page.xGroupTag);
    // Installs the layout that radioGroup() and the label field below are added to through
    // xBox->layout().
    new QVBoxLayout(xBox);
    kp.xUnits = radioGroup(xBox, QString::fromLatin1(page.xRadioName), page.xUnits);
    kp.xLabel = new QLineEdit(xBox);
    kp.xLabel->setObjectName(QStringLiteral("EditXAxisLabel%1").arg(kind));
    xBox->layout()->addWidget(kp.xLabel);
    // Choosing a unit names the axis after it.
    connect(kp.xUnits, &QButtonGroup::buttonClicked, this,
            [label = kp.xLabel](QAbstractButton* b) { label->setText(b->text()); });

    auto* yBox = new QGroupBox(QStringLiteral("Y Axis"), kp.page);
    yBox->setProperty("tag", 0);
    new QVBoxLayout(yBox);
    kp.yUnits = radioGroup(yBox, QStringLiteral("RadioGroupYAxis%1").arg(kind), {"Linear", "Logarithmic"});
    kp.yLabel = new QLineEdit(yBox);
    kp.yLabel->setObjectName(QStringLiteral("EditYAxisLabel%1").arg(kind));
    yBox->layout()->addWidget(kp.yLabel);
    kp.fromZero = new QCheckBox(QStringLiteral("Scale From Zero"), yBox);
    kp.fromZero->setObjectName(QStringLiteral("CheckBoxScaleFromZero%1").arg(kind));
    yBox->layout()->addWidget(kp.fromZero);

    layout->addWidget(xBox);
    layout->addWidget(yBox);
    pages_->addTab(kp.page, QString::fromLatin1(vexa::kPlotKindCaptions[kind - 1]));
}

// The defaults form opens on General each time it is shown; a plot's form keeps its current page.
void TFormPlotOptions::showEvent(QShowEvent* event)
{
    if (defaults_)
        pages_->setCurrentIndex(0);
    QDialog::showEvent(event);
}

// Fills the pages of all kinds, hidden ones included, because ControlsToOptions() reads them all
// back. Setting a radio button from code does not emit buttonClicked, so a custom axis label
// loaded here is not replaced by the unit's name.
void TFormPlotOptions::OptionsToControls()
{
    colours_->entriesToControls();
    showGrid_->setChecked(options_.DrawGrid);
    showCursor_->setChecked(options_.ShowCursor);
    QFont f(QString::fromLatin1(options_.FontName));
    f.setBold(options_.FontStyle & vexa::kFontBold);
    f.setItalic(options_.FontStyle & vexa::kFontItalic);
    f.setUnderline(options_.FontStyle & vexa::kFontUnderline);
    f.setStrikeOut(options_.FontStyle & vexa::kFontStrikeOut);
    fontPreview_->setFont(f);
    fontPreview_->setText(QString::fromLatin1(options_.FontName));
    for (int k = 1; k <= vexa::kPlotKinds; ++k) {
        const KindPage& kp = kinds_[k - 1];
        const TMeasurmentDetails& d = options_.Kind(k);
        kp.xLabel->setText(QString::fromLatin1(d.XAxisLabel));
        kp.yLabel->setText(QString::fromLatin1(d.YAxisLabel));
        selectIndex(kp.xUnits, d.XScale);
        selectIndex(kp.yUnits, d.YScale);
        kp.fromZero->setChecked(d.ScaleFromZero);
    }
}

// Overwrites options_ from the controls, hidden pages too. Callers run LabelsStorable() first,
// since toLatin1() would silently lose characters that Latin-1 lacks.
void TFormPlotOptions::ControlsToOptions()
{
    colours_->storeWidth();
    options_.DrawGrid = showGrid_->isChecked();
    options_.ShowCursor = showCursor_->isChecked();
    // The preview label doubles as the store for the font's name and style, so both are read back
    // from it; the name is cut to kMaxFontName bytes.
    options_.FontName = fontPreview_->text().toLatin1().toStdString().substr(0, vexa::kMaxFontName);
    const QFont f = fontPreview_->font();
    options_.FontStyle = uint8_t((f.bold() ? vexa::kFontBold : 0) | (f.italic() ? vexa::kFontItalic : 0)
                                 | (f.underline() ? vexa::kFontUnderline : 0)
                                 | (f.strikeOut() ? vexa::kFontStrikeOut : 0));
    for (int k = 1; k <= vexa::kPlotKinds; ++k) {
        const KindPage& kp = kinds_[k - 1];
        TMeasurmentDetails& d = options_.Kind(k);
        d.XAxisLabel = kp.xLabel->text().toLatin1().toStdString();
        d.YAxisLabel = kp.yLabel->text().toLatin1().toStdString();
        // Adds back the tag that selectIndex() clamped away on loading: a Temperature page stores
        // 2 + 0 = 2, a Time/Channels page with Channels checked stores 0 + 1 = 1.
        d.XScale = uint8_t(kp.xGroupTag + kp.xUnits->checkedId());
        d.YScale = uint8_t(kp.yUnits->checkedId());
        d.ScaleFromZero = kp.fromZero->isChecked();
    }
}

// Starts the chooser from the previewed font. Cancelling it, or picking a refused family, returns
// before the preview or options_ is touched.
void TFormPlotOptions::changeFont()
{
    vexa::FontChoice initial;
    initial.family = fontPreview_->text();
    const QFont f = fontPreview_->font();
    initial.bold = f.bold();
    initial.italic = f.italic();
    initial.underline = f.underline();
    initial.strikeOut = f.strikeOut();
    auto choice = vexa::ui().chooseFont(initial);
    if (!choice)
        return;
    // The options keep the font's name in Latin-1: a family it cannot
    // name is refused, the font before stays.
    if (const QString refused = vexa::unstorableCharacters(choice->family); !refused.isEmpty()) {
        vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("Font name"), refused), windowTitle(),
                         vexa::MsgIcon::Warning);
        return;
    }
    QFont nf(choice->family);
    nf.setBold(choice->bold);
    nf.setItalic(choice->italic);
    nf.setUnderline(choice->underline);
    nf.setStrikeOut(choice->strikeOut);
    // The preview shows the shortened name, the same text that ControlsToOptions() will later read
    // back.
    const std::string name = choice->family.toLatin1().toStdString().substr(0, vexa::kMaxFontName);
    fontPreview_->setFont(nf);
    fontPreview_->setText(QString::fromLatin1(name));
    options_.FontName = name;
    options_.FontStyle = uint8_t((choice->bold ? vexa::kFontBold : 0) | (choice->italic ? vexa::kFontItalic : 0)
                                 | (choice->underline ? vexa::kFontUnderline : 0)
                                 | (choice->strikeOut ? vexa::kFontStrikeOut : 0));
}

// Checks both axis labels of each kind and stops at the first that Latin-1 cannot hold, naming it
// in a warning and putting the focus in its field. A false result means the caller must store
// nothing.
bool TFormPlotOptions::LabelsStorable()
{
    for (int k = 1; k <= vexa::kPlotKinds; ++k) {
        const KindPage& kp = kinds_[k - 1];
        const QString kind = QString::fromLatin1(vexa::kPlotKindCaptions[k - 1]);
        for (const auto& [edit, axis] : {std::pair{kp.xLabel, "X"}, std::pair{kp.yLabel, "Y"}}) {
            const QString refused = vexa::unstorableCharacters(edit->text());
            if (refused.isEmpty())
                continue;
            // The page is brought forward before the warning so that the field is on view when it
            // takes the focus.
            pages_->setCurrentWidget(kp.page);
            vexa::messageBox(vexa::unstorableTextMessage(kind + QStringLiteral(" ") + QString::fromLatin1(axis)
                                                             + QStringLiteral(" axis label"),
                                                         refused),
                             windowTitle(), vexa::MsgIcon::Warning);
            edit->setFocus();
            return false;
        }
    }
    return true;
}

// Passes the edited options on and leaves the form open, so it can be used repeatedly.
void TFormPlotOptions::apply()
{
    if (defaults_ || !LabelsStorable())
        return;
    ControlsToOptions();
    if (apply_)
        apply_(options_);
}

// Labels are checked before the question, so the user is not asked to confirm a save that would
// then be refused. The plot itself is not updated here, because the callback is not called.
void TFormPlotOptions::saveAsDefault()
{
    if (!LabelsStorable())
        return;
    const int answer = vexa::messageBox(
        QStringLiteral("Are you sure you wish to overwrite the default plot options?"),
        QStringLiteral("Confirm"), vexa::MsgIcon::Question, vexa::MsgButtons::YesNo);
    if (answer != vexa::MrYes)
        return;
    ControlsToOptions();
    SavePlot2dOptions(options_);
}

// OK and Cancel both end here, through accept() and reject(). Only an accepted result stores
// anything: the defaults are saved without a further question, and a plot's options go to the
// callback if there is one. Returning before QDialog::done() is what keeps the form open.
void TFormPlotOptions::done(int result)
{
    if (result == QDialog::Accepted) {
        if (!LabelsStorable())
            return; // stays open for the label to be mended
        ControlsToOptions();
        if (defaults_)
            SavePlot2dOptions(options_);
        else if (apply_)
            apply_(options_);
    }
    QDialog::done(result);
}
