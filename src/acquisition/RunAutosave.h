#pragma once
// The autosave copies of what the runs measure, and their recovery when
// the program ended without them.
//
// Each container a run fills has a copy of its own, made at the run's
// first autosave of it, in the autosave folder: "Autosave" in the folder
// of the user's registry (Registry::defaultFolder()), so that no other
// user and no other installation shares it. A copy is two files of one
// stem: "<stem>.fl", the container as it stood after the run's latest
// acquisition (its names as the run gave them, a single decay's
// included), and "<stem>.run", its record: the container's name and
// type, whether its last decay is partial, and when the copy was written.
// The record is made before the first data file and rewritten after each.
//
// What is recoverable, for every kind of run: the copies whose record is
// in the autosave folder when the program starts, and nothing else. The
// container holds both files as its recovery files (the record first), so
// both go, the record first, when the operator saves the measurement,
// closes its window (saved or not) or ends the program with it; a record
// still there means the program ended while the measurement was open and
// unsaved. A record with no data file beside it (the program ended before
// the first copy was written) recovers nothing and goes; so does a data
// file without a record (the program ended while the pair was deleted).
// GUI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TMeasContainer;
class TMeasurement;
class TScan;

namespace vexa {

// The autosave folder (created when missing); empty when it cannot be made.
std::string AutosaveFolder();

// What the container's last scans hold when its copy is written.
enum class LastScans {
    Whole,      // what the run meant to measure into them
    Collecting, // less: the run goes on adding to them (acquisitions to come)
    CutOff,     // less, for good: the run ended before them (a stop, a failure)
};

// Writes the container's copy and its record. A last scan that holds less
// than the run meant is named "<name> (partial)": in the copy alone while
// the run still collects into it; in the container itself once the run
// has cut it off, so that its window, the files saved of it and the copy
// all say so. partialScans: how many scans at the container's end the run
// filled together (both arms of one pass), all of them marked so.
// A failed write is told ("Cannot Save File") and leaves the earlier copy
// whole; false then.
bool AutosaveRunContainer(TMeasContainer& container, LastScans last, int partialScans = 1);
// lastPartial: LastScans::Collecting, else Whole.
bool AutosaveRunContainer(TMeasContainer& container, bool lastPartial, int partialScans = 1);

// The copy of a container whose run is still measuring: the scans in
// `measuring` (by index) are written as those stand-ins (what the run would
// keep of them if it stopped now), each marked partial; the container and
// its window go on with the scans as they stand. Failures as above.
bool AutosaveMeasuringContainer(TMeasContainer& container,
                                std::map<int, std::unique_ptr<TMeasurement>>& measuring);

// The data file of the container's copy; empty when it has none.
std::string AutosaveCopyOf(const TMeasContainer& container);

struct AutosaveRecord {
    std::string record;    // the record's path
    std::string data;      // its data file's path
    std::string container; // the container's name
    std::string typeName;  // the container's type
    bool lastPartial = false;
    std::string written;   // local time of the latest copy, "yyyy-MM-dd hh-mm-ss"
};

// The records in the autosave folder, oldest copy first.
std::vector<AutosaveRecord> AutosaveRecords();

struct RecoveredRun {
    std::string path;      // where the measurement is now
    bool lastPartial = false;
};

// At the program's start: each recoverable copy is moved into `folder` as
// "<container> recovered <written>.fl" (else renamed so in the autosave
// folder) and its record goes, so that the copy is offered once; data
// files without a record go. Returns the measurements kept, oldest first.
std::vector<RecoveredRun> KeepLeftAutosaves(const std::string& folder);

// When the copy of a run that is measuring is due: every IntervalMs of the
// platform clock from the run's start, so that a crash loses no more than
// that of what was measured, while the point loop is not slowed by a write
// at every point.
class RunCopyTimer {
public:
    static constexpr uint32_t IntervalMs = 5000;
    RunCopyTimer();
    // True once the interval has passed since the start or the last true.
    bool Due();

private:
    uint32_t last_;
};

// A scan a point loop is measuring, from its first point in until the
// tracker goes: the copies written meanwhile (CopyWhileMeasuring) hold what
// a stop now would keep of it in its place.
class MeasuringScan {
public:
    explicit MeasuringScan(TScan& scan) : measured_(scan) {}
    virtual ~MeasuringScan();
    MeasuringScan(const MeasuringScan&) = delete;
    MeasuringScan& operator=(const MeasuringScan&) = delete;

