#pragma once
// The spectral correction workflows without their dialogs: the enabling
// rules of the correction boxes, the range checks, the correction of a
// whole container (add or update mode) and the manual correction of one
// scan with one emission detector. Correction curves come from the
// program's set of correction files (CorrFiles()).

#include "analysis/ProcessingResult.h"

#include <memory>
#include <string>

class TCorrFiles;
class TMeasContainer;
class TMeasurement;
class TScan;

namespace vexa {

// Set by the spectral window's two commands before the correction dialog
// opens: false corrects only scans that show no correction yet ("add"),
// true corrects every scan again ("update").
extern bool CorrectionUpdateMode;

struct CheckBoxState {
    bool enabled = true;
    bool checked = true;
};

struct CorrectionBoxes {
    CheckBoxState ex, em1, em2;
    // 0 when the arm's file A is set, 1 when only its file B is.
    int32_t em1DetectorB = 0;
    int32_t em2DetectorB = 0;
};

// The show rules from the files that are set, applied to the boxes as they
// stand (all enabled and checked in a new dialog).
CorrectionBoxes ApplyCorrectionFileRules(CorrectionBoxes boxes, const TCorrFiles& files);

// The choices a run takes: a disabled box counts as unchecked.
struct CorrectionChoice {
    bool ex = false, em1 = false, em2 = false;
    int32_t em1DetectorB = 0, em2DetectorB = 0;
    bool any() const { return ex || em1 || em2; }
};
CorrectionChoice ChoiceFromBoxes(const CorrectionBoxes& boxes);

// True on a range failure (after the correction file has told the
// operator); the kind is taken from the first scan's type name.
bool CheckRanges(const TMeasContainer& source, const CorrectionChoice& choice);

// The correction dialog's run. Nothing checked: "Select correction or
// cancel it." (information) and no run; a range failure: no run. Mode
// AddToSource corrects the source's scans in place (the container becomes
// unsaved; `container` stays nullptr); NewWindow builds "Corr" + the
// source's description with a scan at every index.
struct CorrectionRun {
    bool ran = false;
    std::unique_ptr<TMeasContainer> container;
    std::string name;
};
CorrectionRun CorrectContainer(TMeasContainer& source, const CorrectionChoice& choice,
                               bool updateMode, ResultMode mode);

// --- manual correction -------------------------------------------------------

// -1 unknown, 0 excitation, 1 emission, 2 synchronous, from the type name
// ("Synchronous", then "Emission", then "Excitation").
int ScanKindOf(const TMeasurement& scan);

// An emission arm's detector of the manual dialog's lists.
struct TDetector {
    int32_t Arm = 1;      // 1 or 2
    int32_t Detector = 0; // 0 A, 1 B
};

// Which boxes a kind's group offers: everything, less the excitation boxes
// without an excitation file and the emission boxes without an emission
// file; the detector list follows the emission box.
struct ManualGroupState {
    bool exEnabled = false, emEnabled = false, detectorListEnabled = false, applyEnabled = false;
};
ManualGroupState ManualGroupEnabling(bool hasExFile, bool hasEmFile, bool exChecked,
                                     bool emChecked);

struct ManualCorrectionResult {
    // The corrected scan (for AddResultScan in mode AddToSource, or held by
    // `container` in NewWindow mode); nullptr when nothing was done.
    std::unique_ptr<TMeasurement> scan;
    std::unique_ptr<TMeasContainer> container;
    std::string description; // the EndResults name
};
// CorrectSelected: nothing for no scan or an unknown kind; else a corrected
// copy named prefix + "Corrected " + the description ("Em2 Ex Corrected x").
ManualCorrectionResult CorrectSelected(TMeasContainer& source, TScan* selected, bool exOn,
                                       bool emOn, const TDetector& detector, ResultMode mode);

} // namespace vexa
