/*
 * Extracts, deletes and inserts the scans marked in a list selection, working on copies and
 * handing the outcome back to the caller. ListSelection keeps items and selected flags side by
 * side, so an index must mean the same scan in both. ExtractScans and DeleteScans build a new
 * container and keep it a map where the scans allow it, while InsertScans returns loose scans in a
 * ProcessingResult. Each tests the selection first and answers with an empty result when it is
 * refused.
 */
#include "analysis/ScanEditing.h"

#include "analysis/ScanCombine.h"
#include "core/MeasurementFiles.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "platform/UiService.h"

namespace vexa {

namespace {

bool isContainer(const TMeasurement* m)
{
    return dynamic_cast<const TMeasContainer*>(m) != nullptr;
}

bool anySelectedContainer(const ListSelection& list)
{
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.selected[i] && isContainer(list.items[i]))
            return true;
    return false;
}

std::unique_ptr<TMeasContainer> multipleScans(const TMeasContainer& source)
{
    return std::make_unique<TMeasContainer>(source.GetDescription(),
                                            source.IsSpectralContainer() ? 1000 : 1500,
                                            "Multiple Scans");
}

// The block's scans are the map's rows at their list positions: the
// cropped axis then describes them. Scans listed in another order than the
// axis, or from another container, would get an axis of other rows.
bool blockFollowsAxis(const TMapContainer& map, const ListSelection& list)
{
    std::vector<MapRow> rows;
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.selected[i] && !IsResponseItem(*list.items[i]))
            rows.push_back({static_cast<int>(i), list.items[i]});
    float start = 0, stop = 0, step = 0;
    map.GetMapAxis(start, stop, step);
    return ScansFollowMapAxis(rows, start, step);
}

bool askWarning(const char* text)
{
    return messageBox(QString::fromLatin1(text), "Warning", MsgIcon::Warning, MsgButtons::YesNo) ==
           MrYes;
}

} // namespace

bool IsResponseItem(const TMeasurement& item)
{
    return item.GetTypeName() == "Instrument Response Time Scan";
}

bool FindSelectedBlock(const ListSelection& list, int& first, int& last)
{
    int count = 0;
    // Both are written even when the answer is false, so a caller may use them only after true.
    first = -1;
    last = -1;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (!list.selected[i] || IsResponseItem(*list.items[i]))
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++count;
    }
    if (count < 2)
        return false;
    // Example: with items 1, 2 and 4 selected the block runs from 1 to 4, and an unselected item 3
    // breaks it unless it is a response item. A single selected row was already refused above as
    // no block.
    for (int i = first; i <= last; ++i)
        if (!list.selected[static_cast<size_t>(i)] && !IsResponseItem(*list.items[static_cast<size_t>(i)]))
            return false;
    return true;
}

ExtractResult ExtractScans(const TMeasContainer& source, const ListSelection& list)
{
    bool any = false;
    for (bool s : list.selected)
        any = any || s;
    if (!any)
        return {};
    if (anySelectedContainer(list)) {
        showError("Cannot extract a measurement container", "Error");
        return {};
    }
    ExtractResult result;
    int first = 0, last = 0;
    const auto* map = dynamic_cast<const TMapContainer*>(&source);
    // The order of the tests matters: FindSelectedBlock fills first and last, which the crop below
    // uses. If one test fails the scans are still extracted, but into a plain container without a
    // map axis.
    if (map && list.items.size() > 1 && FindSelectedBlock(list, first, last) &&
        blockFollowsAxis(*map, list)) {
        // The selected scans are added in the loop further down, so this relies on the copy
        // carrying the map's settings and not its scans. The cast after it relies on the copy of a
        // map being a map.
        result.container = CopyContainer(source);
        static_cast<TMapContainer&>(*result.container).CropMapAxis(first, last);
    } else {
        result.container = multipleScans(source);
    }
    const TMeasurement* lastScan = nullptr;
    int extracted = 0;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (!list.selected[i])
            continue;
        result.container->AddScan(CopyScan(*list.items[i]));
        lastScan = list.items[i];
        ++extracted;
    }
    result.container->Saved = false;
    auto containerName = [](const TMeasurement& scan) {
        const auto* single = dynamic_cast<const TSingleMeas*>(&scan);
        return single && single->GetContainer() ? single->GetContainer()->GetDescription()
                                                : std::string();
    };
    // Example: the scan "S1" of container "Run" is named "S1 (Run)", and several scans give
    // "Extraction (Run)", after the container of the last one selected. The test for an empty
    // selection at the top is what keeps lastScan from being null here.
    if (extracted == 1) {
        result.container->SetTypeName(lastScan->GetTypeName());
        result.name = lastScan->GetDescription() + " (" + containerName(*lastScan) + ")";
    } else {
        result.name = "Extraction (" + containerName(*lastScan) + ")";
    }
    return result;
}

