#pragma once
// Which properties dialog shows a scan: the scan-kind code and the choice
// tables of the time and spectral containers' member button.

class TMeasurement;

namespace vexa {

// The scan-kind code; the first matching class test decides (descendants
// included): 20 excitation/emission, 30 synchronous, 70 temperature, 410
// laser-flash spectral, 40 other spectral named "...Correction...", 70 other
// spectral named "...Temperature...", 10 other spectral, 220 time
// anisotropy, 280 autocorrelation, 250 residuals, 260 exponential fit, 270
// level-2 fit, 230 kinetic, 420 laser-flash time, 230 other time scan named
// "...Kinetic...", 210 other time scan, 0 anything else.
int ScanPropertiesCode(const TMeasurement& scan);

// The scan dialogs, by class.
enum class ScanDialog {
    None,
    TimeScanDecay,    // TPropTimeScanDecayDlg
    TimeScanAniso,    // TPropTimeScanAnisoDlg
    KineticScan,      // TPropKineticScanDlg
    Residuals,        // TPropResidualsDlg
    FitExp,           // TPropFitExpDlg
    FitL2,            // TPropFitL2Dlg
    AutoCorr,         // TPropAutoCorrDlg
    LpTimeScan,       // TPropLpTimeScanForm
    Spectral,         // TPropertiesSpectralDlg
    ExEm,             // TPropertiesExEmDlg
    Syn,              // TPropertiesSynDlg
    Temperature,      // TPropertiesTempDlg
    LpSpectralScan,   // TPropLpSpectralScanForm
};

// A member button's choice: the dialog, and whether its result is kept
// (the member's range reached the container) after it is shown again
// while it answers 4.
struct MemberChoice {
    ScanDialog dialog = ScanDialog::None;
    bool resultKept = false; // shown again while it answers 4, its result kept
};

// The time container's table (codes 210 ... 420) and the spectral
// container's (10 ... 410); None for a code the table does not hold.
MemberChoice TimeContainerChoice(int code);
// `isTemperatureScan`: code 70 opens the temperature dialog only for a
// TTemperatureScan (whose fields it shows), the spectral one otherwise.
MemberChoice SpectralContainerChoice(int code, bool isTemperatureScan);

} // namespace vexa
