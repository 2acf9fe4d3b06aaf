/*
 * Edits the colours, line styles, font and switches of a contour plot. The controls read and write
 * work_, a private copy, so nothing reaches the plot until Apply or OK copies it to target_ and
 * notifies the view. undo_ keeps the state at opening for Cancel. Without a view the dialog edits
 * the program's default options instead. The list drives the line settings: a selection change
 * loads them through lbContourClick, and edits go back to the selected rows. filling_ marks
 * changes made by the code itself, so that the guarded signals don't write them back.
 */
#include "plots/TFormContourOptions.h"

#include "platform/UiService.h"
#include "plots/Plot2DEngine.h"
#include "plots/TPlot2DContourObject.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using vexa::named;
using vexa::toQColor;

namespace {

// Contour k stands in list row k + 3; the row arithmetic in this dialog rests on this offset.
constexpr int kFixedItems = 3;  // Background, Axis, Grid

// Draws the list's items in the colours and widths they stand for.
class ContourItemDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference and no copy, so a repaint shows the current options; they must outlive the
    // delegate's painting.
    ContourItemDelegate(const TPlotContourOptions& o, QObject* parent) : QStyledItemDelegate(parent), o_(o) {}
    // Paints the whole item without the base class. Contour rows add a sample line in their own
    // colour and width.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const bool selected = option.state & QStyle::State_Selected;
        const QColor background = toQColor(o_.Background.Colour);
        QColor fill = selected ? option.palette.highlight().color()
                               : row == 0 ? background : option.palette.base().color();
        p->fillRect(option.rect, fill);
        QFont f = option.font;
        QColor text;
        uint32_t colour = 0;
        int width = 1;
        if (row == 0) {
            f.setBold(true);
            // The caption is the inverse of the background colour, so (200, 30, 0) is written in
            // (55, 225, 255). When selected, the row is filled with the highlight and the caption
            // shows the background colour itself.
            text = selected ? background : QColor(255 - background.red(), 255 - background.green(), 255 - background.blue());
        } else if (row < kFixedItems) {
            f.setBold(true);
            text = toQColor(row == 1 ? o_.Axis.Colour : o_.Grid.Colour);
        } else if (row - kFixedItems < int(o_.ContourLines.size())) {
            const TContourLineStyle& s = o_.ContourLines[size_t(row - kFixedItems)];
            colour = s.Colour;
            width = s.Width;
            // Italics mark a contour that is switched off, as its sample line is drawn like the
            // others.
            f.setItalic(!s.Visible);
            text = toQColor(s.Colour);
        }
        p->setFont(f);
        p->setPen(text);
        const QString caption = index.data().toString();
        const QRect r = option.rect.adjusted(2, 0, 0, 0);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, caption);
        if (row >= kFixedItems) {
            const int x0 = r.left() + QFontMetrics(f).horizontalAdvance(caption) + 20;
            p->setPen(QPen(toQColor(colour), width));
            p->drawLine(x0, option.rect.center().y(), option.rect.right() - 2, option.rect.center().y());
        }
    }

private:
    const TPlotContourOptions& o_;
};

QCheckBox* check(QWidget* parent, QBoxLayout* into, const char* name, const char* caption)
{
    auto* c = named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    into->addWidget(c);
    return c;
}

QPushButton* button(QWidget* parent, QBoxLayout* into, const char* name, const char* caption)
{
    auto* b = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    into->addWidget(b);
    return b;
}

// A whole-number edit: no decimals, steps of 1, limited to min to max.
TFloSpEdit* intEdit(QWidget* parent, const char* name, int min, int max)
{
    auto* e = named(new TFloSpEdit(parent), name);
    e->SetDecPlaces(0);
    e->SetIncrement(1);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    return e;
}

} // namespace

