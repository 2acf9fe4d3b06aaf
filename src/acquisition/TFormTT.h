#pragma once
// "Time Tagged Measurement": the window of a time-tagged run, a read-only
// log (MemoTT, no word wrap) and the save dialog of the event list
// (SaveDialogTT: default name "TTData", extension "txt", text files or all
// files). It stays open after the run; closing it frees it. While its run
// writes into it, it refuses to close.

#include "acquisition/TTTMeas.h"
#include "platform/RunScope.h"
#include "platform/UiService.h"

#include <QWidget>

class QPlainTextEdit;

class TFormTT : public QWidget, public vexa::TimeTagWindow, public vexa::RunFilledWindow {
    Q_OBJECT
public:
    explicit TFormTT(QWidget* parent = nullptr);

    void ClearLog() override;
    void AddLogLine(const std::string& line) override;
    // Runs SaveDialogTT through the UI service (overwrite prompt included).
    std::optional<QString> ChooseEventListFile() override;
    void SetFilledByRun(bool filled) override { filled_ = filled; }
    bool FilledByRun() const override { return filled_; }

    // 600 px wide, so that the log's lines are read whole.
    QSize sizeHint() const override;

    QPlainTextEdit* MemoTT() const { return memo_; }
    vexa::FileDialogCall SaveDialogTT;

private:
    QPlainTextEdit* memo_;
    bool filled_ = false;
};
