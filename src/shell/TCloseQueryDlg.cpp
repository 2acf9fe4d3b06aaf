/*
 * Asks whether to save a closing window's data and carries the answer back through the shared
 * closing flags. ShowCloseQuery builds the dialog, fills in both label texts and runs it; the
 * buttons and the letter keys end it through done() with an Answer value. The dialog only reads
 * the flags, when it is shown; they are written after exec() has returned.
 */
#include "shell/TCloseQueryDlg.h"

#include "platform/UiService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// flags is held by reference, so it must outlive the dialog; both label texts are placeholders
// until ShowCloseQuery replaces them.
TCloseQueryDlg::TCloseQueryDlg(const vexa::ClosingFlags& flags, int openWindows, QWidget* parent)
    : QDialog(parent), flags_(flags), openWindows_(openWindows), label1_(new QLabel("Do you want to save Typename", this)),
      label2_(new QLabel("'Filename'?", this)), noAllBtn_(new QPushButton("No &All", this))
{
    setObjectName("CloseQueryDlg");
    setWindowTitle("Confirm Close");
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setFixedSize(32, 32);
    label1_->setObjectName("Label1");
    label2_->setObjectName("Label2");
    // Names may hold characters that rich text would read as markup.
    label1_->setTextFormat(Qt::PlainText);
    label2_->setTextFormat(Qt::PlainText);
    auto* yes = new QPushButton("&Yes", this);
    auto* no = new QPushButton("&No", this);
    auto* cancel = new QPushButton("&Cancel", this);
    yes->setObjectName("YesBtn");
    no->setObjectName("NoBtn");
    noAllBtn_->setObjectName("NoAllBtn");
    cancel->setObjectName("CancelBtn");
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(no, &QPushButton::clicked, this, [this] { done(No); });
    connect(noAllBtn_, &QPushButton::clicked, this, [this] { done(NoAll); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancel); });

    auto* text = new QVBoxLayout;
    text->addWidget(label1_);
    text->addWidget(label2_);
    auto* top = new QHBoxLayout;
    top->addWidget(image);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {yes, no, noAllBtn_, cancel})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    yes->setFocus();
}

void TCloseQueryDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    auto* image = findChild<QLabel*>("Image1");
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    vexa::messageBeep(vexa::BeepType::Question);
    // Decided at each show: with closeAll set, 3 open windows enable the button and 1 does not.
    noAllBtn_->setEnabled((flags_.applicationClosing || flags_.closeAll) && openWindows_ > 1);
}

// The bare letters answer without Alt. Other keys go to QDialog, where Escape calls reject() and
// so answers Cancel.
void TCloseQueryDlg::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Y:
        done(Yes);
        return;
    case Qt::Key_N:
        done(No);
        return;
    case Qt::Key_C:
        done(Cancel);
        return;
    case Qt::Key_A:
        // The key must not give an answer that the disabled button refuses.
        if (noAllBtn_->isEnabled())
            done(NoAll);
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

int ShowCloseQuery(vexa::ClosingFlags& f, int openWindows, const std::string& kindText,
                   const std::string& nameText)
{
    TCloseQueryDlg dlg(f, openWindows, vexa::dialogParent());
    dlg.Label1()->setText("Do you want to save " + QString::fromLatin1(kindText) + ":");
    dlg.Label2()->setText("'" + QString::fromLatin1(nameText) + "'?");
    const int answer = dlg.exec();
    f.askToSave = answer != TCloseQueryDlg::NoAll;
    if (answer == TCloseQueryDlg::Cancel) {
        f.applicationClosing = false;
        f.closeAll = false;
    }
    return answer;
}
