#pragma once
// The print settings of a plot window: the printed extras and separate
// printer colours, line styles and widths for the 18 colour entries.
// Stored below HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\PrintOptions".

#include "plots/TPlot2dOptions.h"

struct TPrintOptions {
    bool PrintProperties = false;
    bool PrintFilename = false;  // "Print Annotation"
    bool PrintLogo = true;
    bool PrintTitle = true;
    bool PrintGrid = true;
    std::array<TColourEntry, vexa::kColourEntries> Colours = vexa::defaultColourEntries();
    bool UseScreenOptions = false;

    // A record with every field zero, as a plot window holds it until its
    // print form has been shown once.
    static TPrintOptions zeroed();

    bool operator==(const TPrintOptions&) const = default;
};

// Fills the record with the defaults, then reads the registry.
void LoadPrintOptions(TPrintOptions& options);
// Writes the six switches and the 18 entries (ERegistryError on a store fault).
void SavePrintOptions(const TPrintOptions& options);
