/*
 * Shows a run's text as a read-only log that fills the window, one appended line at a time, and
 * asks for a file name with save settings fixed at construction.
 */
#include "acquisition/TFormTT.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int LogWidth = 600;
}

TFormTT::TFormTT(QWidget* parent) : QWidget(parent)
{
    setObjectName("FormTT");
    setWindowTitle("Time Tagged Measurement");
    // Closing deletes the object, so it must be created with new and no pointer to it may be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(LogWidth, height());
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("MemoTT");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);

    SaveDialogTT.fileName = "TTData";
    SaveDialogTT.defaultSuffix = "txt";
    SaveDialogTT.filter = "Text Files (*.txt);;All Files (*.*)";
}

QSize TFormTT::sizeHint() const
{
    // Only the width is fixed; the height still follows the layout.
    return {LogWidth, QWidget::sizeHint().height()};
}

void TFormTT::ClearLog()
{
    memo_->clear();
}

void TFormTT::AddLogLine(const std::string& line)
{
    // Latin-1 turns each byte into one character, and the explicit length keeps embedded nulls
    // from cutting the line.
    memo_->appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

std::optional<QString> TFormTT::ChooseEventListFile()
{
    return vexa::ui().saveFileName(SaveDialogTT);
}
