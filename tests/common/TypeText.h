#pragma once
// Typing as the keyboard does, one key press and release per character with
// the character as the event's text, so that any character reaches the
// widget as typed (QTest::keyClicks maps only ASCII to keys).

#include <QString>
#include <QTest>
#include <QWidget>

namespace vexa::test {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace vexa::test
