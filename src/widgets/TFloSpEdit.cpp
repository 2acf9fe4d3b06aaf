#include "widgets/TFloSpEdit.h"

#include "platform/Clock.h"
#include "platform/TypedNumber.h"
#include "platform/UiService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <cmath>
#include <limits>
#include <cstdlib>

namespace {

// The edit that refused its typing (with a beep, showing the value kept)
// as a press on a button took the focus from it: that press is not to act.
// The mark stands for that one press only: it goes when the button's click
// has asked (TakeFocusFromTyping), when the press is over (the button's
// release, after its click handlers ran), and when the focus moves anywhere
// else (back to the edit, to another control), so that no later OK, Apply
// or Start is swallowed by a refusal already dealt with.
class RefusalMark {
public:
    void set(TFloSpEdit* edit, QAbstractButton* button)
    {
        clear();
        edit_ = edit;
        button_ = button;
        const unsigned generation = generation_;
        focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, button,
                                       [this](QWidget*, QWidget* now) {
                                           if (now != button_)
                                               clear();
                                       });
        // Queued: the release comes before the click, whose handler is to
        // find the mark still there.
        releaseWatch_ = QObject::connect(
            button, &QAbstractButton::released, button,
            [this, generation] {
                if (generation_ == generation)
                    clear();
            },
            Qt::QueuedConnection);
    }
    void clear()
    {
        QObject::disconnect(focusWatch_);
        QObject::disconnect(releaseWatch_);
        edit_ = nullptr;
        button_ = nullptr;
        ++generation_;
    }
    // True when the press on control is the one that the edit's refusal
    // is to stop.
    bool stops(const QWidget* control) const
    {
        return edit_ && button_ == control && edit_->window() == control->window();
    }

private:
    QPointer<TFloSpEdit> edit_;
    QPointer<QAbstractButton> button_;
    QMetaObject::Connection focusWatch_;
    QMetaObject::Connection releaseWatch_;
    unsigned generation_ = 0;
};

RefusalMark& refusalMark()
{
    static RefusalMark mark;
    return mark;
}

// The edit whose refusal box is shown: the focus the box takes from it
// does not end the typing, which stays for the operator to mend.
const TFloSpEdit*& tellingEdit()
{
    static const TFloSpEdit* edit = nullptr;
    return edit;
}

// A button that leaves its window without taking what was typed: typing
// it refuses never holds it up.
bool leavesWindow(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button)
        return false;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    return text.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0
           || text.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0;
}

// Takes the press whose focus change a refusal undid, so that the control
// pressed does not act on the number refused: the press arrives right after
// the focus moved, in the same dispatch; a press that never comes leaves
// the filter to go at the next turn of the event loop.
class PressSwallower : public QObject {
public:
    explicit PressSwallower(QWidget* pressed) : QObject(pressed), pressed_(pressed)
    {
        pressed->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick)
            return false;
        finish();
        return true;
    }

private:
    void finish()
    {
        pressed_->removeEventFilter(this);
        deleteLater();
    }

    QWidget* pressed_;
};

// A label's text as a field's name: without its "&" marks and a closing ":".
QString labelName(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The text a control shows as a label: a label's or a check box's.
QString shownLabel(const QWidget* w)
{
    if (!w)
        return {};
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return labelName(label->text());
    if (const auto* check = qobject_cast<const QAbstractButton*>(w);
        check && (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)))
        return labelName(check->text());
    return {};
}

// The layout holding w directly, and w's index in it.
QLayout* layoutHolding(QLayout* layout, const QWidget* w, int& index)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            index = i;
            return layout;
        }
        if (QLayout* inner = layoutHolding(item->layout(), w, index))
            return inner;
    }
    return nullptr;
}

// The label of w in the layout that places it: the form layout's label, the
// control before it in its grid row (or above it in the first column), the
// control before it in a row of controls.
QString layoutLabel(const QWidget* w)
{
    int index = -1;
    QLayout* layout = w->parentWidget() ? layoutHolding(w->parentWidget()->layout(), w, index) : nullptr;
    if (!layout)
        return {};
    if (auto* form = qobject_cast<QFormLayout*>(layout))
        return shownLabel(form->labelForField(const_cast<QWidget*>(w)));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c)
            if (QLayoutItem* before = grid->itemAtPosition(row, c); before && before->widget())
                return shownLabel(before->widget());
        if (row > 0)
            if (QLayoutItem* above = grid->itemAtPosition(row - 1, column); above && above->widget())
                return shownLabel(above->widget());
        return {};
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const bool across = box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
        for (int i = index - 1; across && i >= 0; --i)
            if (QWidget* before = box->itemAt(i)->widget())
                return shownLabel(before);
    }
    return {};
}

