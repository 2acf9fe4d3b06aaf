/*
 * Applies excitation and emission correction curves to spectral scans, either to a whole container
 * or to one selected scan. For a container, the boxes are first fitted to the files that are set
 * and reduced to a CorrectionChoice; CorrectContainer then has CheckRanges test the wavelengths
 * and attaches the corrections scan by scan. For one scan, CorrectSelected builds a new scan for a
 * given detector and divides the corrections into its data. Both paths follow one scheme: the side
 * that is scanned needs a correction array, while a side held at a fixed wavelength needs a single
 * correction.
 */
#include "analysis/SpectralCorrection.h"

#include "core/MeasurementFiles.h"
#include "core/TCorrFiles.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "platform/UiService.h"

#include <cstdio>

namespace vexa {

// CorrectContainer does not read this global: the mode reaches it as its updateMode argument.
bool CorrectionUpdateMode = false;

namespace {

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool hasFile(const TCorrFiles& files, int index)
{
    return !files.File(index).GetFileName().empty();
}

// Em1 or Em2's file by the detector the boxes chose.
const TCorrFile& emissionFile(int arm, int32_t detectorB)
{
    // Relies on the B file's index following directly on the A file's for both arms. Any nonzero
    // detectorB selects B.
    const int base = arm == 1 ? TCorrFiles::Em1A : TCorrFiles::Em2A;
    return CorrFiles().File(base + (detectorB ? 1 : 0));
}

std::string labelled(const char* format, const std::string& description)
{
    // The format must hold exactly one %s. A description too long for the buffer is cut, not
    // overrun, and the text stays terminated.
    char text[512];
    std::snprintf(text, sizeof text, format, description.c_str());
    return text;
}

void correctExEm(TExEmSpectralScan& scan, const CorrectionChoice& c)
{
    const std::string type = scan.GetTypeName();
    const bool emOn = c.em1 || c.em2;
    if (contains(type, "Ex")) {
        // The first flag belongs to the scanned side and the second to the fixed side. An
        // excitation scan therefore passes ex first, and the emission branch below passes the same
        // two choices the other way round.
        scan.SetCorrectionFlags(c.ex, emOn, false);
        if (c.ex)
            scan.GetCorrection(scan.ScanCorrection(), 0);
        if (c.em1)
            scan.UpdateFixedCorrection(scan.GetCorrectionArm());
    } else if (contains(type, "Em")) {
        scan.SetCorrectionFlags(emOn, c.ex, false);
        // The scanned emission side gets its array only when the checked box is that of the arm
        // the scan was recorded on. With only Em1 checked, a scan of arm 2 gets no array here.
        if (c.em1 && scan.GetCorrectionArm() == 1)
            scan.GetCorrection(scan.ScanCorrection(), 1);
        else if (c.em2 && scan.GetCorrectionArm() == 2)
            scan.GetCorrection(scan.ScanCorrection(), 2);
        if (c.ex)
            scan.UpdateFixedCorrection(0);
    }
}

void correctSyn(TSynSpectralScan& scan, const CorrectionChoice& c)
{
    scan.SetCorrectionFlags(c.ex, c.em1 || c.em2, false);
    if (c.ex)
        scan.GetCorrection(scan.ScanCorrection(), 0);
    // In a synchronous scan both sides move, so emission needs an array as well. It goes into the
    // offset array, because the emission wavelength runs at an offset from the excitation.
    if (c.em1 && scan.GetCorrectionArm() == 1)
        scan.GetCorrection(scan.OffsetCorrection(), 1);
    else if (c.em2 && scan.GetCorrectionArm() == 2)
        scan.GetCorrection(scan.OffsetCorrection(), 2);
}

bool noCorrectionApplied(const TMeasurement& m)
{
    // A scan of another class cannot carry corrections and so counts as uncorrected.
    // CorrectContainer still leaves it alone, because neither of its casts matches.
    const auto* scan = dynamic_cast<const TCorrSpectralScan*>(&m);
    if (!scan)
        return true;
    std::array<bool, 3> applied{};
    scan->GetAppliedFlags(applied);
    return !applied[0] && !applied[1] && !applied[2];
}

} // namespace

CorrectionBoxes ApplyCorrectionFileRules(CorrectionBoxes b, const TCorrFiles& files)
{
    // Without a file the box is cleared as well as disabled. With one, only the enabling changes
    // and the check mark stays as it was.
    if (!hasFile(files, TCorrFiles::Excitation))
        b.ex = {false, false};
    else
        b.ex.enabled = true;
    if (hasFile(files, TCorrFiles::Em1A) || hasFile(files, TCorrFiles::Em1B)) {
        // The two emission boxes are kept from being enabled together, and this order decides
        // which one wins. In a new dialog with files for both arms, Em1 stays enabled here and the
        // test below then disables Em2. With files for arm 2 only, Em1 is cleared first and Em2
        // stays enabled.
        if (b.em2.enabled)
            b.em1.enabled = true;
        // File A takes precedence: 0 when A is set, with or without B, and 1 when B alone is set.
        b.em1DetectorB = hasFile(files, TCorrFiles::Em1A) ? 0 : 1;
    } else {
        b.em1 = {false, false};
    }
    if (hasFile(files, TCorrFiles::Em2A) || hasFile(files, TCorrFiles::Em2B)) {
        if (b.em1.enabled)
            b.em2.enabled = false;
        b.em2DetectorB = hasFile(files, TCorrFiles::Em2A) ? 0 : 1;
    } else {
        b.em2 = {false, false};
    }
    return b;
}

CorrectionChoice ChoiceFromBoxes(const CorrectionBoxes& b)
{
    CorrectionChoice c;
    c.ex = b.ex.enabled && b.ex.checked;
    c.em1 = b.em1.enabled && b.em1.checked;
    c.em2 = b.em2.enabled && b.em2.checked;
    c.em1DetectorB = b.em1DetectorB;
    c.em2DetectorB = b.em2DetectorB;
    return c;
}

// Each test is joined by short-circuit operators, so the first failure ends the check and the
// operator gets one message rather than one for every scan. A box that is off skips its file
// altogether. An empty container has nothing to fail and passes.
bool CheckRanges(const TMeasContainer& source, const CorrectionChoice& c)
{
    if (source.ScanCount() == 0)
        return false;
    const TCorrFile& ex = CorrFiles().File(TCorrFiles::Excitation);
    const TCorrFile& em1 = emissionFile(1, c.em1DetectorB);
    const TCorrFile& em2 = emissionFile(2, c.em2DetectorB);
    const std::string type = source.GetScan(0).GetTypeName();
    // Stops at the first scan for which the check reports a failure.
    auto eachScan = [&](auto check) {
        for (int i = 0; i < source.ScanCount(); ++i)
            if (check(source.GetScan(i)))
                return true;
        return false;
    };
    if (contains(type, "Excitation Scan") || contains(type, "Excitation T Scan") ||
        contains(type, "Ex")) {
        // The scanned side is tested once, with the x range of the whole container, which spares a
        // test per scan. The fixed wavelength can differ between scans and is tested for each.
        if (c.ex && (ex.CheckRange("Ex scan start", source.GetXMin()) ||
                     ex.CheckRange("Ex scan stop", source.GetXMax())))
            return true;
        return eachScan([&](const TMeasurement& m) {
            const auto* s = dynamic_cast<const TExEmSpectralScan*>(&m);
            if (!s)
                return false;
            return (c.em1 && em1.CheckRange(labelled("%s Em1 fixed", s->GetDescription()),
                                            s->GetFixedWavelength())) ||
                   (c.em2 && em2.CheckRange(labelled("%s Em2 fixed", s->GetDescription()),
                                            s->GetFixedWavelength()));
        });
    }
    if (contains(type, "Emission Scan") || contains(type, "Emission T Scan") ||
        contains(type, "Em")) {
        // Here emission is the scanned side, so the container's x range goes to the emission files
        // and the fixed wavelength to the excitation file.
        if (c.em1 && (em1.CheckRange("Em1 scan start", source.GetXMin()) ||
                      em1.CheckRange("Em1 scan stop", source.GetXMax())))
            return true;
        if (c.em2 && (em2.CheckRange("Em2 scan start", source.GetXMin()) ||
                      em2.CheckRange("Em2 scan stop", source.GetXMax())))
            return true;
        return eachScan([&](const TMeasurement& m) {
            const auto* s = dynamic_cast<const TExEmSpectralScan*>(&m);
            return s && c.ex && ex.CheckRange("Ex fixed", s->GetFixedWavelength());
        });
    }
    if (contains(type, "Synchronous Scan") || contains(type, "Synchronous T Scan") ||
        contains(type, "syn")) {
        return eachScan([&](const TMeasurement& m) {
            const auto* s = dynamic_cast<const TSynSpectralScan*>(&m);
            if (!s)
                return false;
            if (c.ex && (ex.CheckRange("Syn scan arm start", s->GetXMin()) ||
                         ex.CheckRange("syn scan arm stop", s->GetXMax())))
                return true;
            // One emission file is tested, with Em1 ahead of Em2 should both be set.
            const TCorrFile* arm = c.em1 ? &em1 : c.em2 ? &em2 : nullptr;
            // The x axis holds the excitation wavelength, so the offset is added to get the
            // emission range: a scan from 300 to 400 with an offset of 20 is tested at 320 and
            // 420.
            return arm && (arm->CheckRange("syn offset arm", s->GetXMin() + s->GetOffset()) ||
                           arm->CheckRange("syn offset arm", s->GetXMax() + s->GetOffset()));
        });
    }
    return false;
}

CorrectionRun CorrectContainer(TMeasContainer& source, const CorrectionChoice& choice,
                               bool updateMode, ResultMode mode)
{
    CorrectionRun run;
    // The range check can come before the test for an empty choice because, with nothing chosen,
    // it asks no file and returns false. Both returns leave the source untouched.
    if (CheckRanges(source, choice))
        return run;
    if (!choice.any()) {
        messageBox("Select correction or cancel it.", "Information", MsgIcon::Information);
        return run;
    }
    run.ran = true;
    run.name = "Corr" + source.GetDescription();
    if (mode == ResultMode::NewWindow)
        run.container = CopyContainer(source);
    for (int i = 0; i < source.ScanCount(); ++i) {
        TMeasurement& scan = source.GetScan(i);
        std::unique_ptr<TMeasurement> copy;
        TMeasurement* target = &scan;
        if (mode == ResultMode::NewWindow) {
            copy = CopyScan(scan);
            target = copy.get();
        }
        // The test looks at the source scan, not at the copy. In add mode a scan that already
        // shows a correction is skipped here but is still handed on below, so indices in the new
        // container match those of the source.
        if (updateMode || noCorrectionApplied(scan)) {
            if (auto* exEm = dynamic_cast<TExEmSpectralScan*>(target))
                correctExEm(*exEm, choice);
            else if (auto* syn = dynamic_cast<TSynSpectralScan*>(target))
                correctSyn(*syn, choice);
        }
        if (copy)
            run.container->AddScan(std::move(copy));
    }
    if (run.container) {
        run.container->SetDescription(run.name);
        run.container->Saved = false;
    } else {
        source.Saved = false;
    }
    return run;
}

int ScanKindOf(const TMeasurement& scan)
{
    const std::string type = scan.GetTypeName();
    if (contains(type, "Synchronous"))
        return 2;
    if (contains(type, "Emission"))
        return 1;
    if (contains(type, "Excitation"))
        return 0;
    return -1;
}

ManualGroupState ManualGroupEnabling(bool hasExFile, bool hasEmFile, bool exChecked,
                                     bool emChecked)
{
    ManualGroupState g;
    g.exEnabled = hasExFile;
    g.emEnabled = hasEmFile;
    // The detector list needs both the file and the check mark, while Apply needs at least one box
    // that is enabled and checked. A box left checked without its file therefore does not enable
    // Apply.
    g.detectorListEnabled = g.emEnabled && emChecked;
    g.applyEnabled = (g.exEnabled && exChecked) || (g.emEnabled && emChecked);
    return g;
}

ManualCorrectionResult CorrectSelected(TMeasContainer& source, TScan* selected, bool exOn,
                                       bool emOn, const TDetector& detector, ResultMode mode)
{
    ManualCorrectionResult result;
    const int kind = selected ? ScanKindOf(*selected) : -1;
    if (kind < 0)
        return result;
    std::unique_ptr<TCorrSpectralScan> scan;
    // The class follows the kind read from the type name, and this is what makes the static casts
    // further down valid. The constructor arguments only serve until Assign takes over the
    // selected scan.
    if (kind == 2)
        scan = std::make_unique<TSynSpectralScan>("", 300, "");
    else
        scan = std::make_unique<TExEmSpectralScan>("", 200, "");
    scan->Assign(*selected);
    // The prefix collects the scanned side first and then the other one: arm 2 with both boxes on
    // gives "Em2 Ex " for an emission scan and "Ex Em2 " for an excitation scan. With neither on
    // it stays empty and the name starts with "Corrected ".
    const std::string arm = "Em" + std::to_string(detector.Arm) + " ";
    std::string prefix;
    if (kind == 0) {
        auto& s = static_cast<TExEmSpectralScan&>(*scan);
        s.SetCorrectionFlags(exOn, emOn, false);
        if (exOn) {
            s.GetCorrection(s.ScanCorrection(), 0);
            prefix = "Ex ";
        }
        if (emOn) {
            s.UpdateFixedCorrectionFor(detector.Arm, detector.Detector);
            prefix += arm;
        }
    } else if (kind == 1) {
        auto& s = static_cast<TExEmSpectralScan&>(*scan);
        s.SetCorrectionFlags(emOn, exOn, false);
        if (emOn) {
            // The detector comes from the caller's choice, not from the arm stored in the scan as
            // in correctExEm.
            BuildCorrectionArray(s, s.ScanCorrection(), detector.Arm, detector.Detector);
            prefix = arm;
        }
        if (exOn) {
            s.UpdateFixedCorrection(0);
            prefix += "Ex ";
        }
    } else {
        auto& s = static_cast<TSynSpectralScan&>(*scan);
        s.SetCorrectionFlags(exOn, emOn, false);
        if (exOn) {
            s.GetCorrection(s.ScanCorrection(), 0);
            prefix = "Ex ";
        }
        if (emOn) {
            BuildCorrectionArray(s, s.OffsetCorrection(), detector.Arm, detector.Detector);
            prefix += arm;
        }
    }
    result.description = prefix + "Corrected " + selected->GetDescription();
    scan->SetDescription(result.description);
    // The corrections are divided into the data whatever the record
    // version, so that the new scan shows what its name says.
    vexa::FloatArray values;
    if (kind == 2)
        static_cast<TSynSpectralScan&>(*scan).ApplyAndClearCorrections(values);
    else
        static_cast<TExEmSpectralScan&>(*scan).ApplyCorrectionsAlways(values);
    // The corrected values replace the raw ones, so the y range has to be worked out after this
    // assignment.
    scan->Data() = values.toVector();
    scan->UpdateYRange();
    if (mode == ResultMode::NewWindow) {
        result.container = std::make_unique<TMeasContainer>(
            source.GetDescription(), source.GetTypeCode(), source.GetTypeName());
        result.container->SetComment(source.GetComment());
        // The container takes the scan over, so in this mode result.scan stays nullptr.
        result.container->AddScan(std::move(scan));
        result.container->Saved = false;
    } else {
        result.scan = std::move(scan);
    }
    return result;
}

} // namespace vexa