    const TScan& Scan() const { return measured_; }
    // What a stop now would keep of the scan, as a scan of its own.
    virtual std::unique_ptr<TMeasurement> KeptNow() const = 0;

protected:
    // A point is in: the copies hold the scan as KeptNow() from now on.
    void Measuring();
    // A pass over the scan has ended (`last`: the scan is whole, the copies
    // hold it as it stands from now on): its container's copy is written
    // now, not only when the copy is due, so that a crash before the next
    // point loses none of the pass.
    void PassEnded(bool last);
    // A copy of the scan as it stands.
    std::unique_ptr<TScan> cloneScan() const;

    TScan& measured_;

private:
    bool listed_ = false;
};

// A scan measured point by point from its first point on: a stop keeps the
// points measured, the scan ending at the last of them; `finish` (optional)
// completes the kept copy (such as its acquisition time).
class LeadingPoints : public MeasuringScan {
public:
    explicit LeadingPoints(TScan& scan, std::function<void(TScan&, int points)> finish = {})
        : MeasuringScan(scan), finish_(std::move(finish)) {}
    void PointMeasured();
    std::unique_ptr<TMeasurement> KeptNow() const override;

private:
    std::function<void(TScan&, int)> finish_;
    int points_ = 0;
};

// A decay the card acquires into, from its first block summed until the
// tracker goes: the copies written meanwhile (CopyWhileMeasuring, its
// container the decay's own) hold it with `counts`, the run's sum as it
// stands (the decay's earlier counts and the last histogram read), and the
// acquisition time `seconds` gives (the decay's earlier time and the card's
// so far), as a stop now would keep it.
class MeasuringDecay : public MeasuringScan {
public:
    MeasuringDecay(TScan& decay, const std::vector<float>& counts, std::function<float()> seconds)
        : MeasuringScan(decay), counts_(counts), seconds_(std::move(seconds))
    {
    }
    ~MeasuringDecay() override;
    // A block is in the counts: the decay's container is copied when the
    // copy is due.
    void BlockSummed();
    std::unique_ptr<TMeasurement> KeptNow() const override;

private:
    const std::vector<float>& counts_;
    std::function<float()> seconds_;
};

// The scope of a run whose windows are copied while it measures: from the
// first point a loop measures into a container (CopyWhileMeasuring), once
// the copy is due (RunCopyTimer, from the scope's start), each such
// container still there gets its autosave copy, the scans being measured in
// it as a stop now would keep them, marked partial. A container whose copy
// failed (told) is not copied again while it measures in the scope. Outside
// such a scope the loops copy nothing while they measure.
class CopiedWhileMeasuring {
public:
    CopiedWhileMeasuring();
    ~CopiedWhileMeasuring();
    CopiedWhileMeasuring(const CopiedWhileMeasuring&) = delete;
    CopiedWhileMeasuring& operator=(const CopiedWhileMeasuring&) = delete;

    void PointMeasured(const void* key, const std::function<TMeasContainer*()>& container);
    // The container of `key` is no longer copied (its measuring ended, and
    // the container may go before the scope does).
    void Forget(const void* key);
    // A pass over `scan` has ended: the containers holding it are copied now.
    void PassEnded(const TScan& scan);

private:
    using Entry = std::pair<const void*, std::function<TMeasContainer*()>>;
    // The copy of the entry's container, its scans being measured as a stop
    // now would keep them; `whole`: also when none is being measured.
    void copy(const Entry& entry, bool whole);

    std::vector<Entry> containers_;
    std::vector<const void*> failed_; // not copied again in the scope
    RunCopyTimer timer_;
    CopiedWhileMeasuring* outer_;
};

// The one way a command that measures starts, whatever starts it (a menu
// item, a window's button): it runs in a run scope (RunScope: nothing the
// operator closes meanwhile is freed before it has returned) whose windows
// are copied while they measure (CopiedWhileMeasuring), so that whatever
// the command measures is kept while it counts.
void RunMeasurementCommand(const std::function<void()>& command);

// After each point of a point loop: `container` (nullptr once it is gone,
// its window closed; `key` tells it from the others) is copied with the
// others of the scope when the copy is due.
void CopyWhileMeasuring(const void* key, const std::function<TMeasContainer*()>& container);

} // namespace vexa
