#pragma once
// TL2AdvOptionsDlg ("Advanced Options"): the level-2 fit's less common
// settings. The response background the fit carries (only editable when a
// response is used), the weighting of the decay's channels, and whether a
// fit with a response also delivers its delta impulse response. The dialog
// only holds the values; the fit dialog puts them in and takes them back
// on OK.

#include "analysis/Level2MLModel.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TFloSpEdit;

class TL2AdvOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TL2AdvOptionsDlg(QWidget* parent = nullptr);

    // The values the dialog opens with; the background edit is enabled only
    // with a response.
    void SetOptions(bool responsePresent, double background, vexa::L2Weighting weighting, bool addModel);
    double Background();
    vexa::L2Weighting Weighting() const;
    bool AddModel() const;

private:
    TFloSpEdit* fsBkGnd = nullptr;
    QGroupBox* rgWeighting = nullptr;
    QRadioButton* weightingItems_[3] = {};
    QCheckBox* cbAddModel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
