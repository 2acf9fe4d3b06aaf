/*
 * Loads correction curves from files, looks up normalised factors on them and divides values by
 * those factors. The set of curves takes its paths from the registry, or default names in the
 * program folder, and writes them back on saving. LoadedValueAt and FillNormalised read the file
 * afresh on each call and free the values afterwards, leaving the path and the axis.
 * LoadFromRegistry belongs before SaveToRegistry, because it records which stored paths saving
 * must leave alone.
 */
#include "core/TCorrFiles.h"

#include "core/FilePath.h"

#include "platform/DynamicLibrary.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "platform/Registry.h"
#include "core/TMeasContainer.h"
#include "platform/UiService.h"

#include <cmath>
#include <optional>

namespace {

constexpr int32_t kSpectralContainerCode = 1000;
constexpr int32_t kSpectralScanCode = 100;
constexpr const char* kHardwareRootKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";

void warnOutOfRange(const std::string& text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: out of range"),
                     vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
}

// The folder registered at start-up, else the executable's.
std::string programFolder()
{
    const std::optional<vexa::RegValue> root =
        vexa::Registry::instance().readValue(vexa::Hive::LocalMachine, kHardwareRootKey, "RootDir");
    if (root && root->type == vexa::RegType::String && !root->data.empty())
        return root->data;
    return vexa::executableFolder();
}

struct StoredFile {
    const char* value;
    const char* defaultName;
};

// Row i belongs to File(i), so the rows must stay in the order of the slot numbers.
constexpr std::array<StoredFile, TCorrFiles::Count> kStoredFiles{{
    {"RefDetFile", "FS-REFDET.COR"},
    {"ExFile", "FS-EX.COR"},
    {"Em1AFile", "FS-EM1AL.COR"},
    {"Em1BFile", "FS-EM1BL.COR"},
    {"Em2AFile", "FS-EM2AL.COR"},
    {"Em2BFile", "FS-EM2BL.COR"},
}};

} // namespace

TCorrFile::TCorrFile() : TSpectralScan("", kSpectralScanCode, "") {}

bool TCorrFile::LoadFromFile(const std::string& path)
{
    // Each refusal in this method comes before Assign, so a file that is turned down leaves the
    // present curve and its path as they were.
    if (PeekFile(path) != kSpectralContainerCode)
        return false;
    TMeasContainer container("", kSpectralContainerCode, "");
    container.LoadFromFile(path);
    // A record the reader could not take ends the load early (told, and
    // the container forgets its file): what it kept is not the file's curve.
    if (container.ScanCount() != 1 || !container.HasFile)
        return false;
    const auto* scan = dynamic_cast<const TSpectralScan*>(&container.GetScan(0));
    if (!scan || scan->GetTypeCode() != kSpectralScanCode)
        return false;
    // No wavelength can be looked up or range-checked on such a curve.
    if (!std::isfinite(scan->GetXMin()) || !std::isfinite(scan->GetXMax()) || !std::isfinite(scan->GetStep()))
        throw EInOutError("Damaged correction file " + vexa::textOfPath(path) + ": its start, stop or step is not a number");
    Assign(*scan);
    // The container is a local that ends with this call, so the curve must not keep a pointer to
    // it.
    SetContainer(nullptr);
    FFileName = path;
    return true;
}

bool TCorrFile::Reload()
{
    return LoadFromFile(FFileName);
}

void TCorrFile::FreeData()
{
    // Only the values go. The limits and the step stay, so CheckRange still works on a freed
    // curve.
    FData = vexa::FloatArray();
}

std::string TCorrFile::FormatXRangeNm() const
{
    return vexa::Format("%.2fnm to %.2fnm", static_cast<double>(FXMin), static_cast<double>(FXMax));
}

std::string TCorrFile::FormatStepNm() const
{
    return vexa::Format(", step %.2fnm", static_cast<double>(FStep));
}

int TCorrFile::CheckRange(const std::string& label, float wavelengthNm) const
{
    if (FXMin <= wavelengthNm && wavelengthNm <= FXMax)
        return 0;
    warnOutOfRange(label + " wavelength (" + vexa::Format("%.2fnm", static_cast<double>(wavelengthNm)) +
                   ") is outside correction file range (" + FormatXRangeNm() + ")");
    return 1;
}

float TCorrFile::InterpolateAt(float wavelengthNm) const
{
    const int32_t n = static_cast<int32_t>(pointsInData());
    // Also keeps n - 1 below from becoming -1 and the step from dividing by 0.
    if (n == 0 || FStep == 0)
        return 0;
    const int32_t i = std::min(IndexOfX(wavelengthNm), n - 1);
    const float d = wavelengthNm - (FXMin + static_cast<float>(i) * FStep);
    const size_t at = static_cast<size_t>(i);
    // For a curve from 200 nm in steps of 5 with values 10 and 20, 202 nm gives d 2 and 10 + 2 x
    // 10 / 5 = 14. On a point, or at the last one, the stored value is taken as it is.
    if (d > 0 && i + 1 < n)
        return FData[at] + d * (FData[at + 1] - FData[at]) / FStep;
    return FData[at];
}

