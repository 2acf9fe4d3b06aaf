#include "importexport/TImportASCIIContainerDlg.h"

#include "core/TMeasContainer.h"
#include "importexport/ScanPropertiesReview.h"

TImportASCIIContainerDlg::TImportASCIIContainerDlg(QWidget* parent, vexa::AsciiScanReview* review)
    : tImportASCIIDlg(parent), review_(review)
{
    setObjectName(QStringLiteral("TImportASCIIContainerDlg"));
    if (!review_) {
        ownReview_ = std::make_unique<vexa::ScanPropertiesReview>(this);
        review_ = ownReview_.get();
    }
}

TImportASCIIContainerDlg::~TImportASCIIContainerDlg() = default;

int TImportASCIIContainerDlg::ImportFiles()
{
    const vexa::AsciiParseResult parsed = vexa::ParseAsciiFiles(Files(), ParseOptions());
    if (parsed.code != 0)
        return parsed.code;
    std::unique_ptr<TMeasContainer> container =
        vexa::BuildAsciiContainer(parsed.files, ContainerType(), review_);
    if (container) {
        container->CreatePlotWindow();
        // The window owns the container now.
        container.release();
    }
    return 0;
}
