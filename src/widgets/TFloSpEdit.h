#pragma once
// The numeric spin edit of the program and of the card library: a one-line
// edit holding a double with a range, a step and a number of decimals, with
// an up/down button pair at its right edge.
//
// Rules that set it apart from a QDoubleSpinBox (the number rules are those
// of vexa::FloSpValue, which holds the number):
// - the range is in force only when MaxValue > MinValue (0/0 accepts all);
// - a value outside the range is refused with the default message beep and
//   the previous value is kept: never clamped; an edit with a FieldName (or
//   a RangeMessage) tells what it refuses, naming the field;
// - every read of the value (and of the text) re-parses the text, range-checks
//   it and writes it back formatted with "%.*f" and DecPlaces decimals;
// - OnChange fires only for spin steps (buttons, arrow keys), never for typing,
//   and its handler may set UndoStep to take the step back.
//
// It depends only on the platform layer (UI service for beeps, the
// millisecond clock for auto-repeat), so the card library's forms use it too.

#include "platform/TypedNumber.h"
#include "widgets/FloSpValue.h"

#include <QLineEdit>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

// One half of the spin pair: a flat button that repeats its click while held
// (first repeat 300 ms after the press, then every 100 ms, measured on the
// millisecond clock so that tests drive it with a manual clock).
class TTimerSpeedButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr uint32_t kFirstRepeatMs = 300;
    static constexpr uint32_t kRepeatMs = 100;

    explicit TTimerSpeedButton(QWidget* parent = nullptr);

    bool AutoRepeatAllowed() const { return repeatAllowed_; }
    void SetAutoRepeatAllowed(bool on) { repeatAllowed_ = on; }
    bool DrawFocusFrame() const { return focusFrame_; }
    void SetDrawFocusFrame(bool on);

    // The repeat timer's handler: clicks once when the repeat is due by the
    // clock and the button is still held down. An exception from the click
    // stops the repeat and passes on. Public so that tests can tick it.
    void RepeatTimerTick();
    // The repeat timer (nullptr until the first press).
    QTimer* RepeatTimer() const { return timer_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void scheduleNext(uint32_t delayMs);

    QTimer* timer_ = nullptr;
    bool repeatAllowed_ = true;
    bool focusFrame_ = false;
    uint32_t dueMs_ = 0;
};

// The up/down pair: two TTimerSpeedButtons stacked vertically.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(QWidget* parent = nullptr);

    TTimerSpeedButton* UpButton() const { return up_; }
    TTimerSpeedButton* DownButton() const { return down_; }
    TTimerSpeedButton* FocusedButton() const { return focused_; }
    // The control that takes the focus when a half is pressed.
    void SetFocusControl(QWidget* w) { focusControl_ = w; }
    QWidget* FocusControl() const { return focusControl_; }
    // Enables or disables both halves and the control itself.
    void SetEnabled(bool on);

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void layoutButtons();
    void setFocusBtn(TTimerSpeedButton* b);
    void dispatchClick(TTimerSpeedButton* b);

    TTimerSpeedButton* up_;
    TTimerSpeedButton* down_;
    TTimerSpeedButton* focused_;
    QWidget* focusControl_ = nullptr;
};

class TFloSpEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFloSpEdit(QWidget* parent = nullptr);

    // Value: re-parses the text (C locale; a text that is no number gives the
    // last accepted value), range-checks it, rewrites the text and returns the
    // stored value. May beep and rewrite the text. A named edit takes no text
    // that TypedRefusal refuses: the value held stays, not accepted.
    double GetValue();
    // Stores CheckValue(x) and writes the text formatted with DecPlaces.
    void SetValue(double x);
    // GetValue rounded to the nearest integer, halves to even.
    int GetValueInt();
    // True when the last value offered passed the range check.
    bool ValueAccepted() const { return number_.Accepted(); }
    // The number behind the edit (value, range, decimals) as last read; the
    // text may hold typing not read yet.
    const vexa::FloSpValue& Number() const { return number_; }
    // Takes a number kept elsewhere; writes its text into the edit only when
    // withText (a changed range alone leaves the typed text as it is).
    void SetNumber(const vexa::FloSpValue& number, bool withText);

    // Text: reads GetValue first, then returns the edit text.
    QString GetText();
    // Sets the edit text, then reads GetValue (parse, check, reformat at once).
    void SetText(const QString& text);

    double MinValue() const { return number_.MinValue(); }
    double MaxValue() const { return number_.MaxValue(); }
    // Store the bound; the stored value is moved to it only when it lies
    // beyond the new bound.
    void SetMinValue(double v);
    void SetMaxValue(double v);

    // Plain settings: nothing changes on screen until the next SetValue.
    int DecPlaces() const { return number_.DecPlaces(); }
    void SetDecPlaces(int n) { number_.SetDecPlaces(n); }
    double Increment() const { return increment_; }
    void SetIncrement(double d) { increment_ = d; }
    bool Paused() const { return paused_; }
    void SetPaused(bool on) { paused_ = on; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool on) { editorEnabled_ = on; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }

    // Enabled: Paused := !b, EditorEnabled := b, the widget and both spin
    // halves enabled with b.
    void SetEnabled(bool b);
    bool Enabled() const { return enabled_; }

    // Range check: x when the range is empty or x lies inside it (bounds
    // inclusive); otherwise beeps, clears ValueAccepted and returns the
    // stored value. A NaN counts as outside.
    double CheckValue(double x);
    // The key filter: "+", "-", digits, "." and control characters; with
    // EditorEnabled false only control characters other than Backspace.
    virtual bool IsValidChar(QChar key) const;
    // One spin step up or down (buttons and arrow keys).
    virtual void UpClick();
    virtual void DownClick();

    TSpinButton* Button() const { return button_; }

    // Fired after every spin step with this control; the handler may set
    // UndoStep to make the control take an accepted step back.
    std::function<void(TFloSpEdit*)> OnChange;
    bool UndoStep = false;

    // When set, a typed number that the range refuses as the focus leaves
    // the edit is told, not only beeped: the text this returns for the typed
    // number goes to a message box (caption "Error: Out of range", error
    // icon). Leaving for another control of the same window then keeps the
    // typed text and takes the focus back, so that the click or key that
    // moved the focus finds the edit still holding it and the operator can
    // mend the text; leaving the same refused text again only beeps. Leaving
    // for another window shows the previous value again, as without it.
    std::function<QString(double typed)> RangeMessage;
    // The field's name in the set-up it belongs to, where its label does not
    // say it well enough. A named edit takes a typed number as typed or
    // refuses it, told as RangeMessage tells (on Enter, and as the focus
    // leaves for a control of its window, whose press then does not act):
    // a text that is no number ("<name>: '<text>' is not a valid floating
    // point value", "integer value" without decimals), a fraction where the
    // field shows none, and a number outside the range (RangeMessage, else
    // OutOfRangeText with the name). Never a fallback to the value before.
    // A button that leaves the window (Cancel, Close) is never held up.
    QString FieldName;
    // The name the edit refuses by: FieldName, else FieldLabel(this). Every
    // edit with a label is named.
    QString Name() const;
    // "<what> (<typed>) out of range <min> to <max>", numbers with DecPlaces.
    QString OutOfRangeText(const QString& what, double typed) const;
    // What the edit tells of the text it holds: empty when it takes it (or
    // when it has neither a name nor a RangeMessage to tell with).
    QString TypedRefusal() const;

signals:
    // The number changed: read from the text, set, stepped or moved to a
    // new bound (not by SetNumber); reading an unchanged number is silent.
    void numberChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void step(double delta);
    // Writes the number's text into the edit when it differs.
    void showNumber();
    // showNumber, then numberChanged.
    void commitNumber();
    bool clipboardAllowed() const { return editorEnabled_ && !isReadOnly(); }
    // Leaving with a typed number the range refuses, RangeMessage set: told
    // (once per text), and true when the edit keeps the text and the focus.
    bool refuseTypedOnLeaving(QFocusEvent* e);
    // Enter with a typed number the range refuses: told with RangeMessage
    // (the text and the focus stay), else beeped with the kept value shown.
    // True when it refused.
    bool refuseTypedOnEnter();
    // The text is a number outside the range (typed: that number).
    bool typedOutOfRange(double& typed) const;
    // The caption that tells TypedRefusal: a number out of range, or a text
    // that is not the number asked for.
    QString refusalCaption() const;
    // The field for the typed-number rule: its name, whole numbers when it
    // shows no decimals.
    vexa::TypedField typedField() const;
    int minimumEditHeight() const;

    TSpinButton* button_;
    vexa::FloSpValue number_;
    double reported_ = 0.0;  // the number last announced by numberChanged
    // The typed text last refused with a message (an empty text too).
    std::optional<QString> refusedText_;
    double increment_ = 1.0;
    bool enabled_ = true;
    bool paused_ = false;
    bool editorEnabled_ = true;
    bool autoSelect_ = true;
};

namespace vexa {

// The name of a field as its window shows it: the text of its label (the
// label whose buddy it is, the label or check box before it in its layout
// row, the label placed to its left), else the title of its group box;
// without "&" and a closing ":". Empty for a field with none of these.
QString FieldLabel(const QWidget* field);

// Gives `control` the focus, as a click on it would, which ends the typing in
// the control that had it. False when a float spin edit refused what was
// typed there and kept the focus (RangeMessage), or refused it with a beep
// as the press on this button took the focus: the button that asked is
// then not to act. True for a control of a window that is not active (no
// focus moves there) or one that is hidden.
bool TakeFocusFromTyping(QWidget* control);

} // namespace vexa
