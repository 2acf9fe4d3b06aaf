#include "acquisition/RunAutosave.h"

#include "core/FilePath.h"
#include "core/PlotWindow.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/RunScope.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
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
    // A name longer than a file name may be is cut: the copy still moves.
    constexpr qsizetype Longest = 120;
    return stem.isEmpty() ? QStringLiteral("Measurement") : stem.left(Longest);
}

// When the copy was written, for its recovered name: the record's time as
// the program writes it, else (a record damaged or written by hand) the
// data file's own time, so that no text of a record reaches a path
// unchecked.
QString writtenStamp(const AutosaveRecord& r)
{
    const QString written = QString::fromLatin1(r.written.data(), static_cast<qsizetype>(r.written.size()));
    if (QDateTime::fromString(written, QString::fromLatin1(TimeFormat)).isValid())
        return written;
    return QFileInfo(qPath(r.data)).lastModified().toString(QString::fromLatin1(TimeFormat));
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

namespace {

using StandIns = std::map<int, std::unique_ptr<TMeasurement>>;

// The stand-ins in the places of the container's scans they stand for, for
// as long as it lives; then the container's own scans back in their order,
// the stand-ins back in the map, and the container's axis titles as they
// were (the first scan added to an empty container gives them). Nothing
// else of the container changes, and nothing runs meanwhile that could
// show it.
class StandInsPlaced {
public:
    StandInsPlaced(TMeasContainer& container, StandIns& standIns) : container_(container), standIns_(standIns)
    {
        if (standIns_.empty() || standIns_.begin()->first < 0 || standIns_.rbegin()->first >= container_.ScanCount())
            return;
        first_ = standIns_.begin()->first;
        titles_ = {container_.GetXTitle(), container_.GetXUnit(), container_.GetYTitle()};
        own_ = extractFromFirst();
        for (size_t i = 0; i < own_.size(); ++i) {
            const auto standIn = standIns_.find(first_ + int(i));
            container_.AddScan(standIn != standIns_.end() ? std::move(standIn->second) : std::move(own_[i]));
        }
    }
    ~StandInsPlaced()
    {
        if (first_ < 0)
            return;
        std::vector<std::unique_ptr<TMeasurement>> placed = extractFromFirst();
        for (size_t i = 0; i < placed.size(); ++i) {
            if (own_[i])
                standIns_[first_ + int(i)] = std::move(placed[i]);
            else
                own_[i] = std::move(placed[i]);
        }
        for (auto& scan : own_)
            container_.AddScan(std::move(scan));
        container_.SetAxisTitles(titles_[0], titles_[1], titles_[2]);
    }
    StandInsPlaced(const StandInsPlaced&) = delete;
    StandInsPlaced& operator=(const StandInsPlaced&) = delete;

private:
    std::vector<std::unique_ptr<TMeasurement>> extractFromFirst()
    {
        std::vector<std::unique_ptr<TMeasurement>> scans;
        while (container_.ScanCount() > first_)
            scans.push_back(container_.ExtractScan(first_));
        return scans;
    }

    TMeasContainer& container_;
    StandIns& standIns_;
    int first_ = -1;
    std::array<std::string, 3> titles_;
    std::vector<std::unique_ptr<TMeasurement>> own_;
};

// The copy and its record; `partial`: the indexes of the scans marked so;
// `standIns` written in the places of the scans they stand for.
bool writeAutosave(TMeasContainer& container, bool lastPartial, const std::vector<int>& partial, StandIns& standIns)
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
    bool written = false;
    std::string refused;
    {
        // WriteCopy tells a failed write itself, before the container is
        // back as it was; the run's loop is not entered meanwhile.
        const StandInsPlaced placed(container, standIns);
        // The marks go into the copy only: the window keeps the names.
        std::vector<std::pair<TMeasurement*, std::string>> marked;
        for (const int k : partial) {
            if (k < 0 || k >= container.ScanCount())
                continue;
            TMeasurement& scan = container.GetScan(k);
            if (endsWith(scan.GetDescription(), PartialMark))
                continue;
            marked.emplace_back(&scan, scan.GetDescription());
            scan.SetDescription(scan.GetDescription() + PartialMark);
        }
        try {
            written = container.WriteCopy(dataFileOf(record));
        } catch (const std::exception& e) {
            refused = e.what();
        }
        for (const auto& [scan, name] : marked)
            scan->SetDescription(name);
    }
    // A container the file format cannot take as it stands: told as a
    // failed save, and the run that autosaves goes on.
    if (!refused.empty())
        messageBox(QString::fromLatin1(refused.c_str()) + QStringLiteral("\nFile: ") + qPath(dataFileOf(record)),
                   QStringLiteral("Cannot Save File"), MsgIcon::Error, MsgButtons::Ok);
    if (written)
        writeRecord(record, container, lastPartial);
    return written;
}

} // namespace

