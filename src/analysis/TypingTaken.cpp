#include "analysis/TypingTaken.h"

#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QPushButton>

bool vexa::TypingTaken(QWidget& dialog, QPushButton* pressed)
{
    if (!TakeFocusFromTyping(pressed))
        return false;
    // A press that took no focus (the window was not active) finished no
    // typing: a number field still holding text it refuses tells it here.
    for (TFloSpEdit* edit : dialog.findChildren<TFloSpEdit*>()) {
        if (!edit->isVisible() || !edit->isEnabled())
            continue;
        if (const QString refusal = edit->TypedRefusal(); !refusal.isEmpty()) {
            const TypedField field{edit->Name(), edit->DecPlaces() <= 0};
            messageBox(refusal, typedNumberCaption(edit->text(), field), MsgIcon::Error);
            edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}
