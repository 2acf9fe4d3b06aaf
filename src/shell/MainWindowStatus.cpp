// The device layer's status display on the main window's status panels.

#include "shell/ProgramParts.h"

#include "shell/TQAZAppForm.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace vexa {

QLabel* MainWindowStatus::label(const std::string& name) const
{
    return main_ ? main_->Label(name.c_str()) : nullptr;
}

QWidget* MainWindowStatus::panel(const std::string& name) const
{
    return main_ ? main_->Panel(name.c_str()) : nullptr;
}

void MainWindowStatus::setText(const std::string& name, const std::string& text)
{
    if (QLabel* l = label(name)) {
        l->setText(QString::fromLatin1(text));
        if (name == OperationPanel)
            fitOperationText(*l);
        // Drawn at once: the texts announce calls that block the program
        // ("Moving ..." for the length of a move), and a repaint left to
        // the event loop would come after they have ended.
        if (l->isVisible())
            l->repaint();
    } else
        StatusTexts::setText(name, text);
}

void MainWindowStatus::fitOperationText(const QLabel& panel)
{
    // A text wider than the operation panel (an instrument's long wait:
    // what the run waits for, and that Esc stops it, come at its end) would
    // lose its end beside the readouts: it takes the status bar's whole
    // width for as long as it stands. The panel keeps it for whoever reads
    // it back.
    QStatusBar* bar = main_->statusBar();
    const QString text = panel.text();
    const int room = panel.contentsRect().width() - 2 * panel.margin() - panel.indent();
    if (panel.fontMetrics().horizontalAdvance(text) <= room) {
        if (!bar->currentMessage().isEmpty())
            bar->clearMessage();
        return;
    }
    bar->showMessage(text);
    if (bar->isVisible())
        bar->repaint();
}

std::string MainWindowStatus::text(const std::string& name) const
{
    if (QLabel* l = label(name))
        return l->text().toLatin1().toStdString();
    return StatusTexts::text(name);
}

void MainWindowStatus::setGrey(const std::string& name, bool grey)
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

void MainWindowStatus::setPanelVisible(const std::string& name, bool visible)
{
    if (QWidget* w = panel(name))
        w->setVisible(visible);
    else
        StatusTexts::setPanelVisible(name, visible);
}

bool MainWindowStatus::panelVisible(const std::string& name) const
{
    if (QWidget* w = panel(name))
        return !w->isHidden();
    return StatusTexts::panelVisible(name);
}

void MainWindowStatus::alignPanelLeft(const std::string& name, const std::string& alignWith)
{
    StatusTexts::alignPanelLeft(name, alignWith);
    QWidget* w = panel(name);
    QWidget* other = panel(alignWith);
    if (!w || !other || !w->parentWidget())
        return;
    TQAZAppForm* main = main_.get();
    const QPoint left = w->parentWidget()->mapFrom(main, other->mapTo(main, QPoint(0, 0)));
    w->move(left.x(), w->y());
}

void MainWindowStatus::setBusyCursor(bool busy)
{
    if (busy == busyCursor())
        return;
    StatusTexts::setBusyCursor(busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindowStatus::beginMeasurement()
{
    StatusTexts::beginMeasurement();
    if (main_)
        main_->BeginMeasurement();
}

bool MainWindowStatus::abortRequested() const
{
    return main_ ? main_->AbortRequested() : StatusTexts::abortRequested();
}

bool MainWindowStatus::abortEnabled() const
{
    return main_ ? main_->Button("AbortBtn")->isEnabled() : StatusTexts::abortEnabled();
}

void MainWindowStatus::pressAbort()
{
    StatusTexts::pressAbort();
    if (main_)
        main_->AbortBtnClick();
}

} // namespace vexa
