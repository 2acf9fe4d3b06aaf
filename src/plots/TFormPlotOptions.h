#pragma once
// The 2-D plot options form. Two uses:
// - a plot window's copy ("Current 2D Plot Options"): OK and Apply hand the
//   edited record to the window through the apply callback; "Save as
//   &Default" also writes it to the registry after a question;
// - the stored defaults ("Default 2D Plot Options", CreateDefaults): OK
//   writes the registry, Cancel changes nothing.
// The form edits its own copy of the record; Cancel never undoes what
// Apply already gave the window.

#include "plots/TPlot2dOptions.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vexa {
class ColourEntryEditor;
}

class TFormPlotOptions : public QDialog {
    Q_OBJECT
public:
    using ApplyFn = std::function<void(const TPlot2dOptions&)>;

    // Form for a window's copy. plotKind > 0 shows only "General" and that
    // kind's page; -1 shows every page. apply receives the record on OK and
    // on Apply.
    TFormPlotOptions(QWidget* window, int plotKind, const TPlot2dOptions& options, ApplyFn apply);
    // Form for the stored defaults, owned by the main window.
    static std::unique_ptr<TFormPlotOptions> CreateDefaults(QWidget* mainWindow);

    void GetOptions(TPlot2dOptions& out) const { out = options_; }
    void OptionsToControls();
    void ControlsToOptions();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct KindPage {
        QWidget* page = nullptr;
        int xGroupTag = 0;
        QButtonGroup* xUnits = nullptr;
        QLineEdit* xLabel = nullptr;
        QButtonGroup* yUnits = nullptr;
        QLineEdit* yLabel = nullptr;
        QCheckBox* fromZero = nullptr;
    };

    TFormPlotOptions(QWidget* owner, bool defaults);
    void build();
    void buildKindPage(int kind);
    void changeFont();
    void apply();
    void saveAsDefault();
    // Every axis label can be stored (Latin-1); else the first that cannot
    // is told by name and takes the focus.
    bool LabelsStorable();

    bool defaults_;
    int plotKind_ = -1;
    ApplyFn apply_;
    TPlot2dOptions options_;
    QTabWidget* pages_ = nullptr;
    QLabel* fontPreview_ = nullptr;
    QCheckBox* showGrid_ = nullptr;
    QCheckBox* showCursor_ = nullptr;
    vexa::ColourEntryEditor* colours_ = nullptr;
    std::array<KindPage, vexa::kPlotKinds> kinds_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* saveDefault_ = nullptr;
    QPushButton* apply_btn_ = nullptr;
};
