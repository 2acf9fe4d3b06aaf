#pragma once
// The one user-interface service for message boxes, beeps and the standard
// file, colour, font and printer dialogs. The program uses Qt's dialogs;
// tests install a scripted stand-in that records every call and answers
// what the test chose.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QPrinter;
class QWidget;

namespace vexa {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Button sets of a message box.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };

// Answers, with the Windows dialog-result numbers (IDOK ... IDNO).
enum MsgResult : int { MrNone = 0, MrOk = 1, MrCancel = 2, MrAbort = 3, MrRetry = 4,
                       MrIgnore = 5, MrYes = 6, MrNo = 7 };

// The message-beep types.
enum class BeepType { Default, Asterisk, Exclamation, Hand, Question, Ok };

struct MessageBoxCall {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultButton = MrNone; // MrNone: the first button
};

struct FileDialogCall {
    QString caption;
    QString folder;       // initial folder
    QString fileName;     // initial file name
    QString filter;       // Qt filter string, "Lifetime files (*.fl);;All files (*)"
    QString defaultSuffix;
};

struct FontChoice {
    QString family;
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint32_t colour = 0; // 0x00BBGGRR
    bool operator==(const FontChoice&) const = default;
};

class UiService {
public:
    virtual ~UiService() = default;
    // Shows a modal message box and returns the button chosen (MsgResult).
    virtual int messageBox(const MessageBoxCall& call) = 0;
    virtual void beep(BeepType type) = 0;
    // nullopt when the operator cancels.
    virtual std::optional<QString> openFileName(const FileDialogCall& call) = 0;
    virtual std::optional<QStringList> openFileNames(const FileDialogCall& call) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogCall& call) = 0;
    virtual std::optional<QString> folderName(const FileDialogCall& call) = 0;
    // colour as 0x00BBGGRR
    virtual std::optional<uint32_t> chooseColour(uint32_t initial) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontChoice& initial) = 0;
    // Lets the operator set up the printer; false when cancelled.
    virtual bool choosePrinter(QPrinter& printer) = 0;
};

// The installed service (Qt's dialogs unless another was installed).
UiService& ui();
// Installs a service (the caller keeps ownership); nullptr restores Qt's.
void installUi(UiService* service);
// The service installed with installUi, nullptr when Qt's is in use.
UiService* installedUi();

// Shorthand for a message box.
int messageBox(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::None,
               MsgButtons buttons = MsgButtons::Ok, int defaultButton = MrNone);
inline void messageBeep(BeepType type = BeepType::Default) { ui().beep(type); }

// Parent for the standard dialogs (the main window once it exists).
void setDialogParent(QWidget* parent);
QWidget* dialogParent();

} // namespace vexa
