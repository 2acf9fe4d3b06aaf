#pragma once
// The on/off pictures of the lamp switch: an unlit bulb, and a lit bulb
// with yellow rays, on olive.

#include <QIcon>

namespace vexa {

QIcon LampGlyph(bool lit);

} // namespace vexa
