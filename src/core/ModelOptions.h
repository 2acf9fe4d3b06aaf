#pragma once
// The window options the measurement model follows while the program runs.
// The program installs a reader of the main window's options; with none
// installed the defaults below hold.

namespace vexa {

// "Append filenames to scans on combining" and the temperature tolerance of
// map conversion (+/- °C or K).
struct MapConversionOptions {
    bool appendFileNames = true;
    double temperatureTolerance = 0;
};

class ModelOptions {
public:
    virtual ~ModelOptions() = default;
    virtual MapConversionOptions MapConversion() const = 0;
    // "Autocorrect old files on open": whether excitation and emission
    // scans of old files (record version 100) are drawn corrected.
    virtual bool CorrectOldFilesOnOpen() const = 0;
};

// The caller keeps ownership; nullptr uninstalls.
void installModelOptions(const ModelOptions* options);
// The installed options, or the defaults (the option checked).
MapConversionOptions mapConversionOptions();
bool correctOldFilesOnOpen();

} // namespace vexa