bool AutosaveRunContainer(TMeasContainer& container, LastScans last, int partialScans)
{
    std::vector<int> partial;
    for (int k = container.ScanCount() - 1; last != LastScans::Whole && k >= 0 && k >= container.ScanCount() - partialScans;
         --k)
        partial.push_back(k);
    if (last == LastScans::CutOff) {
        // The window shows the new names; a scan that holds nothing yet (a
        // decay whose first transfer never came) keeps its window's empty
        // frame with its axes rather than gaining a flat trace.
        bool holdsData = false;
        for (const int k : partial) {
            TMeasurement& scan = container.GetScan(k);
            if (!endsWith(scan.GetDescription(), PartialMark))
                scan.SetDescription(scan.GetDescription() + PartialMark);
            if (const auto* s = dynamic_cast<const TScan*>(&scan))
                holdsData = holdsData || std::any_of(s->Data().begin(), s->Data().end(), [](float v) { return v != 0; });
            else
                holdsData = true;
        }
        if (PlotWindow* window = container.GetPlotWindow(); window && holdsData) {
            window->ReloadTraces();
            window->Redraw();
        }
    }
    StandIns none;
    return writeAutosave(container, last != LastScans::Whole, partial, none);
}

bool AutosaveRunContainer(TMeasContainer& container, bool lastPartial, int partialScans)
{
    return AutosaveRunContainer(container, lastPartial ? LastScans::Collecting : LastScans::Whole, partialScans);
}

bool AutosaveMeasuringContainer(TMeasContainer& container, StandIns& measuring)
{
    std::vector<int> partial;
    for (const auto& entry : measuring)
        partial.push_back(entry.first);
    return writeAutosave(container, true, partial, measuring);
}

namespace {

// The scans being measured, first point in.
std::vector<const MeasuringScan*>& measuringScans()
{
    static std::vector<const MeasuringScan*> scans;
    return scans;
}

CopiedWhileMeasuring* currentCopies = nullptr;

} // namespace

RunCopyTimer::RunCopyTimer() : last_(timeGetTime()) {}

bool RunCopyTimer::Due()
{
    const uint32_t now = timeGetTime();
    if (now - last_ < IntervalMs)
        return false;
    last_ = now;
    return true;
}

MeasuringScan::~MeasuringScan()
{
    auto& scans = measuringScans();
    scans.erase(std::remove(scans.begin(), scans.end(), this), scans.end());
}

void MeasuringScan::Measuring()
{
    if (listed_)
        return;
    listed_ = true;
    measuringScans().push_back(this);
}

std::unique_ptr<TScan> MeasuringScan::cloneScan() const
{
    std::unique_ptr<TMeasurement> copy = measured_.NewInstance();
    measured_.AssignTo(*copy);
    auto* scan = dynamic_cast<TScan*>(copy.get());
    if (!scan)
        return nullptr;
    copy.release();
    return std::unique_ptr<TScan>(scan);
}

void MeasuringScan::PassEnded(bool last)
{
    if (last && listed_) {
        listed_ = false;
        auto& scans = measuringScans();
        scans.erase(std::remove(scans.begin(), scans.end(), this), scans.end());
    }
    if (currentCopies)
        currentCopies->PassEnded(measured_);
}

void LeadingPoints::PointMeasured()
{
    ++points_;
    Measuring();
}

std::unique_ptr<TMeasurement> LeadingPoints::KeptNow() const
{
    std::unique_ptr<TScan> kept = cloneScan();
    if (kept) {
        kept->KeepLeadingPoints(std::min(points_, kept->GetPointCount()));
        if (finish_)
            finish_(*kept, points_);
    }
    return kept;
}

