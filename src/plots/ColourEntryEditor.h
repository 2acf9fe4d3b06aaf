#pragma once
// The colour-entry controls shared by the plot options and print forms:
// the entry list, colour preview and "Change..." button, the line-style
// list and the line-width field. They edit an 18-entry array that the form
// owns (Background, Grid, Axes & Labels, Plot 1..15).

#include "plots/TPlot2dOptions.h"

#include <QObject>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TFloSpEdit;

namespace vexa {

class ColourEntryEditor : public QObject {
    Q_OBJECT
public:
    using Entries = std::array<TColourEntry, kColourEntries>;

    // Builds the controls into group (laid out in a grid) with the given
    // caption of the colour button ("Change..."). entries must outlive the
    // editor.
    ColourEntryEditor(QGroupBox* group, Entries* entries, const QString& colourButtonCaption,
                      const QString& colourButtonName);

    // Record to controls: fills the line-style list, selects "Background"
    // when nothing is selected, shows the selected entry.
    void entriesToControls();
    // Stores the width field (truncated) into the selected entry.
    void storeWidth();
    // Line style and width (with their labels) enabled unless "Background"
    // is selected.
    void EnableLineControls();
    // A style other than "Line, Solid" forces width 1 and disables the field.
    void CheckLineWidth();
    int selected() const { return selected_; }

    QComboBox* entryList = nullptr;    // ComboBoxColorObjects
    QLabel* colourPreview = nullptr;   // PanelColorPreview
    QPushButton* colourButton = nullptr;
    QComboBox* lineStyleList = nullptr;  // ComboBoxLineStyle
    TFloSpEdit* lineWidth = nullptr;     // FloSpEditLineWidth, whole numbers 1..100
    QLabel* lineStyleLabel = nullptr;
    QLabel* lineWidthLabel = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showEntry();
    void setPreview(uint32_t colour);
    void entryChanged(int index);
    void changeColour();
    void lineStyleChanged(int index);
    void lineWidthChanged();

    Entries* entries_;
    int selected_ = -1;
    bool updating_ = false;  // controls being filled from the record
};

} // namespace vexa
