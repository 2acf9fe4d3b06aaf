#pragma once
// The contour options form: "Current Contour Plot Options" on an open
// contour view's options, or "Default Contour Plot Options" on the global
// defaults (no view; Apply, "Save as Defaults" and "Reset to Defaults" are
// then disabled). It edits a working copy and keeps an undo copy; the list
// holds "Background", "Axis", "Grid" and one item per contour line, drawn
// in their colours, with several items selectable at once.

#include "plots/TPlotContourOptions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class TFloSpEdit;

namespace vexa {
class TPlot2DContourObject;
}

class TFormContourOptions : public QDialog {
    Q_OBJECT
public:
    // options: the view's options (with a view) or the global defaults.
    TFormContourOptions(QWidget* owner, vexa::TPlot2DContourObject* view, TPlotContourOptions& options);

    const TPlotContourOptions& working() const { return work_; }

    void lbContourClick();
    void bnChangeColourClick();
    void LineWidthChange();
    void cbContourVisibleClick();
    void bnAddClick();
    void bnRemoveClick();
    void CopyEntry();
    void PasteEntry();
    void bnFontClick();
    void bnApplyClick();
    void bnOkClick();
    void bnCancelClick();
    void bnDefaultClick();
    void bnResetClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillControls();
    void FillList();
    void UpdateCount();
    // The style an item of the list edits (nullptr for Background's width).
    TContourLineStyle* styleOf(int row);
    std::vector<int> selectedRows() const;
    void refusal(const char* text);

    vexa::TPlot2DContourObject* view_;
    TPlotContourOptions& target_;
    TPlotContourOptions work_;
    TPlotContourOptions undo_;
    int copied_ = -1;
    bool filling_ = false;
    uint32_t preview_ = 0;
    QListWidget* list_;
    QLabel* count_;
    QLabel* previewPanel_;
    TFloSpEdit* width_;
    TFloSpEdit* resolution_;
    QCheckBox* visible_;
    QCheckBox *showCursor_, *showGrid_, *normalise_, *fromZero_;
};
