/*
 * Finds the temporary folder and creates uniquely named files, converting between Qt's strings and
 * file system bytes.
 */
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace vexa {

std::string tempFolder()
{
    return QFile::encodeName(QDir::toNativeSeparators(QDir::tempPath())).toStdString();
}

std::string createTempFile(const std::string& folder, const std::string& prefix)
{
    const QString dir = QFile::decodeName(QByteArray::fromStdString(folder));
    // An empty path is refused first, since QDir would take it for the working directory.
    if (dir.isEmpty() || !QDir(dir).exists())
        return {};
    QTemporaryFile file(QDir(dir).filePath(QFile::decodeName(QByteArray::fromStdString(prefix))
                                           + "XXXXXX.tmp"));
    // Otherwise the destructor would delete the file on return.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return QFile::encodeName(file.fileName()).toStdString();
}

} // namespace vexa
