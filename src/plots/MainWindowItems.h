#pragma once
// The vocabulary that the main window and the plot windows share: the
// main window's tool-bar buttons that act on the active plot window, and
// the items of the main menu that the plot windows' menus carry too. Both
// sides build those items from the one table below, each with its own
// object name and caption where the documents give them otherwise, so that
// an item's identity is its MainItem, never its name.
//
// Header only: the shell includes it without linking the plot windows.

#include <cstddef>
#include <iterator>

namespace vexa {

// The main window's tool-bar buttons that a click forwards to the active
// plot window, and whose state follows that window.
enum class PlotButton {
    Save, Print, ExportAscii, Join, Extract, Split, Grid, Peaks, ZoomIn, Properties, Cursor,
    ZoomOut, View3D, ViewText, View2D, ViewContour, PlotOptions, Normalise, Logarithmic, Linear
};

// Items of the main menu that the plot windows' menus carry: sub-menus
// (their state is copied) and commands (a plot window's item runs the main
// window's command). The Window menu's layout commands are the main
// window's too, although only the plot windows' menus show them.
enum class MainItem {
    // File
    NewMeasurement, NewTimeTagged, NewLifetimeMenu, ManualMeasurement, XRayMicro, LTMultiple, TresMenu, LTExScan,
    LTEmScan, LTAniso, LTTemp, NewSpectralMenu, EmScan, ExScan, SynScan, CorrScanMenu, Em1CorrScan,
    Em2CorrScan, ExCorrScan, AnisoScanMenu, EmAnisoScan, ExAnisoScan, KineticScan, TempScan, EmMap,
    SynMap, TempMap, Open, RecentFiles, ImportOscilloscope, ImportVug, ImportAscii, PrintSetup, Exit,
    // View
    NsLampSetup, UsLampSetup, SignalRate, StatusBar, ToolBar,
    // Options
    PlotDefaultsMenu, PlotDefaults2D, PlotDefaults3D, PlotDefaultsContour, CorrectionFiles,
    WindowOptions, HardwareConfig, SoftwareConfig, WembConfig,
    // Window
    TileVertically, TileHorizontally, Cascade, ArrangeIcons,
    // Help
    HelpTopics, About,
};

// One shared item. Captions are UTF-8; a shortcut is a QKeySequence text,
// "" for none. The plot fields are nullptr where the plot windows' item is
// the main window's; a main name of nullptr marks a command the main menu
// shows no item for.
struct SharedMenuItem {
    MainItem item;
    const char* name;
    const char* caption;
    const char* shortcut = "";
    const char* plotName = nullptr;
    const char* plotCaption = nullptr;
    const char* plotShortcut = nullptr;

