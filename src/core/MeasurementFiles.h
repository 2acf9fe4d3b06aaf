#pragma once
// The native measurement file as a whole: peeking at a file's container
// code, opening a list of files into plot windows, and type-preserving
// copies of scans and containers.

#include "core/NativeFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMeasurement;
class TMeasContainer;

namespace vexa {

// The file name without folder and extension ("/d/run.1.fl" -> "run.1").
std::string fileNameWithoutExtension(const std::string& path);
// The file name without folder, cut at its first "." ("run.1.fl" -> "run").
std::string fileNameBeforeFirstDot(const std::string& path);

// Turns a freshly loaded container into a map container when its scans form
// one (installed by the map classes); the result is nullptr otherwise. The
// given container is not changed.
using MapConverter = std::function<std::unique_ptr<TMeasContainer>(const TMeasContainer&)>;
// Installs the converter; an empty function means no conversion.
void setMapConverter(MapConverter converter);

} // namespace vexa

// -2 when no file of that name exists (a folder counts as missing); -1 when
// the path is not a regular file, when its first 4 bytes are not "QAZ " or
// when no container code follows; otherwise the container type code of its
// first record. A file that exists but cannot be opened raises EInOutError
// "Can't open " + path.
int32_t PeekFile(const std::string& path);

// From the current position: the bytes up to and including the first LF are
// skipped, the int32 after them is returned, and the position is restored.
// Raises EInOutError when the file ends first.
int32_t PeekTypeCode(vexa::NativeReader& file);

// Opens native files into plot windows, in list order.
// 1. Every path is peeked first. At the first that is not a file of a known
//    container code, that path is removed from `paths` and EInOutError is
//    raised ("File <path> File Not Found", "... is not a valid measurement
//    file", "... has an unknown measurement type <code>. It is not a valid
//    measurement file."); nothing is opened.
// 2. With `join`, more than one path and one common code, all scans go into
//    one container "Multi Scan" ("Multiple Scans", code 1500 when the common
//    code is 1500, else 1000).
// 3. Otherwise each file gets its own window: a file of plain scans shows
//    their map when they form one; a file holding a map container opens as
//    that container, its fields as stored. A file that fails to load for
//    any reason (damaged, or an exception while loading or converting it)
//    is reported ("File <path> failed to load.", caption "Load
//    measurement") and costs only itself.
// Returns the containers shown (each owned by its plot window).
std::vector<TMeasContainer*> OpenMeasurementFiles(std::vector<std::string>& paths, bool join);

// A new scan of the source's own class with every field and the data copied
// (through NewInstance and Assign).
std::unique_ptr<TMeasurement> CopyScan(const TMeasurement& scan);
// A new container of the source's class family with the source's
// description, type code and type name and its TMeasurement fields (map
// classes add their map fields); no scans, no window, no file.
std::unique_ptr<TMeasContainer> CopyContainer(const TMeasContainer& container);