// The label placed by hand on w's line to its left, the nearest one.
QString placedLabel(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return {};
    const QRect g = w->geometry();
    const QLabel* nearest = nullptr;
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect l = label->geometry();
        if (l.right() <= g.left() && l.bottom() >= g.top() && l.top() <= g.bottom()
            && (!nearest || l.right() > nearest->geometry().right()))
            nearest = label;
    }
    return nearest ? labelName(nearest->text()) : QString();
}

} // namespace

namespace vexa {

namespace {

// The 9 x 5 arrow glyphs: a black triangle 1, 3 and 5 pixels wide between a
// blank row above and below, on a transparent background.
QPixmap arrowGlyph(bool up)
{
    QImage img(9, 5, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int row = 0; row < 3; ++row) {
        const int half = row; // widths 1, 3, 5
        const int y = up ? 1 + row : 3 - row;
        for (int x = 4 - half; x <= 4 + half; ++x)
            img.setPixel(x, y, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(img);
}

} // namespace

} // namespace vexa

// ---------------------------------------------------------------------------

TTimerSpeedButton::TTimerSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setAutoRepeat(false); // repeating is ours, on the program's clock
}

void TTimerSpeedButton::SetDrawFocusFrame(bool on)
{
    if (focusFrame_ == on)
        return;
    focusFrame_ = on;
    update();
}

void TTimerSpeedButton::scheduleNext(uint32_t delayMs)
{
    dueMs_ = vexa::timeGetTime() + delayMs;
    timer_->start(static_cast<int>(delayMs));
}

void TTimerSpeedButton::mousePressEvent(QMouseEvent* e)
{
    QToolButton::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !repeatAllowed_)
        return;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &TTimerSpeedButton::RepeatTimerTick);
    }
    scheduleNext(kFirstRepeatMs);
}

void TTimerSpeedButton::RepeatTimerTick()
{
    if (!timer_ || !timer_->isActive())
        return;
    const uint32_t now = vexa::timeGetTime();
    const int32_t early = static_cast<int32_t>(dueMs_ - now);
    if (early > 0) {
        // The timer fired before the clock says the repeat is due.
        timer_->start(early);
        return;
    }
    scheduleNext(kRepeatMs);
    if (!isDown())
        return;
    try {
        emit clicked(false);
    } catch (...) {
        timer_->stop();
        throw;
    }
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (timer_)
        timer_->stop();
    QToolButton::mouseReleaseEvent(e);
}

void TTimerSpeedButton::paintEvent(QPaintEvent* e)
{
    QToolButton::paintEvent(e);
    if (!focusFrame_)
        return;
    QPainter p(this);
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    opt.rect = rect().adjusted(3, 3, -3, -3);
    if (isDown())
        opt.rect.translate(1, 1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

// ---------------------------------------------------------------------------

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent), up_(new TTimerSpeedButton(this)), down_(new TTimerSpeedButton(this)),
      focused_(up_)
{
    setFocusPolicy(Qt::NoFocus); // no tab stop by default
    setAttribute(Qt::WA_OpaquePaintEvent);
    up_->setObjectName("UpButton");
    down_->setObjectName("DownButton");
    for (TTimerSpeedButton* b : {up_, down_}) {
        b->setIcon(QIcon(vexa::arrowGlyph(b == up_)));
        b->setIconSize(QSize(9, 5));
        b->installEventFilter(this);
        connect(b, &QAbstractButton::clicked, this, [this, b] { dispatchClick(b); });
    }
    resize(20, 25);
    layoutButtons();
}

void TSpinButton::SetEnabled(bool on)
{
    up_->setEnabled(on);
    down_->setEnabled(on);
    setEnabled(on);
}

void TSpinButton::layoutButtons()
{
    if (width() < 15) {
        resize(15, height());
        return; // the resize event lays the buttons out
    }
    const int upH = height() / 2;
    up_->setGeometry(0, 0, width(), upH);
    down_->setGeometry(0, upH, width(), height() - upH);
}

void TSpinButton::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutButtons();
}