    const char* windowName() const { return plotName ? plotName : name; }
    const char* windowCaption() const { return plotCaption ? plotCaption : caption; }
    const char* windowShortcut() const { return plotShortcut ? plotShortcut : shortcut; }
};

// In the order of MainItem.
inline constexpr SharedMenuItem kSharedMenuItems[] = {
    {.item = MainItem::NewMeasurement, .name = "VexaNewMeasurement", .caption = "New Measurement...",
     .shortcut = "Ctrl+N"},
    {.item = MainItem::NewTimeTagged, .name = "ActionNewTT", .caption = "New TimeTagged Measurement...",
     .shortcut = "Ctrl+T", .plotName = "NewTimeTaggedMeasurement1"},
    {.item = MainItem::NewLifetimeMenu, .name = "FileNewLifetimeItem", .caption = "New Measurement",
     .plotCaption = "New Lifetime Measurement"},
    {.item = MainItem::ManualMeasurement, .name = "LTManualTCSPCItem", .caption = "Manual..."},
    {.item = MainItem::XRayMicro, .name = "LTXRayMicroItem", .caption = "X-Ray Micro...",
     .plotName = "LTXrayMicroItem", .plotCaption = "Microscope (ext)"},
    {.item = MainItem::LTMultiple, .name = "LTMultipleItem", .caption = "Multiple..."},
    {.item = MainItem::TresMenu, .name = "LTTRESItem", .caption = "TRES", .plotName = "TRESItem"},
    {.item = MainItem::LTExScan, .name = "LTExScanItem", .caption = "Excitation Scan..."},
    {.item = MainItem::LTEmScan, .name = "LTEmScanItem", .caption = "Emission Scan..."},
    {.item = MainItem::LTAniso, .name = "LTAnisoItem", .caption = "Anisotropy..."},
    {.item = MainItem::LTTemp, .name = "LTTempItem", .caption = "Temperature..."},
    {.item = MainItem::NewSpectralMenu, .name = "FileNewSpectralItem",
     .caption = "&New Spectral Measurement", .plotName = "FileNewItem",
     .plotCaption = "New Spectral Measurement"},
    {.item = MainItem::EmScan, .name = "EmScanItem", .caption = "E&mission Scan..."},
    {.item = MainItem::ExScan, .name = "ExScanItem", .caption = "E&xcitation Scan..."},
    {.item = MainItem::SynScan, .name = "SynScanItem", .caption = "&Synchronous Scan..."},
    {.item = MainItem::CorrScanMenu, .name = "CorrScanItem", .caption = "&Correction Scan"},
    {.item = MainItem::Em1CorrScan, .name = "Em1CorrScanItem", .caption = "Emission &1..."},
    {.item = MainItem::Em2CorrScan, .name = "Em2CorrScanItem", .caption = "Emission &2..."},
    {.item = MainItem::ExCorrScan, .name = "ExCorrScanItem", .caption = "E&x. (Ref. Detector) ...",
     .plotName = "ExCorrScanitem"},
    {.item = MainItem::AnisoScanMenu, .name = "AnisoScanItem", .caption = "&Anisotropy Scan"},
    {.item = MainItem::EmAnisoScan, .name = "EmAnisoScanItem", .caption = "E&mission...",
     .plotCaption = "Emission..."},
    {.item = MainItem::ExAnisoScan, .name = "ExAnisoScanItem", .caption = "E&xcitation...",
     .plotCaption = "Excitation..."},
    {.item = MainItem::KineticScan, .name = "KineticScanItem", .caption = "&Kinetic Scan",
     .plotCaption = "Kinetic Scan"},
    {.item = MainItem::TempScan, .name = "TempScanItem", .caption = "&Temperature Scan..."},
    {.item = MainItem::EmMap, .name = "EmMapItem", .caption = "Emission &Map..."},
    {.item = MainItem::SynMap, .name = "SynMapItem", .caption = "S&ynchronous Map..."},
    {.item = MainItem::TempMap, .name = "TempMapItem", .caption = "T&emperature Map..."},
    {.item = MainItem::Open, .name = "OpenItem", .caption = "&Open...", .shortcut = "Ctrl+O"},
    {.item = MainItem::RecentFiles, .name = "RecentFiles1", .caption = "&Recent Files"},
    {.item = MainItem::ImportOscilloscope, .name = "ImportFromOscilloscope1",
     .caption = "Import from Osc", .plotName = "ImportfromOscilloscope1",
     .plotCaption = "Import from Oscilloscope", .plotShortcut = "Ctrl+Alt+O"},
    {.item = MainItem::ImportVug, .name = "ImportVUGItem", .caption = "&Import VUG..."},
    {.item = MainItem::ImportAscii, .name = "ImportASCIIItem", .caption = "I&mport ASCII..."},
    {.item = MainItem::PrintSetup, .name = "Printsetup1", .caption = "P&rint Setup...",
     .plotName = "PrintSetupItem"},
    {.item = MainItem::Exit, .name = "ExitItem", .caption = "E&xit", .shortcut = "Alt+X"},
    {.item = MainItem::NsLampSetup, .name = "nFlampSetup", .caption = "nF Lamp Setup ...",
     .plotName = "nFLampSetup", .plotCaption = "nF Lamp Setup"},
    {.item = MainItem::UsLampSetup, .name = "uFLampSetUp", .caption = "\xC2\xB5" "F Lamp Setup ...",
     .plotName = "uFLampSetup"},
    {.item = MainItem::SignalRate, .name = "SigRateItem", .caption = "Signal &Rate..."},
    {.item = MainItem::StatusBar, .name = "StatusBarItem", .caption = "&Status Bar"},
    {.item = MainItem::ToolBar, .name = "ToolBarItem", .caption = "&Tool Bar"},
    {.item = MainItem::PlotDefaultsMenu, .name = "PlotDefaultsItem", .caption = "&Plot Defaults",
     .plotName = "PlotDefaultItem", .plotCaption = "Plot &Defaults..."},
    {.item = MainItem::PlotDefaults2D, .name = "PlotDefaults2DItem", .caption = "2D...",
     .plotName = "Plot2DDefaultsItem", .plotCaption = "&2D..."},
    {.item = MainItem::PlotDefaults3D, .name = "PlotDefaults3DItem", .caption = "3D...",
     .plotName = "Plot3DDefaultsItem", .plotCaption = "&3D..."},
    {.item = MainItem::PlotDefaultsContour, .name = "PlotDefaultsContourItem", .caption = "Contour...",
     .plotName = "Contour1", .plotCaption = "&Contour..."},
    {.item = MainItem::CorrectionFiles, .name = "CorrFileitem", .caption = "&Correction Files...",
     .plotName = "CorrFileItem"},
    {.item = MainItem::WindowOptions, .name = "WindowOptionsItem", .caption = "&Window Options...",
     .plotName = "WindowOptionItem"},
    {.item = MainItem::HardwareConfig, .name = "HardwareConfig1",
     .caption = "&Hardware Device Configuration...", .plotName = "HardwareConfigItem",
     .plotCaption = "&Hardware Configuration..."},
    {.item = MainItem::SoftwareConfig, .name = "DisplayConfiguration",
     .caption = "&Software Configuration...", .plotName = "DriverDetails1",
     .plotCaption = "Dri&vers && Cards..."},
    {.item = MainItem::WembConfig, .name = "WembConfiguration1", .caption = "Wemb Configuration...",
     .plotName = "WembConfigItem", .plotCaption = "&Wemb Configuration..."},
    {.item = MainItem::TileVertically, .name = nullptr, .caption = "&Tile Vertically",
     .plotName = "TileVerticallyItem"},
    {.item = MainItem::TileHorizontally, .name = nullptr, .caption = "Tile &Horizontally",
     .plotName = "TileHorizontallyItem"},
    {.item = MainItem::Cascade, .name = nullptr, .caption = "&Cascade", .plotName = "CascadeItem"},
    {.item = MainItem::ArrangeIcons, .name = nullptr, .caption = "&Arrange Icons",
     .plotName = "ArrangeIconsItem"},
    {.item = MainItem::HelpTopics, .name = "HelpTopics1", .caption = "&Help Topics"},
    {.item = MainItem::About, .name = "About2", .caption = "&About Vexa", .plotName = "AboutItem",
     .plotCaption = "&About..."},
};

constexpr bool sharedMenuItemsInOrder()
{
    for (size_t i = 0; i < std::size(kSharedMenuItems); ++i)
        if (static_cast<size_t>(kSharedMenuItems[i].item) != i)
            return false;
    return std::size(kSharedMenuItems) == static_cast<size_t>(MainItem::About) + 1;
}
static_assert(sharedMenuItemsInOrder(), "one row per MainItem, in its order");

constexpr const SharedMenuItem& sharedMenuItem(MainItem item)
{
    return kSharedMenuItems[static_cast<size_t>(item)];
}

// A command that starts a measurement or changes the instrument (turns a
// device, switches a lamp, reconfigures the hardware), itself or through
// the dialog it opens, or a sub-menu of such commands. While any run is on
// the stack these are off in every window's menus: a run measures through
// the light path it set, and nothing may change it under the run.
constexpr bool changesInstrument(MainItem item)
{
    switch (item) {
    case MainItem::NewMeasurement:
    case MainItem::NewTimeTagged:
    case MainItem::NewLifetimeMenu:
    case MainItem::ManualMeasurement:
    case MainItem::XRayMicro:
    case MainItem::LTMultiple:
    case MainItem::TresMenu:
    case MainItem::LTExScan:
    case MainItem::LTEmScan:
    case MainItem::LTAniso:
    case MainItem::LTTemp:
    case MainItem::NewSpectralMenu:
    case MainItem::EmScan:
    case MainItem::ExScan:
    case MainItem::SynScan:
    case MainItem::CorrScanMenu:
    case MainItem::Em1CorrScan:
    case MainItem::Em2CorrScan:
    case MainItem::ExCorrScan:
    case MainItem::AnisoScanMenu:
    case MainItem::EmAnisoScan:
    case MainItem::ExAnisoScan:
    case MainItem::KineticScan:
    case MainItem::TempScan:
    case MainItem::EmMap:
    case MainItem::SynMap:
    case MainItem::TempMap:
    case MainItem::ImportOscilloscope:
    case MainItem::NsLampSetup:
    case MainItem::UsLampSetup:
    case MainItem::SignalRate:
    case MainItem::HardwareConfig:
    case MainItem::SoftwareConfig:
    case MainItem::WembConfig:
        return true;
    case MainItem::Open:
    case MainItem::RecentFiles:
    case MainItem::ImportVug:
    case MainItem::ImportAscii:
    case MainItem::PrintSetup:
    case MainItem::Exit:
    case MainItem::StatusBar:
    case MainItem::ToolBar:
    case MainItem::PlotDefaultsMenu:
    case MainItem::PlotDefaults2D:
    case MainItem::PlotDefaults3D:
    case MainItem::PlotDefaultsContour:
    case MainItem::CorrectionFiles:
    case MainItem::WindowOptions:
    case MainItem::TileVertically:
    case MainItem::TileHorizontally:
    case MainItem::Cascade:
    case MainItem::ArrangeIcons:
    case MainItem::HelpTopics:
    case MainItem::About:
        return false;
    }
    return false;
}

} // namespace vexa
