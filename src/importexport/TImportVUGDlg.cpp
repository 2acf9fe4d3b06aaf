/*
 * Runs the chosen Vug import, opens a plot window for each container it returned and passes the
 * importer's result code back.
 */
#include "importexport/TImportVUGDlg.h"

#include "core/TMeasContainer.h"

TImportVUGDlg::TImportVUGDlg(vexa::VugOpenAs openAs, const vexa::VugImportOptions& options,
                             vexa::ImportCounter& counter)
    : openAs_(openAs), options_(options), counter_(counter)
{
}

int TImportVUGDlg::Import(const std::vector<std::string>& files)
{
    vexa::VugImportResult result = vexa::RunVugImport(openAs_, files, options_, counter_);
    // Taken by reference so that release() empties the owner held in result.
    for (std::unique_ptr<TMeasContainer>& container : result.containers) {
        container->CreatePlotWindow();
        // The window owns the container now.
        container.release();
    }
    return result.code;
}
