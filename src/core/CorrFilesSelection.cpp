/*
 * Keeps a form's rows beside the global correction set. Showing the form copies the stored paths
 * into the rows, picking a file changes only its row, and OK hands the rows to the set, so closing
 * without OK leaves the set's paths alone. The set is loaded when the form is created and written
 * to the registry when it is destroyed. Range labels come from loading each file into a scratch
 * curve.
 */
#include "core/CorrFilesSelection.h"

#include "platform/UiService.h"

#include "core/FilePath.h"

#include <QFileInfo>

#include <optional>

namespace {

constexpr int kRows = TCorrFiles::Count;

// A correction file's range text, or nothing when the path is not one
// (a damaged file included).
std::optional<std::string> rangeOf(const std::string& path)
{
    TCorrFile scratch;
    try {
        if (!scratch.LoadFromFile(path))
            return std::nullopt;
    } catch (const EInOutError&) {
        return std::nullopt;
    }
    return "Range " + scratch.FormatXRangeNm() + scratch.FormatStepNm();
}

bool isEmission2(int row)
{
    return row == TCorrFiles::Em2A || row == TCorrFiles::Em2B;
}

} // namespace

void CorrFilesSelection::FormCreate()
{
    // A fresh set: nothing of an earlier set (a path kept after a refused
    // load) outlives the form that made it.
    CorrFiles() = TCorrFiles();
    CorrFiles().LoadFromRegistry();
}

void CorrFilesSelection::FormDestroy()
{
    CorrFiles().SaveToRegistry();
}

void CorrFilesSelection::FormShow(const CorrFilesInstrument& instrument)
{
    Emission2Shown = instrument.secondEmissionArm;
    Rows[TCorrFiles::RefDetector].caption = "Reference Detector File";
    Rows[TCorrFiles::Excitation].caption = "Ex Correction File";
    for (int row = 0; row < kRows; ++row) {
        // A skipped row keeps whatever it held before; OkBtnClick skips it by the same test, so
        // that stale content does not reach the set.
        if (isEmission2(row) && !Emission2Shown)
            continue;
        CorrFileRow& r = Rows[static_cast<size_t>(row)];
        r.path = CorrFiles().File(row).GetFileName();
        UpdateRangeLabel(row);
        // Detector names count from 0 at row Em1A, so the first emission 2 row, two further on,
        // takes name 2.
        if (row >= TCorrFiles::Em1A)
            r.caption = "'" + instrument.detectorNames[static_cast<size_t>(row - TCorrFiles::Em1A)] +
                        "' Detector Correction File";
    }
    HelpFile = instrument.programFolder + "/Help/DATA ACQUISITION SPECTRAL.HLP";
}

void CorrFilesSelection::UpdateRangeLabel(int row)
{
    CorrFileRow& r = Rows.at(static_cast<size_t>(row));
    const std::optional<std::string> range = rangeOf(r.path);
    // A path that does not load as a correction file stays in the row, so OK still passes it on.
    r.enabled = range.has_value();
    r.rangeLabel = range.value_or("");
}

void CorrFilesSelection::ModifyClick(int row)
{
    vexa::FileDialogCall call;
    call.caption = "Open";
    call.folder = vexa::pathToQString(OpenFolder);
    call.filter = "All Files (*);;QAZ Measurements (*.fl *.fs);;QAZ Lifetime Measurements (*.fl);;"
                  "QAZ Spectral Measurements (*.fs)";
    const std::optional<QString> picked = vexa::ui().openFileName(call);
    // A cancelled dialog leaves both the row and OpenFolder as they were.
    if (!picked || picked->isEmpty())
        return;
    const std::string path = vexa::pathFromQString(*picked);
    // Stored before the file is checked, so the next dialog starts in this folder even when the
    // file is refused.
    OpenFolder = vexa::pathFromQString(QFileInfo(*picked).absolutePath());
    const std::optional<std::string> range = rangeOf(path);
    if (!range) {
        vexa::messageBox("File " + vexa::pathToQString(path) + " is not a correction scan.",
                         QStringLiteral("Load Correction"));
        return;
    }
    CorrFileRow& r = Rows.at(static_cast<size_t>(row));
    r.path = path;
    r.enabled = true;
    r.rangeLabel = *range;
}

void CorrFilesSelection::OkBtnClick()
{
    for (int row = 0; row < kRows; ++row)
        if (!isEmission2(row) || Emission2Shown)
            CorrFiles().ChoosePath(row, Rows[static_cast<size_t>(row)].path);
}
