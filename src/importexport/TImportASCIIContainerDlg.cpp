#include "importexport/TImportASCIIContainerDlg.h"

#include "core/TMeasContainer.h"
#include "importexport/ScanPropertiesReview.h"

TImportASCIIContainerDlg::TImportASCIIContainerDlg(QWidget* parent, vexa::AsciiScanReview* review,
                                                   vexa::AsciiImportProgress* progress)
    : tImportASCIIDlg(parent), review_(review), progress_(progress)
{
    setObjectName(QStringLiteral("TImportASCIIContainerDlg"));
    parseProgress().setOuter(progress_);
    if (!review_) {
        ownReview_ = std::make_unique<vexa::ScanPropertiesReview>(this);
        review_ = ownReview_.get();
    }
}

TImportASCIIContainerDlg::~TImportASCIIContainerDlg() = default;

namespace {

// Clears the operation text however the import ends.
class OperationTextClear {
public:
    explicit OperationTextClear(vexa::AsciiImportProgress* progress) : progress_(progress) {}
    ~OperationTextClear()
    {
        if (progress_)
            progress_->operation("");
    }
    OperationTextClear(const OperationTextClear&) = delete;
    OperationTextClear& operator=(const OperationTextClear&) = delete;

private:
    vexa::AsciiImportProgress* progress_;
};

} // namespace

int TImportASCIIContainerDlg::ImportFiles()
{
    OperationTextClear clear(progress_);
    const vexa::AsciiParseResult parsed = vexa::ParseAsciiFiles(Files(), ParseOptions(), &parseProgress());
    // The progress dialog must not stand over the scans' property dialogs.
    parseProgress().finish();
    if (parsed.code != 0)
        return parsed.code;
    std::unique_ptr<TMeasContainer> container =
        vexa::BuildAsciiContainer(parsed.files, ContainerType(), review_, progress_);
    // A review that did not show the container leaves that to the import.
    if (container) {
        container->CreatePlotWindow();
        // The window owns the container now.
        container.release();
    }
    return 0;
}
