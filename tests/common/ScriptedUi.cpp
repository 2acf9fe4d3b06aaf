/*
 * Stands in for the program's dialogs in tests. Each dialog call records itself first and then
 * passes its answer queue to take(), so even an unexpected call shows up in the record. Open-file,
 * save-file and folder dialogs draw on one shared queue, so a test must queue their answers in the
 * order the program asks.
 */
#include "ScriptedUi.h"

#include <gtest/gtest.h>

namespace vexa::test {

namespace {

int firstButton(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MrOk;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MrYes;
    case MsgButtons::AbortRetryIgnore: return MrAbort;
    case MsgButtons::RetryCancel: return MrRetry;
    }
    return MrOk;
}

// An empty queue yields the fallback, silently if cancelUnqueued is set. Otherwise the failure is
// non-fatal, so the test runs on with that fallback.
template <typename Q, typename T>
T take(Q& queue, const char* what, T fallback, bool cancelUnqueued = false)
{
    if (queue.empty()) {
        if (cancelUnqueued)
            return fallback;
        ADD_FAILURE() << "unexpected " << what << " (no answer queued)";
        return fallback;
    }
    T v = std::move(queue.front());
    queue.pop_front();
    return v;
}

} // namespace

// The initialiser reads the installed service before the body replaces it; nested objects must
// therefore end in reverse order.
ScriptedUi::ScriptedUi() : previous_(installedUi())
{
    installUi(this);
}

ScriptedUi::~ScriptedUi()
{
    installUi(previous_);
}

bool ScriptedUi::allAnswersUsed() const
{
    return messageAnswers_.empty() && fileAnswers_.empty() && filesAnswers_.empty()
           && colourAnswers_.empty() && fontAnswers_.empty() && printerAnswers_.empty();
}

// Forgets only what was recorded; queued and standing answers, modes and lastPrinter_ stay.
void ScriptedUi::clear()
{
    messages_.clear();
    fileDialogs_.clear();
    beeps_.clear();
    colourDialogs_ = fontDialogs_ = printerDialogs_ = 0;
}

int ScriptedUi::messageBox(const MessageBoxCall& call)
{
    messages_.push_back(call);
    // Runs before the queue is looked at, so the action may still queue this box's answer.
    if (whileShown_)
        whileShown_(call);
    // A queued answer beats the standing ones, of which the first match in order of adding wins.
    if (messageAnswers_.empty())
        for (const auto& [text, result] : standingAnswers_)
            if (call.text.startsWith(text))
                return result;
    if (messageAnswers_.empty() && autoMessages_)
        return call.defaultButton != MrNone ? call.defaultButton : firstButton(call.buttons);
    // Without the cancelUnqueued argument, an unanswered box fails the test even when
    // setCancelUnqueuedDialogs is on.
    return take(messageAnswers_,
                ("message box \"" + call.text.toStdString() + "\"").c_str(), int(MrCancel));
}

std::optional<QString> ScriptedUi::openFileName(const FileDialogCall& call)
{
    fileDialogs_.push_back(call);
    return take(fileAnswers_, "open-file dialog", std::optional<QString>(), cancelDialogs_);
}

std::optional<QStringList> ScriptedUi::openFileNames(const FileDialogCall& call)
{
    fileDialogs_.push_back(call);
    return take(filesAnswers_, "open-files dialog", std::optional<QStringList>(), cancelDialogs_);
}

std::optional<QString> ScriptedUi::saveFileName(const FileDialogCall& call)
{
    fileDialogs_.push_back(call);
    return take(fileAnswers_, "save-file dialog", std::optional<QString>(), cancelDialogs_);
}

std::optional<QString> ScriptedUi::folderName(const FileDialogCall& call)
{
    fileDialogs_.push_back(call);
    return take(fileAnswers_, "folder dialog", std::optional<QString>(), cancelDialogs_);
}

std::optional<uint32_t> ScriptedUi::chooseColour(uint32_t)
{
    ++colourDialogs_;
    return take(colourAnswers_, "colour dialog", std::optional<uint32_t>(), cancelDialogs_);
}

std::optional<FontChoice> ScriptedUi::chooseFont(const FontChoice&)
{
    ++fontDialogs_;
    return take(fontAnswers_, "font dialog", std::optional<FontChoice>(), cancelDialogs_);
}

bool ScriptedUi::choosePrinter(QPrinter& printer)
{
    ++printerDialogs_;
    lastPrinter_ = &printer;
    return take(printerAnswers_, "printer dialog", false, cancelDialogs_);
}

} // namespace vexa::test
