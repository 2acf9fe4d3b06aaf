/*
 * Decides which scans may become Vug files, proposes their file names and chains building the
 * record with saving it.
 */
#include "importexport/VugExport.h"

#include "core/TScan.h"
#include "core/TVugFile.h"
#include "importexport/VugFileIO.h"

#include <algorithm>

namespace vexa {

bool IsVugExportableScan(const TMeasurement& scan)
{
    return scan.GetTypeCode() == 1500 || scan.GetTypeCode() == 5000;
}

std::string MakeExportFileName(const std::string& name)
{
    std::string result;
    for (char c : name)
        if (c != ' ' && c != '.')
            result += c;
    // The cut to 8 comes before the comma search: "Decay1,450nm" becomes "Decay1,4", then
    // "Decay1".
    result = result.substr(0, 8);
    if (result.empty())
        result = "vugexprt";
    const size_t comma = result.find(',');
    if (comma != std::string::npos)
        result.erase(comma);
    return result + ".gdf";
}

bool MakeVugRecord(const TMeasurement& scan, TVugFile& vug)
{
    // A measurement that is not a TScan gives null here and so false.
    const auto* s = dynamic_cast<const TScan*>(&scan);
    return s && s->ExportVugRecord(vug);
}

bool ExportScanAsVug(const TMeasurement& scan, const std::string& path)
{
    TVugFile vug;
    return MakeVugRecord(scan, vug) && SaveVugFile(vug, path);
}

} // namespace vexa
