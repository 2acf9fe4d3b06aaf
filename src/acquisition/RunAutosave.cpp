#include "acquisition/RunAutosave.h"

#include "core/FilePath.h"
#include "core/TMeasContainer.h"
#include "platform/Registry.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <exception>
#include <utility>

namespace vexa {

namespace {

constexpr const char* RecordSuffix = ".run";
constexpr const char* DataSuffix = ".fl";
constexpr const char* PartialMark = " (partial)";
constexpr const char* TimeFormat = "yyyy-MM-dd hh-mm-ss";

QString qPath(const std::string& path)
{
    return pathToQString(path);
}

std::string dataFileOf(const std::string& record)
{
    return record.substr(0, record.size() - std::string(RecordSuffix).size()) + DataSuffix;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The record's lines ("Key=Value", Latin-1) through a save file, so that a
// record is whole or as it was.
bool writeRecord(const std::string& path, const TMeasContainer& container, bool lastPartial)
{
    QSaveFile file(qPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = "Container=" + container.GetDescription() + "\nType=" + container.GetTypeName()
                             + "\nLastPartial=" + (lastPartial ? "1" : "0") + "\nWritten="
                             + QDateTime::currentDateTime().toString(TimeFormat).toStdString() + "\n";
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

bool readRecord(const std::string& path, AutosaveRecord& out)
{
    out = {};
    out.record = path;
    out.data = dataFileOf(path);
    QFile file(qPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool any = false;
    while (!file.atEnd()) {
        const std::string line = file.readLine().toStdString();
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        const std::string key = line.substr(0, eq);
        any = true;
        if (key == "Container")
            out.container = value;
        else if (key == "Type")
            out.typeName = value;
        else if (key == "LastPartial")
            out.lastPartial = value == "1";
        else if (key == "Written")
            out.written = value;
    }
    return any;
}

// A file name made of a container's name: characters a folder path or the
// file system cannot take become "_".
QString fileStem(const std::string& name)
{
    QString stem = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    for (QChar& c : stem)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            c = '_';
    // A leading dot would hide the file from the operator.
    for (QChar& c : stem) {
        if (c != '.')
            break;
        c = '_';
    }
    return stem.isEmpty() ? QStringLiteral("Measurement") : stem;
}

} // namespace

std::string AutosaveFolder()
{
    const QString folder = qPath(Registry::defaultFolder()) + QStringLiteral("/Autosave");
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        // The copies are the user's measurements: no one else reads them.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return pathFromQString(folder);
}

std::string AutosaveCopyOf(const TMeasContainer& container)
{
    for (const std::string& path : container.RecoveryFiles())
        if (endsWith(path, RecordSuffix))
            return dataFileOf(path);
    return {};
}

bool AutosaveRunContainer(TMeasContainer& container, bool lastPartial, int partialScans)
{
    std::string record;
    for (const std::string& path : container.RecoveryFiles())
        if (endsWith(path, RecordSuffix))
            record = path;
    if (record.empty()) {
        const std::string folder = AutosaveFolder();
        QTemporaryFile reserved(qPath(folder) + QStringLiteral("/RunXXXXXX") + RecordSuffix);
        reserved.setAutoRemove(false);
        if (folder.empty() || !reserved.open()) {
            messageBox(QStringLiteral("No autosave copy of ") + QString::fromLatin1(container.GetDescription().c_str())
                           + QStringLiteral(" can be made in ") + qPath(Registry::defaultFolder())
                           + QStringLiteral("/Autosave: ") + reserved.errorString(),
                       QStringLiteral("Cannot Save File"), MsgIcon::Error, MsgButtons::Ok);
            return false;
        }
        record = pathFromQString(reserved.fileName());
        reserved.close();
        // The record first: from here on the copy is known, and it is
        // deleted before its data.
        container.HoldRecoveryFile(record);
        container.HoldRecoveryFile(dataFileOf(record));
        writeRecord(record, container, lastPartial);
    }
    // The marks go into the copy only: the window keeps the names.
    std::vector<std::pair<TMeasurement*, std::string>> marked;
    for (int k = container.ScanCount() - 1; lastPartial && k >= 0 && k >= container.ScanCount() - partialScans; --k) {
        TMeasurement& scan = container.GetScan(k);
        marked.emplace_back(&scan, scan.GetDescription());
        scan.SetDescription(scan.GetDescription() + PartialMark);
    }
    bool written = false;
    try {
        written = container.WriteCopy(dataFileOf(record));
    } catch (const std::exception& e) {
        // A container the file format cannot take as it stands: told as a
        // failed save, and the run that autosaves goes on.
        messageBox(QString::fromLatin1(e.what()) + QStringLiteral("\nFile: ") + qPath(dataFileOf(record)),
                   QStringLiteral("Cannot Save File"), MsgIcon::Error, MsgButtons::Ok);
    }
    for (const auto& [scan, name] : marked)
        scan->SetDescription(name);
    if (written)
        writeRecord(record, container, lastPartial);
    return written;
}

std::vector<AutosaveRecord> AutosaveRecords()
{
    std::vector<AutosaveRecord> records;
    const std::string folder = AutosaveFolder();
    if (folder.empty())
        return records;
    const QDir dir(qPath(folder));
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + RecordSuffix}, QDir::Files, QDir::Name)) {
        // An empty record (the program ended before it was first written)
        // is listed too, so that it goes.
        AutosaveRecord r;
        readRecord(pathFromQString(dir.filePath(name)), r);
        records.push_back(r);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const AutosaveRecord& a, const AutosaveRecord& b) { return a.written < b.written; });
    return records;
}

std::vector<RecoveredRun> KeepLeftAutosaves(const std::string& folder)
{
    std::vector<RecoveredRun> kept;
    const std::string autosave = AutosaveFolder();
    if (autosave.empty())
        return kept;
    const QDir from(qPath(autosave));
    const QDir into(qPath(folder));
    for (const AutosaveRecord& r : AutosaveRecords()) {
        const QString data = qPath(r.data);
        if (QFileInfo(data).isFile() && QFileInfo(data).size() > 0) {
            const QString stem = fileStem(r.container) + QStringLiteral(" recovered ")
                                 + QString::fromLatin1(r.written.c_str());
            // Into the data folder (a copy across file systems); where that
            // fails, under the same name beside the records, where no later
            // start takes it for a copy without a record.
            QString moved;
            for (const QDir& target : {into, from}) {
                if (!target.exists())
                    continue;
                QString to = target.filePath(stem + DataSuffix);
                for (int n = 2; QFileInfo::exists(to); ++n)
                    to = target.filePath(stem + QStringLiteral(" (%1)").arg(n) + DataSuffix);
                if (QFile::rename(data, to)) {
                    moved = to;
                    break;
                }
            }
            kept.push_back({pathFromQString(moved.isEmpty() ? data : moved), r.lastPartial});
            // A copy that could not be moved keeps its record: the next
            // start offers it again.
            if (moved.isEmpty())
                continue;
        } else {
            QFile::remove(data);
        }
        QFile::remove(qPath(r.record));
    }
    // Copies whose record went: the program ended while it deleted them.
    for (const QString& name : from.entryList({QStringLiteral("Run??????") + DataSuffix}, QDir::Files))
        QFile::remove(from.filePath(name));
    return kept;
}

} // namespace vexa
