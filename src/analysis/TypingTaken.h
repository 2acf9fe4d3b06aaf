#pragma once
// The press of a dialog's button that acts on its number fields.

class QPushButton;
class QWidget;

namespace vexa {

// The press of `pressed` may act: the typing of every visible, enabled
// float spin edit of `dialog` was taken. A field that refuses its text says
// so, naming itself, and keeps the focus; false then.
bool TypingTaken(QWidget& dialog, QPushButton* pressed);

} // namespace vexa
