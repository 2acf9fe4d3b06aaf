#pragma once
// TImportVUGDlg: one "Open as" choice run on the chosen files, each new
// container then shown in its own plot window (which owns it from then on).
// The importer works without a dialog of its own: its checks and failures
// reach the operator as warning boxes (VugImport.h).

#include "importexport/VugImport.h"

#include <string>
#include <vector>

class TImportVUGDlg {
public:
    // counter: the number appended to the new containers' names (the
    // program's counter unless a caller keeps its own); it must outlive
    // the importer.
    TImportVUGDlg(vexa::VugOpenAs openAs, const vexa::VugImportOptions& options,
                  vexa::ImportCounter& counter = vexa::vugImportCounter());

    // 1 when something was imported and shown, 2 otherwise.
    int Import(const std::vector<std::string>& files);

private:
    vexa::VugOpenAs openAs_;
    vexa::VugImportOptions options_;
    vexa::ImportCounter& counter_;
};
