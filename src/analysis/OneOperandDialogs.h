#pragma once
// The one-operand transform dialogs: each transforms every scan of the
// source container by itself (scale, base line, crop, reverse, smooth,
// differentiate, integrate) through the workflows of ScanTransforms.h.
// OK and Apply both run the transform; OK then closes in every case.

#include "analysis/TDataTransformDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TFloSpEdit;

// "Scale Data": every point times the typed factor.
class TDataScaleDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataScaleDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    // False when the factor was refused (0 gives no scaling).
    bool OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* LabelMeas = nullptr;
    TFloSpEdit* EditFactor = nullptr;
};

// "Subtract Base Line": every point minus the typed value.
class TDataSubBaseLineDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataSubBaseLineDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    // False when the value was refused (0 changes nothing).
    bool OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* LabelFromMeas = nullptr;
    TFloSpEdit* EditYValue = nullptr;
};

// "Crop Data Range": the edits start at the window's visible x range, in a
// lifetime window in the time unit that suits it (the limits go back to ns).
class TDataCropRangeDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataCropRangeDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* LabelFromMeas = nullptr;
    TFloSpEdit* EditStart = nullptr;
    TFloSpEdit* EditStop = nullptr;
    QLabel* LabelUnits = nullptr;
    bool lifetimeWindow_ = false;
    // ns per unit of the edits in a lifetime window.
    double unitFactor_ = 1;
};

// "Reverse Data": the point order reversed on the same x range.
class TFormDataReverse : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TFormDataReverse(TPlot2DDlg& window, QWidget* parent = nullptr);
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* LabelMeas = nullptr;
};

// "Smooth Data (Binomial)": "3", "5", "7", "9" points, one to four passes
// of the three-point filter.
class TDataSmoothDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataSmoothDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    // False when the dialog refused what was entered.
    virtual bool OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The source label's text for the container's description.
    virtual QString sourceLabel(const QString& name) const;

    QLabel* LabelMeas = nullptr;
    QLabel* LabelNumPoints = nullptr;
    QComboBox* ComboBoxPoints = nullptr;
};

// "Differentiate Data": optional smoothing first, then the chosen order of
// forward differences; an order typed that is none of the list's is
// refused naming "Order".
class TDataDifferentiateDlg : public TDataSmoothDlg {
    Q_OBJECT
public:
    explicit TDataDifferentiateDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick() override;
    void CheckBoxSmoothFirstClick();

protected:
    void showEvent(QShowEvent* event) override;
    QString sourceLabel(const QString& name) const override;

private:
    QCheckBox* CheckBoxSmoothFirst = nullptr;
    QComboBox* ComboBoxOrder = nullptr;
};

// "Integrate Data": each point becomes the sum of the points before it.
class TDataIntegrateDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataIntegrateDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* LabelMeas = nullptr;
};
