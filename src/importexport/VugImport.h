#pragma once
// The Vug importers: what the operator's chosen files become. Each importer
// checks the files, builds the scans through their ImportVugRecord and
// collects them in containers of the right class. The containers come back
// to the caller in the order they are to be shown; the caller makes their
// plot windows. Messages reach the operator through the UI service.

#include "core/TMeasContainer.h"
#include "core/TVugFile.h"

#include <memory>
#include <string>
#include <vector>

class TScan;

namespace vexa {

// What the files are opened as (the "Open as" items in their order).
enum class VugOpenAs { Measurement, Correction, Anisotropy, Map, TemperatureMap, Tres };

// The number appended to the names of the containers an import makes. It
// lives as long as the program and grows by one for every container shown.
struct ImportCounter {
    int value = 0;
    // The current number, then one more.
    int take() { return value++; }
};
// The program's counter.
ImportCounter& vugImportCounter();

struct VugImportOptions {
    // "Join multiple files on open" (Window Options).
    bool joinFiles = false;
};

struct VugImportResult {
    // 1 when something was imported, 2 otherwise.
    int code = 2;
    // New containers, each holding at least one scan, in the order the
    // counter numbered them; the caller shows each.
    std::vector<std::unique_ptr<TMeasContainer>> containers;
};

// Runs the importer of the choice on the files, taken in name order (file
// name without folder, without regard to case). A failure that carries a
// text ends the import with that text shown (caption "Import Vug File",
// warning icon); what was built by then is dropped.
VugImportResult RunVugImport(VugOpenAs openAs, std::vector<std::string> files,
                             const VugImportOptions& options, ImportCounter& counter);

// The six importers. They raise EInOutError for a failure with a text that
// the chooser shows (RunVugImport catches it); the checks show their own
// messages and answer code 2.
VugImportResult ImportVugMeasurementFiles(std::vector<std::string> files,
                                          const VugImportOptions& options, ImportCounter& counter);
VugImportResult ImportVugCorrectionFiles(std::vector<std::string> files,
                                         const VugImportOptions& options, ImportCounter& counter);
VugImportResult ImportVugAnisotropySet(std::vector<std::string> files, ImportCounter& counter);
VugImportResult ImportVugMap(std::vector<std::string> files, ImportCounter& counter);
VugImportResult ImportVugTemperatureMap(std::vector<std::string> files, ImportCounter& counter);
VugImportResult ImportVugTres(std::vector<std::string> files, ImportCounter& counter);

// Shared checks. ValidateVugFiles reports each file that fails the
// plausibility test ("File <path> is not a valid VUG file") and removes it.
void ValidateVugFiles(std::vector<std::string>& files);
// The first file's upper-cased name (without folder) up to and including
// its first "." occurs in every other upper-cased file name; otherwise the
// operator is told and the answer is false.
bool CheckVugSameBaseName(const std::vector<std::string>& files);
// Every file has the first file's scan kind; otherwise told, false.
bool CheckVugSameKind(const std::vector<std::string>& files);
// The derived scan kind of a file (loads it; EInOutError when unreadable).
int32_t VugFileKind(const std::string& path);

// A file's display name: its name without folder, the first "." a blank.
std::string VugDisplayName(const std::string& path);
// Sorts paths by file name without regard to case.
void SortVugFiles(std::vector<std::string>& files);

// The folder the file dialog opens in: the stored ImportDir (HKEY_CURRENT_USER
// "\Software\Qorv\Vexa\6.10\Paths"), or the current folder when none is stored.
std::string ReadVugImportDir();
// Stores the folder of the chosen files as ImportDir.
void StoreVugImportDir(const std::vector<std::string>& files);

} // namespace vexa
