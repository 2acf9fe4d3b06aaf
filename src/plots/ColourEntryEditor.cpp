/*
 * Keeps a group of colour, line-style and line-width controls in step with an array of entries
 * owned by the form. A change in a control is written at once to the entry numbered selected_;
 * picking another entry moves selected_ and refills the controls from the record. While they are
 * being filled, updating_ makes the change handlers return early, so a refill is not taken for the
 * operator's edit. Until entriesToControls has run or an entry is picked, selected_ is -1 and
 * edits are dropped.
 */
#include "plots/ColourEntryEditor.h"

#include "plots/Plot2DEngine.h"
#include "widgets/TFloSpEdit.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vexa {

// The group is the Qt parent of the editor and its controls, so deleting it deletes them too.
ColourEntryEditor::ColourEntryEditor(QGroupBox* group, Entries* entries,
                                     const QString& colourButtonCaption,
                                     const QString& colourButtonName)
    : QObject(group), entries_(entries)
{
    auto* grid = new QGridLayout(group);
    entryList = new QComboBox(group);
    entryList->setObjectName("ComboBoxColorObjects");
    for (const char* name : kColourEntryNames)
        entryList->addItem(QString::fromLatin1(name));
    // A combo box selects its first item as soon as one is added; this clears that, to match
    // selected_ at -1.
    entryList->setCurrentIndex(-1);
    colourPreview = new QLabel(group);
    colourPreview->setObjectName("PanelColorPreview");
    colourPreview->setAutoFillBackground(true);
    colourPreview->setFrameShape(QFrame::Panel);
    colourPreview->setFrameShadow(QFrame::Sunken);
    colourPreview->setMinimumSize(40, 20);
    colourPreview->installEventFilter(this);
    colourButton = new QPushButton(colourButtonCaption, group);
    colourButton->setObjectName(colourButtonName);
    lineStyleLabel = new QLabel(QStringLiteral("Line Style"), group);
    lineStyleList = new QComboBox(group);
    lineStyleList->setObjectName("ComboBoxLineStyle");
    lineWidthLabel = new QLabel(QStringLiteral("Line Width"), group);
    lineWidth = new TFloSpEdit(group);
    lineWidth->setObjectName("FloSpEditLineWidth");
    lineWidth->SetMinValue(1);
    lineWidth->SetMaxValue(100);
    lineWidth->SetIncrement(1);
    lineWidth->SetDecPlaces(0);
    lineWidth->SetValue(1);
    grid->addWidget(entryList, 0, 0, 1, 2);
    grid->addWidget(colourPreview, 1, 0);
    grid->addWidget(colourButton, 1, 1);
    grid->addWidget(lineStyleLabel, 2, 0);
    grid->addWidget(lineStyleList, 2, 1);
    grid->addWidget(lineWidthLabel, 3, 0);
    grid->addWidget(lineWidth, 3, 1);

    // Connected only after the list is filled, so entryChanged does not run during construction.
    connect(entryList, &QComboBox::currentIndexChanged, this, &ColourEntryEditor::entryChanged);
    connect(colourButton, &QPushButton::clicked, this, &ColourEntryEditor::changeColour);
    connect(lineStyleList, &QComboBox::currentIndexChanged, this,
            &ColourEntryEditor::lineStyleChanged);
    lineWidth->OnChange = [this](TFloSpEdit*) { lineWidthChanged(); };
}

bool ColourEntryEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the preview acts as the colour button, and does nothing special while that
    // button is disabled.
    if (watched == colourPreview && event->type() == QEvent::MouseButtonDblClick
        && colourButton->isEnabled()) {
        changeColour();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ColourEntryEditor::entriesToControls()
{
    // Clearing and refilling the style list moves its index; without the flag, lineStyleChanged
    // would overwrite the selected entry's style with 0.
    updating_ = true;
    lineStyleList->clear();
    for (const char* name : kLineStyleNames)
        lineStyleList->addItem(QString::fromLatin1(name));
    if (selected_ < 0) {
        selected_ = kEntryBackground;
        entryList->setCurrentIndex(selected_);
    }
    updating_ = false;
    showEntry();
}

void ColourEntryEditor::setPreview(uint32_t colour)
{
    QPalette pal = colourPreview->palette();
    pal.setColor(QPalette::Window, toQColor(colour));
    colourPreview->setPalette(pal);
}

void ColourEntryEditor::showEntry()
{
    if (selected_ < 0)
        return;
    const TColourEntry& e = (*entries_)[selected_];
    updating_ = true;
    setPreview(e.Colour);
    // A style number past the end of the list is shown as the first style; the entry itself keeps
    // its number.
    lineStyleList->setCurrentIndex(e.LineStyle < kLineStyleNames.size() ? e.LineStyle : 0);
    lineWidth->SetValue(e.LineWidth);
    updating_ = false;
}

void ColourEntryEditor::storeWidth()
{
    // The cast drops the fraction: 2.7 is stored as 2.
    if (selected_ >= 0)
        (*entries_)[selected_].LineWidth = static_cast<int32_t>(lineWidth->GetValue());
}

void ColourEntryEditor::EnableLineControls()
{
    const bool on = selected_ != kEntryBackground;
    lineStyleList->setEnabled(on);
    lineStyleLabel->setEnabled(on);
    lineWidth->SetEnabled(on);
    lineWidthLabel->setEnabled(on);
}

void ColourEntryEditor::CheckLineWidth()
{
    if (selected_ < 0)
        return;
    TColourEntry& e = (*entries_)[selected_];
    if (e.LineStyle != 0) {
        updating_ = true;
        lineWidth->SetValue(1);
        updating_ = false;
        lineWidth->SetEnabled(false);
        e.LineWidth = 1;
    } else {
        // Back at style 0 the field opens again, but the width stays 1, as the earlier one was
        // overwritten.
        lineWidth->SetEnabled(selected_ != kEntryBackground);
    }
}

void ColourEntryEditor::entryChanged(int index)
{
    if (updating_ || index < 0)
        return;
    // Must precede the change of selected_, or the old entry's width would land in the new one.
    storeWidth();
    selected_ = index;
    EnableLineControls();
    showEntry();
    // Comes last because EnableLineControls may have enabled the width field for an entry whose
    // style forbids it.
    CheckLineWidth();
}

void ColourEntryEditor::changeColour()
{
    if (selected_ < 0)
        return;
    // On cancel there is no value, and both preview and entry stay as they were.
    if (auto c = ui().chooseColour((*entries_)[selected_].Colour)) {
        setPreview(*c);
        (*entries_)[selected_].Colour = *c;
    }
}

void ColourEntryEditor::lineStyleChanged(int index)
{
    if (updating_ || selected_ < 0 || index < 0)
        return;
    (*entries_)[selected_].LineStyle = static_cast<uint8_t>(index);
    CheckLineWidth();
}

void ColourEntryEditor::lineWidthChanged()
{
    if (updating_ || selected_ < 0)
        return;
    (*entries_)[selected_].LineWidth = lineWidth->GetValueInt();
}

} // namespace vexa
