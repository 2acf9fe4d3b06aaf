#pragma once
// The parts of the program's wiring that live in files of their own.

class TQAZAppForm;

namespace vexa {


// The device layer's status display on the main window's status panels
// (MainWindowStatus.cpp); false restores the display that keeps texts.
void installMainWindowStatus(bool on);

// The model's run services, the manual-measurement window and its view of
// the main window (ProgramAcquisition.cpp); false empties them.
void installAcquisitionHooks(bool on);

// The main window when it exists and is not being destroyed.
TQAZAppForm* programMainWindow();

} // namespace vexa