// work_ and undo_ are copies of the options while target_ refers to the caller's own, which must
// therefore outlive the dialog. A null view selects the mode that edits the defaults.
TFormContourOptions::TFormContourOptions(QWidget* owner, vexa::TPlot2DContourObject* view,
                                         TPlotContourOptions& options)
    : QDialog(owner), view_(view), target_(options), work_(options), undo_(options)
{
    setObjectName(QStringLiteral("TFormContourOptions"));
    setWindowTitle(view_ ? QStringLiteral("Current Contour Plot Options") : QStringLiteral("Default Contour Plot Options"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);

    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous Options"), this);
    auto* miscLayout = new QVBoxLayout(misc);
    showCursor_ = check(misc, miscLayout, "cbShowCursor", "&Show Cursor");
    showGrid_ = check(misc, miscLayout, "cbShowGrid", "Show &Grid");
    normalise_ = check(misc, miscLayout, "cbNormalise", "&Normalise Cross Sections");
    fromZero_ = check(misc, miscLayout, "cbScaleFromZero", "Scale Data From &Zero");
    auto* resRow = new QHBoxLayout;
    auto* resolutionLabel = new QLabel(QStringLiteral("R&esolution"), misc);
    resRow->addWidget(resolutionLabel);
    resolution_ = intEdit(misc, "fseResolution", 1, 16);
    // The label's letter is the edit's shortcut, not a character to show.
    resolutionLabel->setBuddy(resolution_);
    resRow->addWidget(resolution_);
    miscLayout->addLayout(resRow);
    QPushButton* font = button(misc, miscLayout, "bnFont", "Change &Font...");
    miscLayout->addStretch();
    columns->addWidget(misc);

    auto* styles = new QGroupBox(QStringLiteral("Contour colour and line styles"), this);
    auto* stylesLayout = new QVBoxLayout(styles);
    count_ = named(new QLabel(styles), "lblCount");
    stylesLayout->addWidget(count_);
    list_ = named(new QListWidget(styles), "lbContour");
    // Several rows can be selected at once, which is why the edit handlers loop over selectedRows.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Given work_ and not target_, the list previews edits before they are applied.
    list_->setItemDelegate(new ContourItemDelegate(work_, list_));
    list_->installEventFilter(this);
    stylesLayout->addWidget(list_);
    auto* addRow = new QHBoxLayout;
    QPushButton* add = button(styles, addRow, "bnAdd", "A&dd");
    QPushButton* remove = button(styles, addRow, "bnRemove", "&Remove");
    stylesLayout->addLayout(addRow);
    auto* line = new QGroupBox(QStringLiteral("Line Settings"), styles);
    auto* lineLayout = new QGridLayout(line);
    auto* widthLabel = new QLabel(QStringLiteral("Line &Width"), line);
    lineLayout->addWidget(widthLabel, 0, 0);
    // The limit of 10 agrees with TContour::Draw, which draws a wider line at width 1.
    width_ = intEdit(line, "FloSpEditLineWidth", 1, 10);
    widthLabel->setBuddy(width_);
    lineLayout->addWidget(width_, 0, 1);
    previewPanel_ = named(new QLabel(line), "PanelColorPreview");
    previewPanel_->setMinimumSize(40, 20);
    // A label paints its Window colour just with this on; lbContourClick shows the current colour
    // through that palette entry.
    previewPanel_->setAutoFillBackground(true);
    previewPanel_->installEventFilter(this);
    lineLayout->addWidget(previewPanel_, 1, 0);
    auto* change = named(new QPushButton(QStringLiteral("C&hange..."), line), "bnChangeColour");
    lineLayout->addWidget(change, 1, 1);
    visible_ = named(new QCheckBox(QStringLiteral("Contour is &Visible"), line), "cbContourVisible");
    lineLayout->addWidget(visible_, 2, 0, 1, 2);
    stylesLayout->addWidget(line);
    columns->addWidget(styles);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = button(this, buttons, "bnOk", "&OK");
    QPushButton* cancel = button(this, buttons, "bnCancel", "&Cancel");
    QPushButton* apply = button(this, buttons, "bnApply", "&Apply");
    QPushButton* saveDefault = button(this, buttons, "bnDefault", "Save as Defaults");
    QPushButton* reset = button(this, buttons, "bnReset", "Reset to Defaults");
    apply->setDefault(true);
    layout->addLayout(buttons);
    // Without a view the dialog already edits the defaults, so saving to them or resetting from
    // them has no separate meaning. OK and Cancel stay enabled.
    if (!view_) {
        apply->setEnabled(false);
        saveDefault->setEnabled(false);
        reset->setEnabled(false);
    }

    // Clearing and refilling the list also changes the selection; the guard keeps lbContourClick
    // from running on a half-filled list.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            lbContourClick();
    });
    connect(change, &QPushButton::clicked, this, [this] { bnChangeColourClick(); });
    connect(width_, &TFloSpEdit::numberChanged, this, [this] {
        if (!filling_)
            LineWidthChange();
    });
    // The clicked signal comes from user action and not from setChecked, so the check boxes need
    // no filling_ guard.
    connect(visible_, &QCheckBox::clicked, this, [this] { cbContourVisibleClick(); });
    connect(add, &QPushButton::clicked, this, [this] { bnAddClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { bnRemoveClick(); });
    connect(font, &QPushButton::clicked, this, [this] { bnFontClick(); });
    connect(resolution_, &TFloSpEdit::numberChanged, this, [this] {
        if (!filling_)
            work_.Resolution = resolution_->GetValueInt();
    });
    // The member pointer lets one connection serve the four switches; each click changes work_ and
    // leaves the plot alone.
    const auto flag = [this](QCheckBox* box, uint8_t TPlotContourOptions::*field) {
        connect(box, &QCheckBox::clicked, this, [this, box, field] { work_.*field = box->isChecked(); });
    };
    flag(showCursor_, &TPlotContourOptions::ShowCursor);
    flag(showGrid_, &TPlotContourOptions::ShowGrid);
    flag(normalise_, &TPlotContourOptions::Normalise);
    flag(fromZero_, &TPlotContourOptions::ScaleFromZero);
    connect(ok, &QPushButton::clicked, this, [this] { bnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
    connect(apply, &QPushButton::clicked, this, [this] { bnApplyClick(); });
    connect(saveDefault, &QPushButton::clicked, this, [this] { bnDefaultClick(); });
    connect(reset, &QPushButton::clicked, this, [this] { bnResetClick(); });
    FillControls();
}

// Loads the controls from work_. The guard is needed for SetValue, whose change signal would
// otherwise write back. FillList handles the flag itself and leaves it false, so it runs after the
// guarded part. Row 0 exists even without contours.
void TFormContourOptions::FillControls()
{
    filling_ = true;
    resolution_->SetValue(work_.Resolution);
    showCursor_->setChecked(work_.ShowCursor);
    showGrid_->setChecked(work_.ShowGrid);
    normalise_->setChecked(work_.Normalise);
    fromZero_->setChecked(work_.ScaleFromZero);
    filling_ = false;
    FillList();
    list_->item(0)->setSelected(true);
    lbContourClick();
}

void TFormContourOptions::FillList()
{
    filling_ = true;
    list_->clear();
    list_->addItems({QStringLiteral("Background"), QStringLiteral("Axis"), QStringLiteral("Grid")});
    for (int k = 0; k < int(work_.ContourLines.size()); ++k)
        list_->addItem(QStringLiteral("Contour Line %1").arg(k + 1));
    filling_ = false;
    UpdateCount();
}

void TFormContourOptions::UpdateCount()
{
    count_->setText(QStringLiteral("Contours = %1").arg(work_.ContourCount));
}

// Scans the rows from the top, so the result is ascending; bnAddClick relies on front() being the
// topmost selected row.
std::vector<int> TFormContourOptions::selectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// Answers a pointer into work_, or null for a row beyond the contours. A contour pointer holds
// until ContourLines is resized, so fetch it anew after adding or removing.
TContourLineStyle* TFormContourOptions::styleOf(int row)
{
    if (row == 0)
        return &work_.Background;
    if (row == 1)
        return &work_.Axis;
    if (row == 2)
        return &work_.Grid;
    const int k = row - kFixedItems;
    return k < int(work_.ContourLines.size()) ? &work_.ContourLines[size_t(k)] : nullptr;
}

// Shows the settings of the selection. With several rows the lowest one in the list wins, as later
// passes overwrite earlier ones; with none the controls keep their values. The guard matters here:
// without it, SetValue would trigger LineWidthChange and give that width to the whole selection.
void TFormContourOptions::lbContourClick()
{
    filling_ = true;
    for (int row : selectedRows()) {
        TContourLineStyle* s = styleOf(row);
        if (!s)
            continue;
        // The background has no line, hence no width; visibility can be set for contours but not
        // for the three fixed rows.
        width_->setEnabled(row != 0);
        visible_->setEnabled(row >= kFixedItems);
        if (row >= kFixedItems)
            visible_->setChecked(s->Visible);
        if (row != 0)
            width_->SetValue(s->Width);
        preview_ = s->Colour;
    }
    QPalette pal = previewPanel_->palette();
    pal.setColor(QPalette::Window, toQColor(preview_));
    previewPanel_->setPalette(pal);
    filling_ = false;
}

// Starts the chooser at the preview colour and writes preview_ to the selected rows, the fixed
// ones included. It serves the button and a double click on the preview panel.
void TFormContourOptions::bnChangeColourClick()
{
    if (const auto c = vexa::ui().chooseColour(preview_))
        preview_ = *c;
    for (int row : selectedRows())
        if (TContourLineStyle* s = styleOf(row))
            s->Colour = preview_;
    lbContourClick();
    // The items' own data has not changed, so the list would not repaint by itself; the delegate
    // reads the new style on this update.
    list_->viewport()->update();
}

void TFormContourOptions::LineWidthChange()
{
    const int w = width_->GetValueInt();
    for (int row : selectedRows())
        if (row != 0)
            if (TContourLineStyle* s = styleOf(row))
                s->Width = w;
    list_->viewport()->update();
}

void TFormContourOptions::cbContourVisibleClick()
{
    for (int row : selectedRows())
        if (row >= kFixedItems)
            if (TContourLineStyle* s = styleOf(row))
                s->Visible = visible_->isChecked();
    list_->viewport()->update();
}

void TFormContourOptions::refusal(const char* text)
{
    vexa::messageBeep(vexa::BeepType::Asterisk);
    vexa::messageBox(text, "Vexa", vexa::MsgIcon::None);
}

// Inserts before the topmost selected contour, or appends when nothing is selected. With five
// contours and row 5 selected the new one gets index 2; without a selection it gets index 5, which
// is row 8.
void TFormContourOptions::bnAddClick()
{
    const std::vector<int> rows = selectedRows();
    if (work_.ContourCount >= vexa::kMaxContourCount) {
        vexa::messageBeep();
        return;
    }
    TContourLineStyle style;
    int at;
    if (rows.empty()) {
        at = work_.ContourCount;
        style.Colour = vexa::kContourColourTable[vexa::DefaultColourIndex(work_.ContourCount + 1)];
    } else if (rows.front() < kFixedItems) {
        refusal("You can't add a contour here");
        return;
    } else {
        at = rows.front() - kFixedItems;
        style.Colour = vexa::kContourColourTable[vexa::DefaultColourIndex(work_.ContourCount)];
    }
    // The count and the list grow first, so that the list already has its new length when
    // InsertContourLine puts the style at `at`.
    ++work_.ContourCount;
    work_.ContourLines.resize(size_t(work_.ContourCount));
    InsertContourLine(work_, at, style);
    FillList();
    // FillList dropped the selection; the new contour is selected so that the line settings act on
    // it.
    list_->item(at + kFixedItems)->setSelected(true);
    lbContourClick();
}

void TFormContourOptions::bnRemoveClick()
{
    const std::vector<int> rows = selectedRows();
    if (work_.ContourCount <= 0 || rows.empty())
        return;
    const char* question = rows.size() == 1 ? "Are you sure you want to delete this contour?"
                                            : "Are you sure you want to delete these contours?";
    if (vexa::messageBox(question, "Confirm", vexa::MsgIcon::Question, vexa::MsgButtons::YesNo) != vexa::MrYes)
        return;
    int left = int(work_.ContourLines.size());
    for (int row = list_->count() - 1; row >= 0; --row) {
        // With one contour left, every further item is refused.
        if (left <= 1) {
            refusal("You must leave at least one contour!");
            continue;
        }
        if (row < kFixedItems) {
            if (list_->item(row)->isSelected())
                refusal("You can't remove this entry");
            continue;
        }
        if (list_->item(row)->isSelected()) {
            // Contours are marked here and purged after the loop, so row - 3 stays the right index
            // throughout. With five contours and rows 4 and 6 selected, indexes 3 and 1 are marked
            // and `left` falls to 3.
            work_.ContourLines[size_t(row - kFixedItems)].Deleted = 1;
            --left;
        }
    }
    PurgeDeletedContourLines(work_);
    FillList();
}

// Remembers the contour's index, not its style, so a paste takes the style as it is by then. A
// fixed row, or several rows, leave the former copy in place.
void TFormContourOptions::CopyEntry()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() == 1 && rows.front() >= kFixedItems)
        copied_ = rows.front() - kFixedItems;
}

