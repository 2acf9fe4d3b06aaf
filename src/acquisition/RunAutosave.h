#pragma once
// The autosave copies of what the automated lifetime runs measure, and
// their recovery when the program ended without them.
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

#include <string>
#include <vector>

class TMeasContainer;

namespace vexa {

// The autosave folder (created when missing); empty when it cannot be made.
std::string AutosaveFolder();

// Writes the container's copy and its record. lastPartial: its last decay
// holds less than the run meant to measure into it (stopped part-way, or
// still collecting acquisitions): the copy names it "<name> (partial)".
// partialScans: how many scans at the container's end the run filled
// together (both arms of one pass), all of them marked so.
// A failed write is told ("Cannot Save File") and leaves the earlier copy
// whole; false then.
bool AutosaveRunContainer(TMeasContainer& container, bool lastPartial, int partialScans = 1);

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

} // namespace vexa
