/*
 * Shows message boxes and the file, colour, font and print dialogs, by default with Qt. The free
 * messageBox goes through ui(), which picks the service set by installUi or, when there is none,
 * the built-in Qt one. That one translates the program's result codes, button sets and packed
 * colours to Qt's and back, and answers a cancelled file, colour or font dialog with an empty
 * optional. Its dialogs share one parent window, set through setDialogParent.
 */
#include "platform/UiService.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <atomic>

namespace vexa {

namespace {

// A QPointer turns null when the window is destroyed, so later dialogs open without a parent
// instead of with a dangling one.
QPointer<QWidget> g_parent;

QMessageBox::StandardButton toQt(int result)
{
    switch (result) {
    case MrOk: return QMessageBox::Ok;
    case MrCancel: return QMessageBox::Cancel;
    case MrAbort: return QMessageBox::Abort;
    case MrRetry: return QMessageBox::Retry;
    case MrIgnore: return QMessageBox::Ignore;
    case MrYes: return QMessageBox::Yes;
    case MrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// The reverse of toQt, except that a button outside the table counts as MrCancel, so the caller
// gets a refusal rather than a consent.
int fromQt(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MrOk;
    case QMessageBox::Cancel: return MrCancel;
    case QMessageBox::Abort: return MrAbort;
    case QMessageBox::Retry: return MrRetry;
    case QMessageBox::Ignore: return MrIgnore;
    case QMessageBox::Yes: return MrYes;
    case QMessageBox::No: return MrNo;
    default: return MrCancel;
    }
}

QMessageBox::StandardButtons buttonsOf(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumeration; the box then still has a button to close
    // it.
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon i)
{
    switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Red sits in the lowest byte, and bits 24 to 31 are ignored: 0x000080FF gives red 255, green 128,
// blue 0.
QColor colourOf(uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

class QtUi final : public UiService {
public:
    int messageBox(const MessageBoxCall& call) override
    {
        QMessageBox box(iconOf(call.icon), call.caption, call.text, buttonsOf(call.buttons), g_parent);
        // With MrNone Qt picks the default button itself.
        if (call.defaultButton != MrNone)
            box.setDefaultButton(toQt(call.defaultButton));
        return fromQt(box.exec());
    }

    void beep(BeepType) override { QApplication::beep(); }

    std::optional<QString> openFileName(const FileDialogCall& c) override
    {
        // Qt returns an empty name when the operator cancels, which becomes nullopt here.
        const QString f = QFileDialog::getOpenFileName(g_parent, c.caption, initialPath(c), c.filter);
        return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
    }

    std::optional<QStringList> openFileNames(const FileDialogCall& c) override
    {
        const QStringList f = QFileDialog::getOpenFileNames(g_parent, c.caption, initialPath(c), c.filter);
        return f.isEmpty() ? std::nullopt : std::optional<QStringList>(f);
    }

    std::optional<QString> saveFileName(const FileDialogCall& c) override
    {
        // Built by hand instead of with getSaveFileName, because the default suffix has to be set
        // on the dialog and changed while it is open.
        QFileDialog dlg(g_parent, c.caption, initialPath(c), c.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!c.defaultSuffix.isEmpty()) {
            dlg.setDefaultSuffix(c.defaultSuffix);
            // A name typed without extension takes that of the chosen file
            // type, which is what the caller goes by.
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &c](const QString& f) {
                // Takes the first extension of the filter: "Data (*.dat *.txt)" gives "dat". "All
                // files (*.*)" does not match, as \w takes no asterisk, and falls back to the
                // caller's suffix.
                static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
                const QRegularExpressionMatch m = pattern.match(f);
                dlg.setDefaultSuffix(m.hasMatch() ? m.captured(1) : c.defaultSuffix);
            });
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        return dlg.selectedFiles().first();
    }

    std::optional<QString> folderName(const FileDialogCall& c) override
    {
        // Only the caption and the folder count here; a file name or filter in the call is not
        // used.
        const QString f = QFileDialog::getExistingDirectory(g_parent, c.caption, c.folder);
        return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
    }

    std::optional<uint32_t> chooseColour(uint32_t initial) override
    {
        const QColor c = QColorDialog::getColor(colourOf(initial), g_parent);
        if (!c.isValid())
            return std::nullopt;
        // Packs the colour as colourOf unpacks it, red lowest, leaving the top byte 0.
        return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8)
               | (static_cast<uint32_t>(c.blue()) << 16);
    }

    std::optional<FontChoice> chooseFont(const FontChoice& initial) override
    {
        QFont font(initial.family, initial.pointSize);
        font.setBold(initial.bold);
        font.setItalic(initial.italic);
        font.setUnderline(initial.underline);
        font.setStrikeOut(initial.strikeOut);
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, g_parent);
        if (!ok)
            return std::nullopt;
        // Starts from the caller's choice, so that a member not overwritten below keeps its value.
        FontChoice out = initial;
        out.family = f.family();
        out.pointSize = f.pointSize();
        out.bold = f.bold();
        out.italic = f.italic();
        out.underline = f.underline();
        out.strikeOut = f.strikeOut();
        return out;
    }

    bool choosePrinter(QPrinter& printer) override
    {
        // The dialog works on the caller's own printer object, so the accepted settings are found
        // there and only the yes or no is returned.
        QPrintDialog dlg(&printer, g_parent);
        return dlg.exec() == QDialog::Accepted;
    }

private:
    // Where a file dialog opens: folder "/data" and name "a.dat" give "/data/a.dat"; with one of
    // them empty the other is used alone.
    static QString initialPath(const FileDialogCall& c)
    {
        if (c.fileName.isEmpty())
            return c.folder;
        if (c.folder.isEmpty())
            return c.fileName;
        return c.folder + "/" + c.fileName;
    }
};

QtUi g_qtUi;
std::atomic<UiService*> g_service{nullptr};

} // namespace

UiService& ui()
{
    // Loaded once, so that the test and the use see the same pointer even if another thread
    // installs a service in between.
    UiService* s = g_service.load();
    return s ? *s : g_qtUi;
}

// The pointer is kept but not owned: the service must live until another one, or null for the Qt
// dialogs, is installed.
void installUi(UiService* service)
{
    g_service.store(service);
}

// Null while the Qt dialogs are in use, unlike ui(), so a caller can remember the current service
// and install it again later.
UiService* installedUi()
{
    return g_service.load();
}

int messageBox(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
               int defaultButton)
{
    return ui().messageBox(MessageBoxCall{text, caption, icon, buttons, defaultButton});
}

void setDialogParent(QWidget* parent)
{
    g_parent = parent;
}

QWidget* dialogParent()
{
    return g_parent;
}

} // namespace vexa