void TFormContourOptions::PasteEntry()
{
    // Checked at paste time because contours may have been removed since the copy; an index past
    // the end pastes nothing.
    if (copied_ < 0 || copied_ >= int(work_.ContourLines.size()))
        return;
    const TContourLineStyle source = work_.ContourLines[size_t(copied_)];
    for (int row : selectedRows())
        if (row >= kFixedItems && row - kFixedItems < int(work_.ContourLines.size())) {
            TContourLineStyle& s = work_.ContourLines[size_t(row - kFixedItems)];
            s.Colour = source.Colour;
            s.Width = source.Width;
            s.Visible = source.Visible;
        }
    list_->viewport()->update();
}

// Returning true swallows the event. Insert and Delete act on key press, copy and paste on key
// release, and a double click on the preview opens the colour choice.
bool TFormContourOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewPanel_ && event->type() == QEvent::MouseButtonDblClick) {
        bnChangeColourClick();
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Insert) {
            bnAddClick();
            return true;
        }
        if (k->key() == Qt::Key_Delete) {
            bnRemoveClick();
            return true;
        }
        // Ctrl combinations go on to the list untouched; the dialog's own handling of them follows
        // on release.
        if (k->modifiers() & Qt::ControlModifier)
            return false;
        // Typed characters do not jump through the list.
        if (!k->text().isEmpty() && k->text().front().isPrint())
            return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Ctrl must still be down when the letter is released; if Ctrl goes up first, nothing is
        // copied or pasted.
        if ((k->modifiers() & Qt::ControlModifier) && k->key() == Qt::Key_C)
            CopyEntry();
        else if ((k->modifiers() & Qt::ControlModifier) && k->key() == Qt::Key_V)
            PasteEntry();
    }
    return QDialog::eventFilter(watched, event);
}

