#pragma once
// Exporting time scans as Vug files.

#include <string>

class TMeasurement;
struct TVugFile;

namespace vexa {

// A time scan for the Vug export: type code 1500 or 5000.
bool IsVugExportableScan(const TMeasurement& scan);

// The proposed file name of a scan's Vug file: every blank and "." removed,
// the first 8 characters kept ("vugexprt" when none), cut at the first ","
// and ".gdf" appended ("Decay 1, 450nm" gives "Decay1.gdf").
std::string MakeExportFileName(const std::string& name);

// Fills a fresh record from the scan, which tells the operator why it
// refuses (false): the export checks a scan before asking for its file.
bool MakeVugRecord(const TMeasurement& scan, TVugFile& vug);

// MakeVugRecord, then the record saved (which tells a write failure); true
// when written.
bool ExportScanAsVug(const TMeasurement& scan, const std::string& path);

} // namespace vexa