void TSpinButton::dispatchClick(TTimerSpeedButton* b)
{
    if (b == up_ && OnUpClick)
        OnUpClick();
    else if (b == down_ && OnDownClick)
        OnDownClick();
}

void TSpinButton::setFocusBtn(TTimerSpeedButton* b)
{
    if (focusPolicy() == Qt::NoFocus || !isEnabled() || b == focused_)
        return;
    focused_->SetDrawFocusFrame(false);
    focused_ = b;
    if (hasFocus())
        focused_->SetDrawFocusFrame(true);
}

void TSpinButton::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Space:
        dispatchClick(focused_);
        break;
    case Qt::Key_Up:
        setFocusBtn(up_);
        dispatchClick(up_);
        break;
    case Qt::Key_Down:
        setFocusBtn(down_);
        dispatchClick(down_);
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TSpinButton::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    focused_->SetDrawFocusFrame(true);
}

void TSpinButton::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    focused_->SetDrawFocusFrame(false);
}

bool TSpinButton::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        setFocusBtn(watched == up_ ? up_ : down_);
        if (focusControl_ && focusControl_->focusPolicy() != Qt::NoFocus
            && focusControl_->isEnabled() && !focusControl_->hasFocus())
            focusControl_->setFocus(Qt::MouseFocusReason);
        else if (focusPolicy() != Qt::NoFocus && !hasFocus() && isEnabled())
            setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------

TFloSpEdit::TFloSpEdit(QWidget* parent) : QLineEdit(parent), button_(new TSpinButton(this))
{
    button_->resize(15, 17);
    button_->SetFocusControl(this);
    button_->OnUpClick = [this] { UpClick(); };
    button_->OnDownClick = [this] { DownClick(); };
    setTextMargins(0, 0, button_->width(), 0);
    setMinimumHeight(minimumEditHeight());
    QLineEdit::setText("0");
    SetEnabled(true);
}

double TFloSpEdit::CheckValue(double x)
{
    return number_.CheckValue(x);
}

void TFloSpEdit::showNumber()
{
    const QString t = number_.Text();
    if (t != QLineEdit::text())
        QLineEdit::setText(t);
}

void TFloSpEdit::commitNumber()
{
    showNumber();
    // Reading the value re-parses the text every time; only a number that
    // really changed is news, or a handler that reads the edit would run
    // itself again.
    if (number_.Value() == reported_)
        return;
    reported_ = number_.Value();
    emit numberChanged();
}

void TFloSpEdit::SetNumber(const vexa::FloSpValue& number, bool withText)
{
    number_ = number;
    reported_ = number_.Value();
    if (withText)
        showNumber();
}

void TFloSpEdit::SetValue(double x)
{
    number_.SetValue(x);
    commitNumber();
}

double TFloSpEdit::GetValue()
{
    // A named field never reads a text it refuses (a fraction where it
    // shows no decimals is not rounded into it): the number held stays and
    // is not accepted, as for a number out of range. A NaN is never in range.
    if (QLineEdit::text() != number_.Text() && !Name().isEmpty() && !TypedRefusal().isEmpty())
        number_.SetValue(std::numeric_limits<double>::quiet_NaN());
    else
        number_.ReadText(QLineEdit::text());
    commitNumber();
    return number_.Value();
}

int TFloSpEdit::GetValueInt()
{
    GetValue();
    return number_.ValueInt();
}

QString TFloSpEdit::GetText()
{
    GetValue();
    return QLineEdit::text();
}

void TFloSpEdit::SetText(const QString& text)
{
    QLineEdit::setText(text);
    GetValue();
}

void TFloSpEdit::SetMinValue(double v)
{
    if (number_.SetMinValue(v))
        commitNumber();
}

void TFloSpEdit::SetMaxValue(double v)
{
    if (number_.SetMaxValue(v))
        commitNumber();
}

void TFloSpEdit::SetEnabled(bool b)
{
    paused_ = !b;
    QWidget::setEnabled(b);
    editorEnabled_ = b;
    enabled_ = b;
    button_->SetEnabled(b);
}

bool TFloSpEdit::IsValidChar(QChar key) const
{
    const ushort c = key.unicode();
    bool valid = c == '+' || c == '-' || (c >= '0' && c <= '9') || c == '.' || c < 32;
    if (!editorEnabled_ && valid && (c >= 32 || c == 8))
        valid = false;
    return valid;
}

