// The device layer's status display on the main window: labels and panels
// by object name, the grey "moving" colour, the busy cursor and the abort
// state. Before the main window exists (and for names it has no control
// of) the texts are kept as the plain display keeps them.

#include "shell/ProgramParts.h"

#include "hardware/StatusDisplay.h"
#include "shell/TQAZAppForm.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

namespace vexa {

namespace {

class MainWindowStatus : public StatusTexts {
public:
    void setText(const std::string& name, const std::string& text) override
    {
        if (QLabel* l = label(name))
            l->setText(QString::fromLatin1(text));
        else
            StatusTexts::setText(name, text);
    }
    std::string text(const std::string& name) const override
    {
        if (QLabel* l = label(name))
            return l->text().toLatin1().toStdString();
        return StatusTexts::text(name);
    }
    void setGrey(const std::string& name, bool grey) override
    {
        StatusTexts::setGrey(name, grey);
        QLabel* l = label(name);
        if (!l)
            return;
        // Back to the inherited colours when the device has arrived.
        QPalette p = l->parentWidget() ? l->parentWidget()->palette() : QApplication::palette();
        if (grey)
            p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
        l->setPalette(p);
    }
    void setPanelVisible(const std::string& name, bool visible) override
    {
        if (QWidget* w = panel(name))
            w->setVisible(visible);
        else
            StatusTexts::setPanelVisible(name, visible);
    }
    bool panelVisible(const std::string& name) const override
    {
        if (QWidget* w = panel(name))
            return !w->isHidden();
        return StatusTexts::panelVisible(name);
    }
    void alignPanelLeft(const std::string& name, const std::string& alignWith) override
    {
        StatusTexts::alignPanelLeft(name, alignWith);
        QWidget* w = panel(name);
        QWidget* other = panel(alignWith);
        TQAZAppForm* main = programMainWindow();
        if (!w || !other || !w->parentWidget())
            return;
        const QPoint left = w->parentWidget()->mapFrom(main, other->mapTo(main, QPoint(0, 0)));
        w->move(left.x(), w->y());
    }
    void setBusyCursor(bool busy) override
    {
        if (busy == busyCursor())
            return;
        StatusTexts::setBusyCursor(busy);
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void beginMeasurement() override
    {
        StatusTexts::beginMeasurement();
        if (TQAZAppForm* main = programMainWindow())
            main->BeginMeasurement();
    }
    bool abortRequested() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->AbortRequested() : StatusTexts::abortRequested();
    }
    bool abortEnabled() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->Button("AbortBtn")->isEnabled() : StatusTexts::abortEnabled();
    }
    void pressAbort() override
    {
        StatusTexts::pressAbort();
        if (TQAZAppForm* main = programMainWindow())
            main->AbortBtnClick();
    }

private:
    static QLabel* label(const std::string& name)
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->Label(name.c_str()) : nullptr;
    }
    static QWidget* panel(const std::string& name)
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->Panel(name.c_str()) : nullptr;
    }
};

MainWindowStatus& display()
{
    static MainWindowStatus status;
    return status;
}

} // namespace

void installMainWindowStatus(bool on)
{
    installStatusDisplay(on ? &display() : nullptr);
}

} // namespace vexa
