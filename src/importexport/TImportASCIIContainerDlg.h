#pragma once
// The ASCII import as the main window runs it: SetFiles, the dialog shown
// modally, then ImportFiles on OK. The new container (one scan per file)
// is shown in its own plot window, which owns it.

#include "importexport/tImportASCIIDlg.h"

class TImportASCIIContainerDlg : public tImportASCIIDlg {
    Q_OBJECT
public:
    // review: shows each new scan to the operator before it joins; nullptr
    // gives the scan's property dialog in edit mode (ScanPropertiesReview).
    // progress (may be null) hears which file is checked and imported.
    // Both must outlive the dialog.
    explicit TImportASCIIContainerDlg(QWidget* parent = nullptr, vexa::AsciiScanReview* review = nullptr,
                                      vexa::AsciiImportProgress* progress = nullptr);
    ~TImportASCIIContainerDlg() override;

    // Parses every file and builds the container: 0 when built (or when
    // no scan was accepted), else the negative parse code at which the
    // operator stopped (nothing built), kAsciiParseStopped when he
    // cancelled the parse in its progress dialog (nothing built). The operation text is cleared at
    // the end in every case.
    int ImportFiles();

private:
    std::unique_ptr<vexa::AsciiScanReview> ownReview_;
    vexa::AsciiScanReview* review_;
    vexa::AsciiImportProgress* progress_;
};
