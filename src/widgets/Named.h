#pragma once
// Gives a control built in code its object name (a Latin-1 literal), so that
// forms can create, name and place a control in one expression.

#include <QString>

namespace vexa {

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace vexa
