#pragma once
// "Correction Files": the form in which the operator chooses the six
// correction curves. It is created hidden at start-up (which loads the
// program's set of correction files from the registry), shown modally by
// the main window's "&Correction Files..." and, when destroyed at the end
// of the program, stores the chosen paths. The controls show and take what
// CorrFilesSelection decides.

#include "core/CorrFilesSelection.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// What the form shows of the instrument (second emission arm, detector
// names, program folder); implemented by the program's device services.
class CorrFilesInstrumentSource {
public:
    virtual ~CorrFilesInstrumentSource() = default;
    virtual CorrFilesInstrument CorrectionFilesInstrument() const = 0;
};

class TSelectCorrFiles : public QDialog {
    Q_OBJECT
public:
    // instrument: asked at each show (nullptr: nothing of the instrument
    // shown); it outlives the form's showing. A parent
    // that is the main window lends its file-open dialog's folder to the
    // Modify buttons. A damaged correction file is reported; the others
    // are loaded all the same.
    TSelectCorrFiles(QWidget* parent, const CorrFilesInstrumentSource* instrument);
    ~TSelectCorrFiles() override;

    // The application's help file while the form is shown.
    QString HelpFile() const { return QString::fromLatin1(logic_.HelpFile); }

    // OK: the edits go to the program's set, then the form closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Row {
        QGroupBox* group;
        QLineEdit* edit;
        QLabel* range;
        QPushButton* modify;
    };
    void ModifyClick(int row);
    // The controls of a row from the logic's row.
    void showRow(int row);
    bool rowShown(int row) const;

    CorrFilesSelection logic_;
    const CorrFilesInstrumentSource* instrument_;
    QTabWidget* pages_;
    std::array<Row, TCorrFiles::Count> rows_{};
};
