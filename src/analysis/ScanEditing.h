#pragma once
// Extract, delete and insert scans picked in the operand list, without the
// dialogs. The list items are passed as the dialog shows them (containers
// or scans, in list order) with their selection.

#include "analysis/ProcessingResult.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class TMeasContainer;
class TMeasurement;

namespace vexa {

struct ListSelection {
    std::span<TMeasurement* const> items;
    std::span<const bool> selected; // one per item
};

// An item of type name "Instrument Response Time Scan".
bool IsResponseItem(const TMeasurement& item);
// The lowest and highest selected items that are not responses, when there
// are at least two and every item between them is selected or a response.
bool FindSelectedBlock(const ListSelection& list, int& first, int& last);

struct ExtractResult {
    // The filled result container (nullptr: nothing extracted), with the
    // name EndResults gives it (appendName clear).
    std::unique_ptr<TMeasContainer> container;
    std::string name;
};
// Copies of the selected scans (corrections attached) into a new container:
// a map container narrowed to the block when the source is a map, a block
// is selected and its scans lie on the source's axis at their rows,
// otherwise "Multiple Scans" (code 1000 for a spectral source, else 1500),
// which claims no map axis. A selected container is refused ("Cannot
// extract a measurement container").
ExtractResult ExtractScans(const TMeasContainer& source, const ListSelection& list);

struct DeleteResult {
    // The container that replaces the listed one in a new window (nullptr:
    // nothing happens, or the operator declined and the result was freed).
    std::unique_ptr<TMeasContainer> container;
    // The listed container's window closes without the save prompt.
    bool closeSource = false;
};
// The unselected scans of the listed container into a new container, which
// becomes a map when they form one; the operator confirms when the change
// of window is not plain (the two warnings). Refuses deleting every item
// ("You cannot delete all items.") and a selected container.
DeleteResult DeleteScans(const TMeasContainer& listed, const ListSelection& list);

// Insert: nothing for no selection or a map source; "Cannot use a
// measurement container" for a selected container; the kind check for each
// selected scan. New-window mode first takes corrected copies of the
// source's scans; then the selected scans' corrected copies, each named by
// AppendSourceName with its own container. EndResults: clear, "Result".
ProcessingResult InsertScans(TMeasContainer& source, const ListSelection& list,
                             const NamingOptions& options);

} // namespace vexa
