#pragma once
// A scripted stand-in for the UI service: every call is recorded, and each
// answer comes from a queue the test filled. A call with no answer queued
// fails the test (and answers Cancel / nothing). Installed for its lifetime;
// a nested one gives the outer one back when it ends.

#include "platform/UiService.h"

#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace vexa::test {

class ScriptedUi : public UiService {
public:
    ScriptedUi();
    ~ScriptedUi() override;

    // Queue answers, consumed in order by the calls of their kind.
    void answerMessage(int result) { messageAnswers_.push_back(result); }
    void answerFile(std::optional<QString> name) { fileAnswers_.push_back(std::move(name)); }
    void answerFiles(std::optional<QStringList> names) { filesAnswers_.push_back(std::move(names)); }
    void answerColour(std::optional<uint32_t> c) { colourAnswers_.push_back(c); }
    void answerFont(std::optional<FontChoice> f) { fontAnswers_.push_back(std::move(f)); }
    void answerPrinter(bool ok) { printerAnswers_.push_back(ok); }
    // Message boxes of the given kind are answered with their first button
    // without a queued answer (for tests that only look at what was shown).
    void setAutoAnswerMessages(bool on) { autoMessages_ = on; }
    // Boxes whose text begins with `text` are answered with `result`
    // without a queued answer (before the automatic answer).
    void answerWhenAsked(QString text, int result) { standingAnswers_.emplace_back(std::move(text), result); }
    // File, colour, font and printer dialogs are cancelled without a queued
    // answer (for a walk that presses every command the program offers).
    void setCancelUnqueuedDialogs(bool on) { cancelDialogs_ = on; }
    // Runs while each message box is up, before it is answered: what the
    // program's timers do during the modal loop of a real box while the
    // operator reads it (the test pumps events and moves the clock on).
    void whileMessageShown(std::function<void(const MessageBoxCall&)> action)
    {
        whileShown_ = std::move(action);
    }

    const std::vector<MessageBoxCall>& messages() const { return messages_; }
    const std::vector<FileDialogCall>& fileDialogs() const { return fileDialogs_; }
    const std::vector<BeepType>& beeps() const { return beeps_; }
    int colourDialogs() const { return colourDialogs_; }
    int fontDialogs() const { return fontDialogs_; }
    int printerDialogs() const { return printerDialogs_; }
    // The printer the last printer dialog was shown for.
    const QPrinter* lastPrinter() const { return lastPrinter_; }
    // True when every queued answer was used.
    bool allAnswersUsed() const;
    void clear();

    int messageBox(const MessageBoxCall& call) override;
    void beep(BeepType type) override { beeps_.push_back(type); }
    std::optional<QString> openFileName(const FileDialogCall& call) override;
    std::optional<QStringList> openFileNames(const FileDialogCall& call) override;
    std::optional<QString> saveFileName(const FileDialogCall& call) override;
    std::optional<QString> folderName(const FileDialogCall& call) override;
    std::optional<uint32_t> chooseColour(uint32_t initial) override;
    std::optional<FontChoice> chooseFont(const FontChoice& initial) override;
    bool choosePrinter(QPrinter& printer) override;

private:
    std::deque<int> messageAnswers_;
    std::deque<std::optional<QString>> fileAnswers_;
    std::deque<std::optional<QStringList>> filesAnswers_;
    std::deque<std::optional<uint32_t>> colourAnswers_;
    std::deque<std::optional<FontChoice>> fontAnswers_;
    std::deque<bool> printerAnswers_;
    bool autoMessages_ = false;
    std::vector<std::pair<QString, int>> standingAnswers_;
    bool cancelDialogs_ = false;
    std::function<void(const MessageBoxCall&)> whileShown_;

    std::vector<MessageBoxCall> messages_;
    std::vector<FileDialogCall> fileDialogs_;
    std::vector<BeepType> beeps_;
    int colourDialogs_ = 0;
    int fontDialogs_ = 0;
    int printerDialogs_ = 0;
    const QPrinter* lastPrinter_ = nullptr;
    UiService* previous_ = nullptr;
};

} // namespace vexa::test