// FontStyle packs four flags: bold 1, italic 2, underline 4, strike-out 8, so bold with underline
// is 5. Unpacking and packing must use the same bits. If no font is chosen, work_ stays as it was.
void TFormContourOptions::bnFontClick()
{
    vexa::FontChoice initial;
    initial.family = QString::fromStdString(work_.FontName);
    initial.bold = work_.FontStyle & 1;
    initial.italic = work_.FontStyle & 2;
    initial.underline = work_.FontStyle & 4;
    initial.strikeOut = work_.FontStyle & 8;
    initial.colour = work_.FontColor;
    if (const auto f = vexa::ui().chooseFont(initial)) {
        // The limit counts QString characters before the conversion to UTF-8, so the stored name
        // can be longer than 50 bytes.
        work_.FontName = f->family.left(50).toStdString();
        work_.FontStyle = uint8_t((f->bold ? 1 : 0) | (f->italic ? 2 : 0) | (f->underline ? 4 : 0) | (f->strikeOut ? 8 : 0));
        work_.FontColor = f->colour;
    }
}

// With a view, the copy to target_ comes first, since ShowCrossSections takes its switch from
// there. Without one, the defaults are replaced and saved.
void TFormContourOptions::bnApplyClick()
{
    if (view_) {
        CopyContourOptions(work_, target_);
        view_->ShowCrossSections(target_.ShowCursor);
        view_->OptionsApplied();
    } else {
        CopyContourOptions(work_, globalContourOptions());
        SaveContourOptions(globalContourOptions());
    }
}

