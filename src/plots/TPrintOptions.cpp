/*
 * Moves a plot window's print settings between a TPrintOptions record and one registry key. When
 * loading, the value names count the colour entries from 1, so "PlotColour1" fills Colours[0].
 */
#include "plots/TPrintOptions.h"

#include "plots/PlotRegistry.h"

TPrintOptions TPrintOptions::zeroed()
{
    TPrintOptions o;
    // The other three switches are already false in a default record, so only these and the colour
    // entries need clearing.
    o.PrintLogo = o.PrintTitle = o.PrintGrid = false;
    for (auto& e : o.Colours)
        e = {0, 0, 0};
    return o;
}

void LoadPrintOptions(TPrintOptions& o)
{
    o = TPrintOptions();
    const vexa::PlotRegistryKey reg(vexa::kPrintOptionsKey);
    o.PrintProperties = reg.readBool("PrintProperties", false);
    o.PrintFilename = reg.readBool("PrintFilename", false);
    o.PrintLogo = reg.readBool("PrintLogo", true);
    o.PrintTitle = reg.readBool("PrintTitle", true);
    o.PrintGrid = reg.readBool("PrintGrid", true);
    o.UseScreenOptions = reg.readBool("UseScreenOptions", false);
    for (int n = 1; n <= vexa::kColourEntries; ++n) {
        TColourEntry& e = o.Colours[n - 1];
        const std::string num = std::to_string(n);
        // A missing colour keeps the default set above, whereas a missing style or width reads as
        // 0 or 1 whatever the default entry holds.
        if (auto v = reg.readIntIfPresent("PlotColour" + num))
            e.Colour = static_cast<uint32_t>(*v);
        e.LineStyle = static_cast<uint8_t>(reg.readInt("LineStyle" + num, 0));
        e.LineWidth = reg.readInt("LineWidth" + num, 1);
    }
}

void SavePrintOptions(const TPrintOptions& o)
{
    const vexa::PlotRegistryKey reg(vexa::kPrintOptionsKey);
    reg.writeBool("PrintProperties", o.PrintProperties);
    reg.writeBool("PrintFilename", o.PrintFilename);
    reg.writeBool("PrintLogo", o.PrintLogo);
    reg.writeBool("PrintTitle", o.PrintTitle);
    reg.writeBool("PrintGrid", o.PrintGrid);
    reg.writeBool("UseScreenOptions", o.UseScreenOptions);
    vexa::writeColourEntries(reg, o.Colours);
}
