#pragma once
// The "Print" form shown before a plot is printed: names the printer, sets
// the printed extras and the printer colour entries. "Print" (accept)
// writes every setting to the registry; "Cancel" writes nothing, but the
// colour edits already made stay in the form's settings (GetSettings).

#include "plots/TPrintOptions.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;

namespace vexa {
class ColourEntryEditor;
}

class TFormPrint : public QDialog {
    Q_OBJECT
public:
    // printer must outlive the form.
    TFormPrint(QWidget* window, QPrinter* printer);

    void GetSettings(TPrintOptions& out) const { out = settings_; }
    void SettingsToControls();
    void ControlsToSettings();
    void EnableLineControls();

    void done(int result) override;

private:
    void useScreenOptionsClicked();
    void setupPrinter();
    void showPrinterName();

    QPrinter* printer_;
    TPrintOptions settings_;
    QLabel* printerName_ = nullptr;
    QCheckBox* printLogo_ = nullptr;
    QCheckBox* printFilename_ = nullptr;
    QCheckBox* printProperties_ = nullptr;
    QCheckBox* printGrid_ = nullptr;
    QCheckBox* printTitle_ = nullptr;
    QCheckBox* useScreen_ = nullptr;
    QGroupBox* colourGroup_ = nullptr;
    vexa::ColourEntryEditor* colours_ = nullptr;
};

// "Metafile Properties": the size of an SVG picture of the plot and whether
// the annotation goes into it.
class TFormMetaFileProperties : public QDialog {
    Q_OBJECT
public:
    explicit TFormMetaFileProperties(QWidget* window);

    // The width and height taken (the screen's until the operator types
    // another): whole numbers of pixels from 1 to 10000; a text outside that
    // is refused naming the field, and OK does not close.
    int GetWidth() const;
    int GetHeight() const;
    bool includeAnnotation() const;
    QCheckBox* annotationCheckBox() const { return annotation_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class TFloSpEdit* width_ = nullptr;
    class TFloSpEdit* height_ = nullptr;
    QCheckBox* annotation_ = nullptr;
};
