#pragma once

#include <QString>

namespace vexa {

// Opens a help file by path with the desktop's viewer. A missing file, or one
// the desktop cannot open, is reported through the UI service
// ("Cannot find help file <path>", caption "Help"); returns false then.
bool openHelpFile(const QString& path);

} // namespace vexa