void TFormContourOptions::bnOkClick()
{
    // Calls the handler directly, so OK also works where the Apply button is disabled.
    bnApplyClick();
    accept();
}

// Goes back to the options at opening, which also takes back changes already applied. Without a
// view the defaults are loaded again.
void TFormContourOptions::bnCancelClick()
{
    work_ = undo_;
    if (view_) {
        CopyContourOptions(undo_, target_);
        view_->ShowCrossSections(target_.ShowCursor);
        view_->OptionsApplied();
    } else {
        LoadContourOptions(globalContourOptions());
    }
    reject();
}

void TFormContourOptions::bnDefaultClick()
{
    if (vexa::messageBox("Are you sure you want to replace your default settings with these?", "",
                         vexa::MsgIcon::Question, vexa::MsgButtons::YesNo) != vexa::MrYes)
        return;
    // Replaces and saves the defaults from the edited copy; target_ and the plot are not touched.
    CopyContourOptions(work_, globalContourOptions());
    SaveContourOptions(globalContourOptions());
}

void TFormContourOptions::bnResetClick()
{
    if (vexa::messageBox("Are you sure you want to replace your settings with the defaults?", "",
                         vexa::MsgIcon::Question, vexa::MsgButtons::YesNo) != vexa::MrYes)
        return;
    // Loads the defaults into the edited copy. The plot follows on the next Apply or OK, and
    // Cancel still restores the state at opening.
    CopyContourOptions(globalContourOptions(), work_);
    FillControls();
}
