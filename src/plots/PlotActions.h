#pragma once
// The dialogs of other folders that a plot window opens, as typed tables.
//
// Each providing folder implements one factory over its own enum: the
// analysis folder the processing and fit dialogs (AnalysisDialogFactory),
// the properties folder the property dialogs (PropertyDialogFactory), the
// import/export folder the export dialogs (ExportDialogFactory). The peak
// search, which opens no dialog, is a PeakSearch of the analysis folder.
// The program object owns the parts and installs them here; a window asks
// the installed part for the dialog of its command, shows it modally for
// its container and frees it. The dialog classes' names stand in the
// comments of the enum values.
//
// A command whose part is not installed, or whose part makes no dialog for
// it yet (nullptr), does nothing: its result is 0. Otherwise the result is
// the modal result (1 OK, 2 Cancel).
//
// GUI thread only.

#include <memory>

class QDialog;
class QWidget;
class TPlot2DDlg;
class TMeasContainer;

namespace vexa {

// The processing, fit and level-2 dialogs a plot window opens (the dialog's
// class in the comment).
enum class AnalysisDialog {
    TailFit,            // TDataFitTailDlg
    AnisotropyTailFit,  // TDataFitAnisoDlg
    ReconvolutionFit,   // TDataFitReconvolDlg
    Autocorrelation,    // TDataAutoCorDlg
    MicellarFit,        // TDataFitMicellarDlg
    Add,                // TDataAddDlg
    Subtract,           // TDataSubtractDlg
    Multiply,           // TDataMultiplyDlg
    Divide,             // TDataDivideDlg
    Append,             // TDataAppendDlg
    Scale,              // TDataScaleDlg
    Normalise,          // TDataNormaliseDlg
    SubtractBaseline,   // TDataSubBaseLineDlg
    CropRange,          // TDataCropRangeDlg
    Smooth,             // TDataSmoothDlg
    Integrate,          // TDataIntegrateDlg
    Differentiate,      // TDataDifferentiateDlg
    Reverse,            // TFormDataReverse
    InsertScans,        // TDataScanInsertDlg
    DeleteScans,        // TDataScanDeleteDlg
    Extract,            // TExtractDlg
    Slicing,            // TDataSlicingDlg
    LifetimeAnisotropy, // TDataLTAnisotropyDlg
    ExAnisotropy,       // TDataExAnisotropyDlg
    EmAnisotropy,       // TDataEmAnisotropyDlg
    PeakSearchSetUp,    // TPeakSearchParamsDlg
    Correction,         // TDataDoCorrectionDlg
    AddCorrection,      // TDataCorrectionDlg, adding a correction scan
    UpdateCorrection,   // TDataCorrectionDlg, updating the correction scan
};

// The property dialogs of a window's container.
enum class PropertyDialog {
    TimeContainer,     // TPropTimeContDlg
    TimeSingleScan,    // TPropTimeContDlg, straight on to its one scan's properties
    SpectralContainer, // TPropSpecContDlg
    SpectralSingleScan, // TPropSpecContDlg, straight on to its one scan's properties
    TimeMap,           // TPropTimeMapContDlg
    SpectralMap,       // TPropSpecMapContDlg
};

// The export dialogs of a window's container.
enum class ExportDialog {
    AsciiOptions, // TExportOptionDlg
    Vug,          // TExportVugDlg
};

// Makes the dialogs of one folder. Each returns the dialog for the window's
// container, not yet shown (the window must outlive it), or nullptr when the
// folder has no such dialog yet.
class AnalysisDialogFactory {
public:
    virtual ~AnalysisDialogFactory() = default;
    virtual std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                          QWidget* parent) = 0;
};

class PropertyDialogFactory {
public:
    virtual ~PropertyDialogFactory() = default;
    virtual std::unique_ptr<QDialog> CreatePropertyDialog(PropertyDialog dialog, TPlot2DDlg& window,
                                                          QWidget* parent) = 0;
};

class ExportDialogFactory {
public:
    virtual ~ExportDialogFactory() = default;
    virtual std::unique_ptr<QDialog> CreateExportDialog(ExportDialog dialog, TPlot2DDlg& window,
                                                        QWidget* parent) = 0;
};

// The spectral window's peak search (TPeakContaints.FindPeaks): finds the
// peaks of the window's scans with the stored search settings and leaves
// them in the scans' peak marks.
class PeakSearch {
public:
    virtual ~PeakSearch() = default;
    virtual void FindPeaks(TPlot2DDlg& window) = 0;
};

// Install the parts (nullptr uninstalls); the caller keeps a part alive
// while it is installed.
void installAnalysisDialogFactory(AnalysisDialogFactory* factory);
void installPropertyDialogFactory(PropertyDialogFactory* factory);
void installExportDialogFactory(ExportDialogFactory* factory);
void installPeakSearch(PeakSearch* search);
AnalysisDialogFactory* analysisDialogFactory();

// Make the dialog for the window, show it modally and free it; the modal
// result (1 OK, 2 Cancel), 0 when no dialog was made.
int showAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window);
int showPropertyDialog(PropertyDialog dialog, TPlot2DDlg& window);
int showExportDialog(ExportDialog dialog, TPlot2DDlg& window);
// The installed peak search on the window; nothing without one.
void findPeaks(TPlot2DDlg& window);

// Whether a container is a map container (codes 1300, 1400, 1501, 1502).
bool isMapContainer(const TMeasContainer& container);

} // namespace vexa
