/*
 * Checks that the path names an existing file, not a folder, before handing it to the desktop as a
 * file URL, so that a missing file and a failed launch get different messages.
 */
#include "platform/HelpFile.h"

#include "platform/UiService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vexa {

bool openHelpFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        messageBox(QStringLiteral("Cannot find help file %1").arg(path), QStringLiteral("Help"),
                   MsgIcon::Error);
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        messageBox(QStringLiteral("Cannot open help file %1").arg(path), QStringLiteral("Help"),
                   MsgIcon::Error);
        return false;
    }
    return true;
}

} // namespace vexa
