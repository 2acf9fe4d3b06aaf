#pragma once
// Messages about a text the operator typed that is not the value asked for.
// The message shows the text as it was typed, whatever its characters: the
// project's exceptions carry Latin-1, so an error built from typed text also
// keeps its message as a QString, and the places that show an error read it
// through shownMessage().

#include "platform/StorableText.h"
#include "platform/TypedNumber.h"

#include <QString>

#include <exception>
#include <utility>

namespace vexa {

// The message of an error as the operator is to read it: as typed for an
// error built from typed text, else the exception's Latin-1 message.
QString shownMessage(const std::exception& e);

// The part of an error that keeps its message as typed: the text, the kind
// of value that was asked for and, where known, the field it was typed in.
class TypedMessage {
public:
    TypedMessage(QString typed, const char* kind, const char* field = nullptr)
        : typed_(std::move(typed)), kind_(kind), field_(field)
    {
    }
    virtual ~TypedMessage() = default;
    QString shown() const { return typedValueMessage(typed_, kind_, field_); }
    // The message for the same refusal of another spelling of the text.
    QString shownAs(const QString& typed) const { return typedValueMessage(typed, kind_, field_); }
    const QString& typed() const { return typed_; }
    const char* kind() const { return kind_; }
    const char* field() const { return field_; }

private:
    QString typed_;
    const char* kind_;
    const char* field_;
};

// A project exception E (constructed from its Latin-1 message) raised for a
// typed text that is not a valid `kind`. what() is the Latin-1 form of the
// message (a character beyond Latin-1 as "?"); shown() the message as typed.
// `kind` and `field` are literals: the error keeps the pointers.
template <class E>
class TypedValueError : public E, public TypedMessage {
public:
    TypedValueError(const QString& typed, const char* kind, const char* field = nullptr)
        : E(typedValueMessage(typed, kind, field).toLatin1().toStdString()), TypedMessage(typed, kind, field)
    {
    }
};

} // namespace vexa
