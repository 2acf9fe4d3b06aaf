/*
 * Resolves the counter library's entry points by name, then initialises it through the pointer
 * just bound, so binding has to come before the InitialiseDLL call.
 */
#include "hardware/TWembDLL.h"

TWembDLL::TWembDLL(void* hwnd) : TWembDLL(hwnd, LibraryFileName) {}

TWembDLL::TWembDLL(void* hwnd, const std::string& fileName) : TDynamicDLL(fileName)
{
    BindEntryPoints();
    InitResult = InitialiseDLL(hwnd);
    Usable = InitResult == 0;
}

TWembDLL*& TWembDLL::Current()
{
    // Handed out by reference: callers assign through it to install or clear the binding.
    static TWembDLL* current = nullptr;
    return current;
}

void TWembDLL::BindEntryPoints()
{
    Bind(InitialiseDLL, "InitialiseDLL");
    Bind(SetSampleTime, "SetSampleTime");
    Bind(StartMCSMeasurement, "StartMCSMeasurement");
    Bind(StopMCSMeasurement, "StopMCSMeasurement");
    Bind(MCSStatus, "MCSStatus");
    Bind(GetSignalRates, "GetSignalRates");
    Bind(GetData, "GetData");
    Bind(GetVersion, "GetVersion");
}