void TFloSpEdit::step(double delta)
{
    if (isReadOnly()) {
        vexa::messageBeep(vexa::BeepType::Default);
        return;
    }
    if (paused_)
        return;
    SetValue(GetValue() + delta);
    const bool accepted = number_.Accepted();
    UndoStep = false;
    if (OnChange) {
        // A step asked for while the handler runs (the repeat timer, a
        // second arrow key) is ignored.
        paused_ = true;
        try {
            OnChange(this);
        } catch (...) {
            paused_ = !enabled_;
            throw;
        }
        paused_ = !enabled_;
    }
    if (UndoStep && accepted)
        SetValue(GetValue() - delta);
}

void TFloSpEdit::UpClick()
{
    step(increment_);
}

void TFloSpEdit::DownClick()
{
    step(-increment_);
}

void TFloSpEdit::keyPressEvent(QKeyEvent* e)
{
    // Enter ends the typing and presses the window's default button: a
    // typed number the range refuses is refused here, and the key goes no
    // further, so that the button does not act on the value shown before.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && refuseTypedOnEnter()) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        if (e->key() == Qt::Key_Up)
            UpClick();
        else
            DownClick();
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
        if (clipboardAllowed())
            QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        // Deleting is editing: refused like Backspace while the editor is off.
        if (!editorEnabled_) {
            vexa::messageBeep(vexa::BeepType::Default);
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString typed = e->text();
    for (QChar c : typed) {
        if (!IsValidChar(c)) {
            vexa::messageBeep(vexa::BeepType::Default);
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TFloSpEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (autoSelect_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}

QString TFloSpEdit::Name() const
{
    return FieldName.isEmpty() ? vexa::FieldLabel(this) : FieldName;
}

QString vexa::FieldLabel(const QWidget* field)
{
    for (const QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field)
            if (const QString name = labelName(label->text()); !name.isEmpty())
                return name;
    if (const QString name = layoutLabel(field); !name.isEmpty())
        return name;
    if (const QString name = placedLabel(field); !name.isEmpty())
        return name;
    for (const QWidget* p = field->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* group = qobject_cast<const QGroupBox*>(p))
            if (const QString name = labelName(group->title()); !name.isEmpty())
                return name;
    return {};
}

QString TFloSpEdit::OutOfRangeText(const QString& what, double typed) const
{
    const int places = number_.DecPlaces();
    return QStringLiteral("%1 (%2) out of range %3 to %4")
        .arg(what, vexa::formatFloSpValue(typed, places), vexa::formatFloSpValue(number_.MinValue(), places),
             vexa::formatFloSpValue(number_.MaxValue(), places));
}

bool TFloSpEdit::typedOutOfRange(double& typed) const
{
    return vexa::parseFloSpText(QLineEdit::text(), typed) && !number_.InRange(typed);
}

vexa::TypedField TFloSpEdit::typedField() const
{
    // The range is the edit's own (0/0 takes all), told by RangeMessage or
    // OutOfRangeText.
    return {Name(), number_.DecPlaces() <= 0};
}

QString TFloSpEdit::refusalCaption() const
{
    if (Name().isEmpty())
        return QStringLiteral("Error: Out of range"); // RangeMessage alone tells the range
    return vexa::typedNumberCaption(QLineEdit::text(), typedField());
}

QString TFloSpEdit::TypedRefusal() const
{
    const QString text = QLineEdit::text();
    // The number shown is the one held, whatever the range says of it.
    if (text == number_.Text())
        return {};
    double typed = 0;
    const QString name = Name();
    if (!name.isEmpty()) {
        const QString refusal = vexa::typedNumberRefusal(text, typedField(), typed);
        if (!refusal.isEmpty())
            return refusal;
    } else if (!vexa::parseFloSpText(text, typed)) {
        return {};
    }
    if (number_.InRange(typed))
        return {};
    if (RangeMessage)
        return RangeMessage(typed);
    return name.isEmpty() ? QString() : OutOfRangeText(name, typed);
}

bool TFloSpEdit::refuseTypedOnEnter()
{
    const QString message = TypedRefusal();
    if (message.isEmpty()) {
        double typed = 0;
        if (!typedOutOfRange(typed))
            return false;
        GetValue(); // beeps and shows the value kept
        return true;
    }
    const QString text = QLineEdit::text();
    if (refusedText_ == text) {
        vexa::messageBeep(vexa::BeepType::Default);
    } else {
        refusedText_ = text;
        // The box takes the focus while it is shown: the edit keeps the
        // typing for the operator to mend, as when a click refused it.
        const QPointer<TFloSpEdit> self(this);
        tellingEdit() = this;
        vexa::messageBox(message, refusalCaption(), vexa::MsgIcon::Error);
        tellingEdit() = nullptr;
        if (!self)
            return true;
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool TFloSpEdit::refuseTypedOnLeaving(QFocusEvent* e)
{
    const QString text = QLineEdit::text();
    const QString message = TypedRefusal();
    if (message.isEmpty()) {
        refusedText_.reset();
        return false;
    }
    const Qt::FocusReason reason = e->reason();
    const bool sameWindow = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    QWidget* taking = QApplication::focusWidget();
    if (refusedText_ == text && sameWindow) {
        vexa::messageBeep(vexa::BeepType::Default);
    } else {
        if (sameWindow)
            refusedText_ = text;
        else
            refusedText_.reset();
        vexa::messageBox(message, refusalCaption(), vexa::MsgIcon::Error);
    }
    if (!sameWindow)
        return false;
    // The control that was to get the focus does not: the operator mends
    // the text first. Nobody is told the typing finished.
    {
        const QSignalBlocker quiet(this);
        QLineEdit::focusOutEvent(e);
    }
    setFocus(Qt::OtherFocusReason);
    if (reason == Qt::MouseFocusReason && taking && taking != this && taking->window() == window())
        new PressSwallower(taking);
    return true;
}

void TFloSpEdit::focusOutEvent(QFocusEvent* e)
{
    if (tellingEdit() == this) {
        const QSignalBlocker quiet(this);
        QLineEdit::focusOutEvent(e);
        return;
    }
    if (leavesWindow(QApplication::focusWidget()) && !TypedRefusal().isEmpty()) {
        // The window is left without what was typed: nothing to tell.
        refusedText_.reset();
        QLineEdit::focusOutEvent(e);
        return;
    }
    if (refuseTypedOnLeaving(e))
        return;
    double typed = 0;
    const bool refused = typedOutOfRange(typed);
    // The focus has already moved: a press on a button (a click, its
    // shortcut, or the button asking for it as it acts) took it. Tabbing
    // to a button is no press: the button's next press is the operator's
    // answer to the beep.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool byPress = e->reason() != Qt::TabFocusReason && e->reason() != Qt::BacktabFocusReason;
    QLineEdit::focusOutEvent(e);
    GetValue();
    if (refused && button && byPress)
        refusalMark().set(this, button);
}

int TFloSpEdit::minimumEditHeight() const
{
    return std::abs(QFontInfo(font()).pixelSize()) + 11;
}

void TFloSpEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    const int minH = minimumEditHeight();
    // Layouts keep to the minimum too, so a raised height is not undone.
    if (minimumHeight() != minH)
        setMinimumHeight(minH);
    if (height() < minH) {
        resize(width(), minH);
        return;
    }
    button_->setGeometry(width() - button_->width(), 0, button_->width(), height());
}

void TFloSpEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        setMinimumHeight(minimumEditHeight());
}

void TFloSpEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    if (!clipboardAllowed()) {
        for (QAction* a : menu->actions()) {
            const QString n = a->objectName();
            if (n == "edit-paste" || n == "edit-cut" || n == "edit-delete")
                a->setEnabled(false);
        }
    }
    menu->exec(e->globalPos());
    delete menu;
}

void TFloSpEdit::dropEvent(QDropEvent* e)
{
    if (!clipboardAllowed()) {
        e->ignore();
        return;
    }
    QLineEdit::dropEvent(e);
}

bool vexa::TakeFocusFromTyping(QWidget* control)
{
    if (!control->isVisible() || !control->isActiveWindow())
        return true;
    control->setFocus(Qt::OtherFocusReason);
    if (control->window()->focusWidget() != control)
        return false;
    // A press on the button moved the focus before its click: an edit of
    // this window that refused its typing then stops this one press.
    RefusalMark& mark = refusalMark();
    const bool stop = mark.stops(control);
    mark.clear();
    return !stop;
}