MeasuringDecay::~MeasuringDecay()
{
    // The run copies the container itself once the acquisition has ended;
    // a later copy of the scope must not reach it, which may be gone by then.
    if (currentCopies)
        currentCopies->Forget(measured_.GetContainer());
}

void MeasuringDecay::BlockSummed()
{
    Measuring();
    TMeasContainer* container = measured_.GetContainer();
    if (container)
        CopyWhileMeasuring(container, [container] { return container; });
}

std::unique_ptr<TMeasurement> MeasuringDecay::KeptNow() const
{
    std::unique_ptr<TScan> kept = cloneScan();
    if (kept) {
        FloatArray& data = kept->Data();
        std::copy_n(counts_.begin(), std::min(counts_.size(), data.size()), data.begin());
        kept->UpdateYRange();
        if (auto* decay = dynamic_cast<TTimeScan*>(kept.get()); decay && seconds_)
            decay->SetAcqTime(seconds_());
    }
    return kept;
}

CopiedWhileMeasuring::CopiedWhileMeasuring() : outer_(currentCopies)
{
    currentCopies = this;
}

CopiedWhileMeasuring::~CopiedWhileMeasuring()
{
    currentCopies = outer_;
}

void CopiedWhileMeasuring::PointMeasured(const void* key, const std::function<TMeasContainer*()>& container)
{
    if (std::none_of(containers_.begin(), containers_.end(), [key](const auto& c) { return c.first == key; }))
        containers_.emplace_back(key, container);
    if (!timer_.Due())
        return;
    for (const auto& entry : containers_)
        copy(entry, false);
}

void CopiedWhileMeasuring::PassEnded(const TScan& scan)
{
    for (const auto& entry : containers_) {
        const TMeasContainer* held = entry.second();
        if (!held)
            continue;
        for (int k = 0; k < held->ScanCount(); ++k)
            if (&held->GetScan(k) == &scan) {
                copy(entry, true);
                break;
            }
    }
}

void CopiedWhileMeasuring::copy(const Entry& entry, bool whole)
{
    // A copy that failed was told once: the run's own copies after each
    // acquisition go on telling theirs.
    if (std::find(failed_.begin(), failed_.end(), entry.first) != failed_.end())
        return;
    TMeasContainer* held = entry.second();
    if (!held)
        return;
    StandIns standIns;
    for (int k = 0; k < held->ScanCount(); ++k) {
        const TMeasurement* scan = &held->GetScan(k);
        for (const MeasuringScan* measuring : measuringScans()) {
            if (&measuring->Scan() != scan)
                continue;
            if (auto kept = measuring->KeptNow())
                standIns[k] = std::move(kept);
            break;
        }
    }
    // Outside a pass's end, a container none of whose scans is being
    // measured holds what its last copy holds.
    bool written = true;
    if (!standIns.empty())
        written = AutosaveMeasuringContainer(*held, standIns);
    else if (whole)
        written = AutosaveRunContainer(*held, false);
    if (!written)
        failed_.push_back(entry.first);
}

void CopiedWhileMeasuring::Forget(const void* key)
{
    containers_.erase(std::remove_if(containers_.begin(), containers_.end(),
                                     [key](const auto& c) { return c.first == key; }),
                      containers_.end());
}

void CopyWhileMeasuring(const void* key, const std::function<TMeasContainer*()>& container)
{
    if (currentCopies)
        currentCopies->PointMeasured(key, container);
}

void RunMeasurementCommand(const std::function<void()>& command)
{
    const RunScope scope;
    const CopiedWhileMeasuring copies;
    command();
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
            const QString stem = fileStem(r.container) + QStringLiteral(" recovered ") + writtenStamp(r);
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
    // Copies whose record went: the program ended while it deleted them. A
    // copy whose record is still there (its move failed) stays for the next
    // start.
    for (const QString& name : from.entryList({QStringLiteral("Run??????") + DataSuffix}, QDir::Files)) {
        const QString record = name.left(name.size() - qsizetype(std::string(DataSuffix).size())) + RecordSuffix;
        if (!QFileInfo::exists(from.filePath(record)))
            QFile::remove(from.filePath(name));
    }
    return kept;
}

} // namespace vexa