float TCorrFile::NormalisedValueAt(float wavelengthNm) const
{
    // A curve whose peak is 0 has no normalised values.
    if (FYMax == 0)
        return 0;
    return InterpolateAt(wavelengthNm) / FYMax;
}

bool TCorrFile::ReloadFresh()
{
    // Values of an earlier load must never stand in for a file that cannot
    // be read now.
    FreeData();
    try {
        if (Reload())
            return true;
    } catch (const EInOutError&) {
        FreeData();
        throw;
    }
    FreeData();
    return false;
}

float TCorrFile::LoadedValueAt(float wavelengthNm)
{
    // A refused file gives 0, which DivideByCorrection takes as no usable factor.
    const float value = ReloadFresh() ? NormalisedValueAt(wavelengthNm) : 0.0f;
    FreeData();
    return value;
}

void TCorrFile::FillNormalised(const TScan& scan, vexa::FloatArray& values)
{
    // One load serves all points. When the file is refused, values keeps what the caller put in.
    if (ReloadFresh()) {
        const size_t n = std::min(values.size(), static_cast<size_t>(std::max(scan.GetPointCount(), 0)));
        for (size_t i = 0; i < n; ++i)
            values[i] = NormalisedValueAt(scan.GetXMin() + static_cast<float>(i) * scan.GetStep());
    }
    FreeData();
}

void ZeroCorrectionNotice::Add(float wavelengthNm)
{
    // Only the first wavelength is kept, so a whole scan of zero factors leads to one message.
    if (!any_)
        firstNm_ = wavelengthNm;
    any_ = true;
}

void ZeroCorrectionNotice::Show()
{
    if (!any_)
        return;
    any_ = false;
    warnOutOfRange(vexa::Format("Correction data at %.2fnm is zero", static_cast<double>(firstNm_)));
}

bool DivideByCorrection(float& value, float factor, float wavelengthNm, ZeroCorrectionNotice& notice)
{
    // A factor that is 0, negative or not a number leaves the value undivided and is noted
    // instead. A value of 50 with factor 0.5 becomes 100.
    if (factor > 0) {
        value = value / factor;
        return true;
    }
    notice.Add(wavelengthNm);
    return false;
}

void DivideByCorrection(float& value, float factor, float wavelengthNm)
{
    ZeroCorrectionNotice notice;
    DivideByCorrection(value, factor, wavelengthNm, notice);
    notice.Show();
}

TCorrFiles::TCorrFiles()
{
    for (auto& file : Files)
        file = std::make_unique<TCorrFile>();
}

TCorrFile* TCorrFiles::ForKind(int kind, int detectorIndex) const
{
    if (kind == 0)
        return &File(Excitation);
    // Relies on each arm's B slot directly following its A slot. Detector index 2 has no curve and
    // gets nullptr.
    if ((kind == 1 || kind == 2) && (detectorIndex == 0 || detectorIndex == 1))
        return &File((kind == 1 ? Em1A : Em2A) + detectorIndex);
    return nullptr;
}

void TCorrFiles::LoadFromRegistry()
{
    vexa::Registry& reg = vexa::Registry::instance();
    if (!reg.keyExists(vexa::Hive::CurrentUser, vexa::CorrFilesKey))
        reg.createKey(vexa::Hive::CurrentUser, vexa::CorrFilesKey);
    // The first error is held back until the loop ends, so one damaged file does not keep the
    // other curves from loading.
    std::optional<EInOutError> firstError;
    for (int i = 0; i < Count; ++i) {
        const StoredFile& stored = kStoredFiles[static_cast<size_t>(i)];
        const std::optional<vexa::RegValue> value =
            reg.readValue(vexa::Hive::CurrentUser, vexa::CorrFilesKey, stored.value);
        // A stored value is used even when it is empty; the default name applies only when there
        // is no value.
        const std::string path = value ? value->data : programFolder() + "/" + stored.defaultName;
        bool accepted = false;
        try {
            accepted = File(i).LoadFromFile(path);
        } catch (const EInOutError& e) {
            if (!firstError)
                firstError = e;
        }
        keepRegistryValue_[static_cast<size_t>(i)] = !accepted;
    }
    if (firstError)
        throw *firstError;
}

void TCorrFiles::SaveToRegistry() const
{
    vexa::Registry& reg = vexa::Registry::instance();
    for (int i = 0; i < Count; ++i) {
        // A path refused at load stays in the registry unless a file was loaded into the slot
        // since.
        if (keepRegistryValue_[static_cast<size_t>(i)] && File(i).GetFileName().empty())
            continue;
        reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey,
                        kStoredFiles[static_cast<size_t>(i)].value, File(i).GetFileName());
    }
}

bool TCorrFiles::ChoosePath(int index, const std::string& path)
{
    TCorrFile& file = File(index);
    if (path.empty()) {
        // Clearing a slot that has no name changes nothing, so a stored path refused at load
        // survives the next save. Clearing a named one lets the empty name be written.
        if (!file.GetFileName().empty()) {
            file.ClearFileName();
            keepRegistryValue_[static_cast<size_t>(index)] = false;
        }
        return true;
    }
    try {
        return file.LoadFromFile(path);
    } catch (const EInOutError&) {
        return false;
    }
}

TCorrFiles& CorrFiles()
{
    static TCorrFiles files;
    return files;
}