DeleteResult DeleteScans(const TMeasContainer& listed, const ListSelection& list)
{
    size_t selected = 0;
    for (bool s : list.selected)
        selected += s ? 1 : 0;
    if (selected == 0)
        return {};
    if (selected == list.items.size()) {
        showError("You cannot delete all items.", "Error");
        return {};
    }
    if (anySelectedContainer(list)) {
        showError("Cannot delete a measurement container", "Error");
        return {};
    }
    const bool sourceIsMap = dynamic_cast<const TMapContainer*>(&listed) != nullptr;
    // The remaining scans are copied before the operator is asked, so answering No just drops the
    // copies and leaves the listed container as it was.
    auto kept = multipleScans(listed);
    kept->SetComment(listed.GetComment());
    for (size_t i = 0; i < list.items.size(); ++i)
        if (!list.selected[i])
            kept->AddScan(CopyScan(*list.items[i]));
    kept->Saved = false;
    DeleteResult result;
    // Tried whatever the source was, so deleting a scan that did not fit can turn a plain
    // container into a map. Both map cases ask first; a plain source that stays plain is replaced
    // without a question.
    if (auto map = ConvertContainerToMap(*kept)) {
        if (!askWarning("Current selection will be deleted in current window \nDo you want to "
                        "continue ?"))
            return {};
        map->Saved = false;
        result.container = std::move(map);
    } else if (sourceIsMap) {
        if (!askWarning("Current selection does not leave a map container \nand hence proceeding "
                        "will create a new multiple scan container\r\nDo you want to continue ?"))
            return {};
        result.container = std::move(kept);
    } else {
        result.container = std::move(kept);
    }
    // Nothing is closed here: the flag tells the caller that the new container takes the place of
    // the old one.
    result.closeSource = true;
    return result;
}

ProcessingResult InsertScans(TMeasContainer& source, const ListSelection& list,
                             const NamingOptions& options)
{
    bool any = false;
    for (bool s : list.selected)
        any = any || s;
    if (!any || dynamic_cast<const TMapContainer*>(&source))
        return {};
    if (anySelectedContainer(list)) {
        showError("Cannot use a measurement container", "Error");
        return {};
    }
    // All kinds are checked before the first copy, so one unsuitable item refuses the whole
    // insertion, unlike the combining operations, which skip single scans.
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.selected[i] && !CheckDataKinds(*list.items[i], source))
            return {};
    ProcessingResult result;
    result.ran = true;
    auto add = [&](TMeasurement& item, const TMeasContainer* container) {
        auto* scan = dynamic_cast<TScan*>(&item);
        if (!scan)
            return;
        auto copy = CopyScanCorrected(*scan);
        if (container)
            AppendSourceName(*copy, *container, options);
        result.scans.push_back(std::move(copy));
    };
    // A new window needs the source's own scans as well, and they come before the inserted ones.
    // When adding to the source it already holds them, so only the inserted scans are returned.
    if (options.mode == ResultMode::NewWindow)
        for (int i = 0; i < source.ScanCount(); ++i)
            add(source.GetScan(i), &source);
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (!list.selected[i])
            continue;
        const auto* single = dynamic_cast<const TSingleMeas*>(list.items[i]);
        // The suffix names the container the item came from, not the one it goes into. An item
        // without a container keeps its plain description.
        add(*list.items[i], single ? single->GetContainer() : nullptr);
    }
    result.name = "Result";
    return result;
}

} // namespace vexa
