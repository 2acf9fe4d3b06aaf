/*
 * Turns path text from the interface back into the bytes on disk and opens files by those bytes. A
 * path without U+FFFD, or one that exists as encoded, is used directly; otherwise each part
 * holding that character is matched against the entries of the folder resolved so far.
 */
#include "core/FilePath.h"

#include <QStringList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name shows as shown; shown itself when none or
// more than one does (no entry can be told from another then).
std::string entryShownAs(const std::string& folder, const QString& shown)
{
    std::string found;
    int matches = 0;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return QFile::encodeName(shown).toStdString();
    while (const dirent* e = ::readdir(dir)) {
        if (pathToQString(e->d_name) == shown) {
            found = e->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    return matches == 1 ? found : QFile::encodeName(shown).toStdString();
}

} // namespace

std::string pathFromQString(const QString& path)
{
    std::string direct = QFile::encodeName(path).toStdString();
    if (!path.contains(QChar::ReplacementCharacter) || exists(direct))
        return direct;
    const QStringList parts = path.split(QLatin1Char('/'));
    std::string resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved += '/';
        const QString& part = parts[i];
        if (!part.contains(QChar::ReplacementCharacter)) {
            resolved += QFile::encodeName(part).toStdString();
            continue;
        }
        // An absolute path has an empty first part, so resolved is "/" by the second; only a
        // relative path starts out empty and searches the current folder.
        const std::string folder = resolved.empty() ? std::string(".") : resolved;
        resolved += entryShownAs(folder, part);
    }
    return resolved;
}

bool openFile(QFile& file, const std::string& path, QIODevice::OpenMode mode)
{
    int flags = O_CLOEXEC;
    // Reading and writing together needs an existing file and keeps its contents; a mode without
    // ReadOnly creates the file or empties it.
    if (mode & QIODevice::ReadOnly)
        flags |= (mode & QIODevice::WriteOnly) ? O_RDWR : O_RDONLY;
    else
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        // Saved first because close() may change errno; EIO stands in when none was set, so the
        // caller still sees a reason.
        const int err = errno;
        ::close(fd);
        errno = err ? err : EIO;
        return false;
    }
    return true;
}

} // namespace vexa
