#pragma once
// Small helpers shared by the main window's source files.

#include "core/FilePath.h"

#include <QFileInfo>
#include <QString>

#include <string>

namespace vexa {

// Latin-1 text of a path or caption for the registry and the model.
inline std::string latin1(const QString& s)
{
    return s.toLatin1().toStdString();
}

// The folder a file lies in.
inline QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace vexa
