#include "importexport/TExportVugDlg.h"

#include "core/FilePath.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TVugFile.h"
#include "importexport/VugExport.h"
#include "importexport/VugFileIO.h"
#include "platform/UiService.h"

#include <QLabel>

namespace {

QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TExportVugDlg::TExportVugDlg(TPlot2DDlg& window, QWidget* parent) : TExtractDlg(window, parent)
{
    setObjectName(QStringLiteral("TExportVugDlg"));
    setTexts("Export Vug File", "Extract:", "");
}

void TExportVugDlg::showEvent(QShowEvent* event)
{
    TExtractDlg::showEvent(event);
    // The export is of the window the menu belongs to, not of the first
    // window listed.
    if (SourceContainer && SourceContainer->ScanCount() > 0) {
        PanelContainer->setText(QStringLiteral(" Contents of '") + latin1(SourceContainer->GetDescription()) +
                                QStringLiteral("'"));
        ListContainer(*SourceContainer);
    }
    enableRun(true);
}

void TExportVugDlg::SpeedButtonBackUpClick()
{
    TExtractDlg::SpeedButtonBackUpClick();
    // A window of one decay is listed by its decay: OK exports it; a
    // container row is refused with its reason.
    enableRun(true);
}

bool TExportVugDlg::OKBtnClick(bool /*fromOk*/)
{
    const std::vector<TMeasurement*> selected = SelectedItems();
    if (selected.empty())
        return false;
    if (!dynamic_cast<TScan*>(selected.front())) {
        vexa::messageBox(QStringLiteral("Cannot export a measurement container"),
                         QStringLiteral("Vug Export Error"), vexa::MsgIcon::Warning);
        return true;
    }
    for (TMeasurement* m : selected) {
        if (!vexa::IsVugExportableScan(*m)) {
            vexa::messageBox(QStringLiteral("Only Time Scans can be exported: ") + latin1(m->GetDescription())
                                 + QStringLiteral(" ignored"),
                             QStringLiteral("Vug Export Error"), vexa::MsgIcon::Warning);
            continue;
        }
        // A scan the format cannot hold is refused before the operator
        // chooses a file for it.
        TVugFile vug;
        if (!vexa::MakeVugRecord(*m, vug))
            continue;
        vexa::FileDialogCall call;
        call.caption = QStringLiteral("Save As");
        call.fileName = latin1(vexa::MakeExportFileName(m->GetDescription()));
        // Matches ".gdf" in any case: the file systems here tell case apart.
        call.filter = QStringLiteral("Vug Files (*.gdf *.GDF);;All Files (*)");
        if (const auto path = vexa::ui().saveFileName(call))
            vexa::SaveVugFile(vug, vexa::pathFromQString(*path));
    }
    return true;
}
