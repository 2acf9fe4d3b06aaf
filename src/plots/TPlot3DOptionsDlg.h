#pragma once
// "3D Plot Options": the form on a window's (or the defaults') 3-D options
// record. OK and Apply store the controls and re-render the window's 3-D
// view; "Make Default" stores them and saves the record after asking. On
// the defaults (no window) OK and Apply are disabled and "Make Default"
// closes the form.

#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class TPlot2DDlg;
class TPlot3DOptions;

class TPlot3DOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // window: the plot window whose options these are, or nullptr for the
    // defaults object.
    TPlot3DOptionsDlg(QWidget* owner, TPlot3DOptions& options, TPlot2DDlg* window);

    void OKBtnClick();
    void ButtonApplyClick();
    void ButtonMakeDefaultClick();
    void ButtonColourChangeClick();
    void ButtonFontChangeClick();

private:
    void ControlsFromRecord();
    // Controls into the record; true when the font changed.
    bool Store();
    void Apply();
    void PerspectiveClicked();
    void ShowColour();
    void UpdatePrintLabels();

    TPlot3DOptions& options_;
    TPlot2DDlg* window_;
    std::array<uint32_t, 8> colours_{};
    QString fontName_;
    uint8_t fontStyle_ = 0;
    QTabWidget* tabs_;
    QButtonGroup* viewFrom_;
    QButtonGroup* viewHeight_;
    QButtonGroup* dataStyle_;
    QButtonGroup* lifetime_;
    QButtonGroup* yAxis_;
    QCheckBox *perspective_, *keepAspect_, *drawContours_, *filledAxes_, *zLabels_;
    QComboBox* colourObjects_;
    QLabel* colourPanel_;
    QLabel* fontPanel_;
    QSlider* printQuality_;
    QLabel* printerLabel_;
    QLabel* printResLabel_;
};
