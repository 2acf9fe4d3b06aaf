#pragma once
// The logic of the "Correction Files" form (TSelectCorrFiles): which
// correction file each of its six rows names, whether its edit is enabled,
// its range label and group caption. The form holds the controls and calls
// these handlers; rows are in TCorrFiles order (reference detector,
// excitation, emission 1 A and B, emission 2 A and B).

#include "core/TCorrFiles.h"

#include <array>
#include <string>

// What the form shows of one correction file.
struct CorrFileRow {
    std::string path;        // the edit's text
    bool enabled = true;     // the edit's state
    std::string rangeLabel;  // "Range 200.00nm to 900.00nm, step 1.00nm" or empty
    std::string caption;     // the group box's caption
};

// What the form needs of the instrument when it is shown.
struct CorrFilesInstrument {
    bool secondEmissionArm = false;
    // Names of detectors 0 and 1 of emission arm 1, then of emission arm 2.
    std::array<std::string, 4> detectorNames;
    std::string programFolder;
};

class CorrFilesSelection {
public:
    // FormCreate: the global set starts afresh and is loaded from the
    // registry. A damaged file raises EInOutError after all six were tried.
    void FormCreate();
    // FormDestroy: the global set's paths go to the registry.
    void FormDestroy();
    // FormShow: every row shows its file's stored path and range (the
    // emission-2 rows only with a second emission arm, whose page is
    // hidden otherwise), the emission group captions name their detectors
    // ("'<name>' Detector Correction File"), and the help file is set.
    void FormShow(const CorrFilesInstrument& instrument);
    // The row's path loaded into a scratch curve: accepted, the edit is
    // enabled and the label gives the range; otherwise the edit is disabled
    // and the label emptied.
    void UpdateRangeLabel(int row);
    // The file-open dialog, starting in OpenFolder. A picked file moves
    // OpenFolder to its folder; a correction scan goes into the row with its
    // range, anything else is refused ("File <path> is not a correction
    // scan.", caption "Load Correction").
    void ModifyClick(int row);
    // OK: the reference, excitation and emission-1 rows, and the emission-2
    // rows with a second arm, go to the global set (TCorrFiles::ChoosePath).
    void OkBtnClick();

    std::array<CorrFileRow, TCorrFiles::Count> Rows;
    // The Emission2 page is shown.
    bool Emission2Shown = false;
    // The application's help file while the form is shown.
    std::string HelpFile;
    // The folder the file-open dialog starts in.
    std::string OpenFolder;
};
