#pragma once
// Messages about a text the operator typed that is not the value asked for.
// The message shows the text as it was typed, whatever its characters: the
// project's exceptions carry Latin-1, so an error built from typed text also
// keeps its message as a QString, and the places that show an error read it
// through shownMessage().

#include <QString>

#include <exception>
#include <utility>

namespace vexa {

// "'<typed>' is not a valid <kind>", kind such as "floating point value" or
// "integer value": the one way such a message is built.
QString typedValueMessage(const QString& typed, const char* kind);

// The message of an error as the operator is to read it: as typed for an
// error built from typed text, else the exception's Latin-1 message.
QString shownMessage(const std::exception& e);

// The part of an error that keeps its message as typed.
class TypedMessage {
public:
    explicit TypedMessage(QString shown) : shown_(std::move(shown)) {}
    virtual ~TypedMessage() = default;
    const QString& shown() const { return shown_; }

private:
    QString shown_;
};

// A project exception E (constructed from its Latin-1 message) raised for a
// typed text that is not a valid `kind`. what() is the Latin-1 form of the
// message (a character beyond Latin-1 as "?"); shown() the message as typed.
template <class E>
class TypedValueError : public E, public TypedMessage {
public:
    TypedValueError(const QString& typed, const char* kind)
        : TypedValueError(typedValueMessage(typed, kind))
    {
    }

private:
    explicit TypedValueError(const QString& message)
        : E(message.toLatin1().toStdString()), TypedMessage(message)
    {
    }
};

} // namespace vexa
