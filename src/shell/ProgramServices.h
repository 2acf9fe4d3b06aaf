#pragma once
// The program put together. The shell, the plot windows, the measurement
// model and the hardware layer only declare what they need of each other
// (ShellServices.h, MainWindowPort.h, PlotWindow.h, StatusDisplay.h); this
// library fills those hooks with the parts this build has:
// - the main window's hooks: controller start, device objects, lamps at
//   shut-down, the card-library probe, opening and describing measurement
//   files, the 2-D plot defaults, the correction-files form, the
//   plot-window lookup;
// - the plot windows' hooks: the close question and its flags, the MDI
//   area, the main window's commands, menu items and tool-bar buttons, the
//   recent-files list, the conversion of joined scans to a map;
// - the model's plot-window factory and axis defaults, and the window
//   options it follows (appending file names and the temperature tolerance
//   of map conversion, correcting old spectra on open);
// - the device layer's status display on the main window's status panels.
// Hooks of subsystems that are not part of the build stay empty, and the
// main window treats them as documented in ShellServices.h.

class QWidget;

namespace vexa {

class MainWindowPort;
class ShellPlotWindow;

// Fills every hook; call before the main window is built. Installing twice
// is harmless.
void installProgramServices();
// Empties every hook and uninstalls the factory, the axis defaults and the
// status display.
void uninstallProgramServices();

// The main window's view of an MDI child's widget: the adapter of a plot
// window (made on first use, owned by the window), nullptr for any other
// widget.
ShellPlotWindow* shellPlotWindowOf(QWidget* widget);

// The main window as the plot windows see it.
MainWindowPort& plotWindowPort();

} // namespace vexa
