#pragma once
// Paths in the model are std::string in the file system's encoding, the
// bytes the operating system takes; text inside files and records is
// Latin-1. These convert between the two and the QString of the user
// interface, so that every name a file can have is opened, saved and shown
// as it is spelt.

#include <QFile>
#include <QString>

#include <string>

namespace vexa {

// A path of the model as the user interface shows it.
inline QString pathToQString(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A path from the user interface in the file system's encoding.
inline std::string pathFromQString(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Latin-1 text (a description, a label) made from a file-system name:
// characters that Latin-1 cannot hold become '?'.
inline std::string textOfPath(const std::string& path)
{
    return pathToQString(path).toLatin1().toStdString();
}

} // namespace vexa
