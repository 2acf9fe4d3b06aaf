#pragma once
// Typing as the keyboard does, one key press and release per character with
// the character as the event's text, so that any character reaches the
// widget as typed (QTest::keyClicks maps only ASCII to keys).

#include <QCoreApplication>
#include <QLineEdit>
#include <QString>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

namespace vexa::test {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Opens the cell's editor, types the text over what it holds and presses
// Return. False when no editor opened.
inline bool typeIntoCell(QTableWidget& table, int row, int column, const QString& text)
{
    table.setCurrentCell(row, column);
    table.editItem(table.item(row, column));
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    if (!editor)
        return false;
    editor->selectAll();
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the editor's text once the key is handled; the editor
    // goes with the events after it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace vexa::test
