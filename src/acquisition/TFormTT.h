#pragma once
// "Time Tagged Measurement": the window of a time-tagged run, a read-only
// log (MemoTT, no word wrap) and the save dialog of the event list
// (SaveDialogTT: default name "TTData", extension "txt", text files or all
// files). It stays open after the run; closing it frees it.

#include "acquisition/TTTMeas.h"
#include "platform/UiService.h"

#include <QWidget>

class QPlainTextEdit;

class TFormTT : public QWidget, public vexa::TimeTagWindow {
    Q_OBJECT
public:
    explicit TFormTT(QWidget* parent = nullptr);

    void ClearLog() override;
    void AddLogLine(const std::string& line) override;
    // Runs SaveDialogTT through the UI service (overwrite prompt included).
    std::optional<QString> ChooseEventListFile() override;

    QPlainTextEdit* MemoTT() const { return memo_; }
    vexa::FileDialogCall SaveDialogTT;

private:
    QPlainTextEdit* memo_;
};
