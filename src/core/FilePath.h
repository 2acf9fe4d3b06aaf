#pragma once
// Paths in the model are std::string in the file system's encoding, the
// bytes the operating system takes; text inside files and records is
// Latin-1. These convert between the two and the QString of the user
// interface, so that every name a file can have is opened, saved and shown
// as it is spelt.

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace vexa {

// A path of the model as the user interface shows it.
inline QString pathToQString(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A path from the user interface in the file system's encoding. A name
// that is not valid UTF-8 reaches the interface with U+FFFD in place of its
// bytes; such a path is looked up, folder by folder, among the names that
// exist, so that a file a dialog or a list showed opens as it is spelt.
std::string pathFromQString(const QString& path);

// Opens the file of a path in the file system's encoding (any bytes), as
// QFile cannot from a QString; errno tells why it failed.
bool openFile(QFile& file, const std::string& path, QIODevice::OpenMode mode);

// Latin-1 text of a path for a message: characters that Latin-1 cannot
// hold become '?'.
inline std::string textOfPath(const std::string& path)
{
    return pathToQString(path).toLatin1().toStdString();
}

// Besides control characters, what a file name made from a description
// may not carry (what the other systems the files travel to refuse).
inline constexpr char kFileNameUnfitCharacters[] = "\"*/:<>?\\|";

// A description (a record's Latin-1 name) made from a file name: what the
// record cannot hold, and what a file name may not carry, becomes '_', so
// that Save As can always propose the description again as a file name.
inline std::string descriptionOfPath(const std::string& name)
{
    std::string text;
    for (const QChar c : pathToQString(name)) {
        const char16_t u = c.unicode();
        const bool kept = u >= 32 && u <= 0xFF && !QLatin1String(kFileNameUnfitCharacters).contains(c);
        text += kept ? static_cast<char>(u) : '_';
    }
    return text;
}

// The file name Save As proposes for a description: every character a file
// name may not carry becomes '_', as in a description made from a file
// name, so that any description the program holds can be saved.
inline std::string fileNameOfDescription(const std::string& description)
{
    std::string name = description;
    const std::string_view unfit(kFileNameUnfitCharacters);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || unfit.find(c) != std::string_view::npos)
            c = '_';
    return name;
}

} // namespace vexa
