/*
 * Holds the 3-D view options as one packed record and moves it to and from the registry as raw
 * bytes. The constructor loads the record; stored bytes are taken only if IsValid accepts them,
 * otherwise SetDefaults fills the record and asks whether to store the result.
 */
#include "plots/TPlot3DOptions.h"

#include "platform/Registry.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cstring>

TPlot3DOptions::TPlot3DOptions()
{
    Load();
}

bool TPlot3DOptions::IsValid(const std::string& bytes)
{
    if (bytes.size() != sizeof(TPlot3DRecord))
        return false;
    // The size test above must come first, as this copies a full record's worth of bytes.
    TPlot3DRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r.ViewPosition >= 0 && r.ViewPosition <= 8 && r.ViewHeight >= 0 && r.ViewHeight <= 2 &&
           r.DataStyle <= 2 && r.LifetimeDataOption >= 0 && r.LifetimeDataOption <= 2 && r.YAxis <= 1 &&
           r.PrintResolution >= 0 && r.PrintResolution <= 4 && r.FontNameLength <= 50;
}

void TPlot3DOptions::Load()
{
    std::optional<vexa::RegValue> value;
    try {
        auto& reg = vexa::Registry::instance();
        // An ERegistryError from either call is treated like a missing value, so it leads to the
        // defaults instead of reaching the caller.
        reg.createKey(vexa::Hive::CurrentUser, vexa::k3DOptionsKey);
        value = reg.readValue(vexa::Hive::CurrentUser, vexa::k3DOptionsKey, vexa::k3DOptionsValue);
    } catch (const vexa::ERegistryError&) {
        value.reset();
    }
    if (value && value->type == vexa::RegType::Binary && IsValid(value->data)) {
        std::memcpy(&Rec, value->data.data(), sizeof Rec);
        return;
    }
    SetDefaults();
}

void TPlot3DOptions::FillDefaults(TPlot3DRecord& r)
{
    // Reserved1 is the only field not assigned here.
    r.ViewPosition = 8;
    r.ViewHeight = 0;
    r.Perspective = 1;
    r.KeepAspect = 1;
    r.DrawContours = 0;
    // In slot order, with red in the low byte: 0x80F9FF is red FF, green F9, blue 80.
    const uint32_t colours[vexa::kPlot3DColourCount] = {0xFFFFFF, 0x80F9FF, 0xA1A1A1, 0xFFFFFF,
                                                        0x000000, 0x82829D, 0x6C806C, 0x000000};
    std::copy(std::begin(colours), std::end(colours), r.Colours);
    std::memset(r.FontName, 0, sizeof r.FontName);
    std::memcpy(r.FontName, "Arial", 5);
    r.FontNameLength = 5;
    r.FontStyle = 1;
    r.DataStyle = 0;
    r.FilledAxisPanels = 1;
    r.ZAxisDescLabels = 0;
    r.Reserved2 = 0;
    r.YAxis = 0;
    r.PrintResolution = 1;
    r.LifetimeDataOption = 0;
}

void TPlot3DOptions::SetDefaults()
{
    // The answer decides only whether the defaults are written to the registry; the record takes
    // them either way.
    const int answer = vexa::messageBox("Overwrite 3D plot options with defaults?", "3D Plot",
                                        vexa::MsgIcon::Question, vexa::MsgButtons::YesNo);
    FillDefaults(Rec);
    if (answer == vexa::MrYes)
        Save();
}

void TPlot3DOptions::Save() const
{
    vexa::Registry::instance().writeBinary(vexa::Hive::CurrentUser, vexa::k3DOptionsKey, vexa::k3DOptionsValue,
                                           std::string(reinterpret_cast<const char*>(&Rec), sizeof Rec));
}

std::string TPlot3DOptions::FontName() const
{
    // A 50-character name fills the array without a terminator, so the length field marks its end.
    return std::string(Rec.FontName, std::min<size_t>(Rec.FontNameLength, sizeof Rec.FontName));
}

void TPlot3DOptions::SetFontName(const std::string& name)
{
    // A name of 60 characters is stored as its first 50. Clearing the array first leaves no tail
    // of a longer earlier name in the stored bytes.
    const size_t n = std::min(name.size(), sizeof Rec.FontName);
    std::memset(Rec.FontName, 0, sizeof Rec.FontName);
    std::memcpy(Rec.FontName, name.data(), n);
    Rec.FontNameLength = uint8_t(n);
}
