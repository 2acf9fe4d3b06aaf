#pragma once
// TDataTransformDlg: the base of the processing and fit dialogs. It fixes
// which container is processed (the container of the plot window the
// dialog was opened for, taken when the dialog is shown), where results go
// ("Add to existing window": appended to that container; "Create new
// window": a new container of the same family with a window of its own),
// and the three steps through which descendants deliver result scans:
// BeginResults, AddResultScan for each scan, EndResults.
//
// A map container is never extended in place: for one, the results always
// go to a new window. Every scan a container receives is owned by that
// container alone. GUI thread only; the dialog is made for one use.

#include "analysis/ProcessingResult.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QFrame;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TMeasContainer;
class TFloSpEdit;
class TMeasurement;
class TPlot2DDlg;

namespace vexa {
class MainWindowPort;
}

class TDataTransformDlg : public QDialog {
    Q_OBJECT
public:
    // window: the plot window whose container is processed; it must
    // outlive the dialog.
    explicit TDataTransformDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    ~TDataTransformDlg() override;

    // The show handler: the help file; on a real show (sender is the
    // dialog) the source container; always ResultMode from the choice.
    void FormShow(QObject* sender);
    void rgResultClick();

    virtual void BeginResults();
    // Mode 0: the scan joins the source container; mode 1: a copy of it
    // joins the result container. The receiving container is then unsaved.
    virtual void AddResultScan(std::unique_ptr<TMeasurement> scan);
    // Mode 0: the source window rebuilds its traces and comes to the front.
    // Mode 1: an empty result container is dropped; otherwise it is named
    // (appended to its description with appendName, else replaced), turned
    // into a map when its scans form one, and shown in its own window.
    virtual void EndResults(bool appendName, const std::string& name);
    // With the window option "Append filenames to scans on combining", in
    // new-window mode, for a container of more than one scan: the scan's
    // description + "(" + the container's description + ")".
    void AppendSourceName(TMeasurement& scan, const TMeasContainer& container) const;
    // The window option "Append filenames to scans on combining" with the
    // current ResultMode, as the processing workflows take them.
    vexa::NamingOptions Naming() const;
    // A workflow's outcome through the three steps: BeginResults, each scan
    // to AddResultScan in order, EndResults. Nothing when it did not run.
    void DeliverResults(vexa::ProcessingResult result);

    TMeasContainer* SourceContainer = nullptr;
    std::unique_ptr<TMeasContainer> ResultContainer;
    // 0 add to the source container, 1 a new container.
    int32_t ResultMode = 1;

    int ResultItemIndex() const;
    void SetResultItemIndex(int index);
    QString HelpFile() const { return helpFile_; }
    // The window the dialog was opened for; nullptr once it is gone.
    TPlot2DDlg* SourceWindow() const;
    // The main window of that window (it outlives the dialog).
    vexa::MainWindowPort& MainWindow() const { return main_; }

protected:
    void showEvent(QShowEvent* event) override;
    // The frame that holds the descendant's controls.
    QFrame* Bevel1 = nullptr;
    QVBoxLayout* body() const { return body_; }
    void setHelpFile(const QString& name);
    // OK and Apply both run the dialog's handler; OK then closes the dialog
    // when the handler answers true, Apply keeps it open.
    void connectRun(std::function<bool()> handler);
    // The press of `pressed` may act: the typing of every number field
    // was taken (a field that refuses its text says so, naming itself).
    bool typingTaken(QPushButton* pressed);
    // A number the field took that the dialog cannot run on: told naming
    // the field (why: what it would do), the focus back there. False.
    static bool refuseZero(TFloSpEdit& field, const char* why);

    QGroupBox* rgResult = nullptr;
    QRadioButton* resultItems_[2] = {nullptr, nullptr};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ButtonApply = nullptr;

private:
    QPointer<TPlot2DDlg> window_;
    vexa::MainWindowPort& main_;
    QVBoxLayout* body_ = nullptr;
    QString helpFile_;
};
