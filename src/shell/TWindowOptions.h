#pragma once
// "Window Options": the dialog and, at the same time, the live store of the
// eight settings that govern opening, splitting, extracting and joining of
// measurement windows. One instance lives, hidden, for the whole run; other
// parts read its settings through the accessors below. Kept in
// HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\WindowOptions".

#include <QDialog>

class QCheckBox;
class TFloSpEdit;

class TWindowOptions : public QDialog {
    Q_OBJECT
public:
    explicit TWindowOptions(QWidget* parent = nullptr);

    // Reads the stored values into the controls; a missing value leaves its
    // control as it is. Creates the key when missing.
    void LoadOptions();
    // Writes all eight values ("HistoryListCount" truncated to an integer).
    void SaveOptions();

    bool JoinOnOpen() const;
    bool DeleteOnSplit() const;
    bool DeleteOnExtract() const;
    bool DeleteOnJoin() const;
    bool ApplyFilenames() const;
    bool CorrectOnOpen() const;
    // The recent-files count, truncated to an integer (0 to 20).
    int HistoryCount() const;
    double TemperatureTolerance() const;

    // The folder help paths are built from (program folder).
    void SetProgramFolder(const QString& folder) { programFolder_ = folder; }
    QString HelpFile() const { return helpFile_; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Snapshot {
        bool boxes[6];
        QString history, tolerance;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    QCheckBox* box(int i) const { return boxes_[i]; }

    QCheckBox* boxes_[6];
    TFloSpEdit* historyCount_;
    TFloSpEdit* tempTolerance_;
    Snapshot shownWith_{};
    QString programFolder_;
    QString helpFile_;
};
