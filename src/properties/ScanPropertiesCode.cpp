/*
 * Turns a measurement into a numeric scan-kind code by run-time class tests, with the type name
 * deciding between the plain spectral and time scans, and turns such a code into the properties
 * dialog a container opens. The code alone links the two steps: the tables never see the scan, and
 * a code outside a table yields ScanDialog::None. The functions keep no state and leave the scan
 * unchanged.
 */
#include "properties/ScanPropertiesCode.h"

#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "core/TFixedWaveScan.h"
#include "core/TLpScans.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

namespace vexa {

namespace {

template <class T>
bool is(const TMeasurement& m)
{
    return dynamic_cast<const T*>(&m) != nullptr;
}

bool named(const TMeasurement& m, const char* word)
{
    return m.GetTypeName().find(word) != std::string::npos;
}

} // namespace

int ScanPropertiesCode(const TMeasurement& scan)
{
    // Each test also accepts descendants, so the narrower classes must come first:
    // excitation/emission and synchronous scans are spectral scans too, and behind the
    // TSpectralScan test they would get one of its codes.
    if (is<TExEmSpectralScan>(scan))
        return 20;
    if (is<TSynSpectralScan>(scan))
        return 30;
    if (is<TTemperatureScan>(scan))
        return 70;
    if (is<TLpSpectralScan>(scan))
        return 410;
    // "Correction" is looked for first, so a type name holding both words gives 40, not 70.
    if (is<TSpectralScan>(scan))
        return named(scan, "Correction") ? 40 : named(scan, "Temperature") ? 70 : 10;
    if (is<TTimeAnisoScan>(scan))
        return 220;
    if (is<TFitAutoCorrScan>(scan))
        return 280;
    if (is<TFitResidualsScan>(scan))
        return 250;
    if (is<TFitExponentialScan>(scan))
        return 260;
    if (is<TFitL2Scan>(scan))
        return 270;
    if (is<TKineticScan>(scan))
        return 230;
    if (is<TLpTimeScan>(scan))
        return 420;
    if (is<TTimeScan>(scan))
        return named(scan, "Kinetic") ? 230 : 210;
    return 0;
}

// Every validating dialog is shown again while it answers 4, so a refused
// entry is never lost; the result of those that change the range is kept
// for the container's refresh.
MemberChoice TimeContainerChoice(int code)
{
    switch (code) {
    case 210: return {ScanDialog::TimeScanDecay, true};
    case 220: return {ScanDialog::TimeScanAniso, true};
    case 230: return {ScanDialog::KineticScan, true};
    case 250: return {ScanDialog::Residuals, false};
    case 260: return {ScanDialog::FitExp, false};
    case 270: return {ScanDialog::FitL2, false};
    case 280: return {ScanDialog::AutoCorr, false};
    case 420: return {ScanDialog::LpTimeScan, true};
    default: return {};
    }
}

MemberChoice SpectralContainerChoice(int code, bool isTemperatureScan)
{
    switch (code) {
    case 10:
    case 40: return {ScanDialog::Spectral, true};
    case 20: return {ScanDialog::ExEm, true};
    case 30: return {ScanDialog::Syn, true};
    case 70:
        // A spectral scan that got 70 by its name alone has no tolerance or arm wavelengths to
        // show.
        return {isTemperatureScan ? ScanDialog::Temperature : ScanDialog::Spectral, true};
    case 410: return {ScanDialog::LpSpectralScan, true};
    default: return {};
    }
}

} // namespace vexa
