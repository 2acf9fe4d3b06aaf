#pragma once
// Text the operator typed that is stored as Latin-1 (measurements, the
// registry, the card's records): the characters it cannot hold are named,
// never stored as "?". In the platform layer so that the program and its
// libraries tell it alike.

#include <QString>

namespace vexa {

// The characters of a typed text that a measurement cannot store (those
// beyond Latin-1), each once, in the order typed; empty when it stores all.
QString unstorableCharacters(const QString& text);
// "The <field> cannot store these characters: <characters>" and why: the
// one way a text refused for its characters is told.
QString unstorableTextMessage(const QString& field, const QString& characters);

} // namespace vexa
