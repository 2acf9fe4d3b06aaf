/*
 * Shows a borderless notice over its owner while slow work runs; each message resizes, centres and
 * shows it.
 */
#include "plots/TFormPlot3DWait.h"

#include "widgets/Named.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

TFormPlot3DWait::TFormPlot3DWait(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), owner_(owner)
{
    setObjectName(QStringLiteral("TFormPlot3DWait"));
    setWindowTitle(QStringLiteral("Plot3D"));
    auto* layout = new QVBoxLayout(this);
    message_ = vexa::named(new QLabel(QStringLiteral("Creating 3D Plot"), this), "LabelMessage");
    layout->addWidget(message_, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("Please Wait..."), this), 0, Qt::AlignHCenter);
    setAutoFillBackground(true);
}

void TFormPlot3DWait::ShowMessage(const QString& message)
{
    message_->setText(message);
    // Resize first: the centring below uses half of rect(), which would be stale for a longer or
    // shorter message.
    adjustSize();
    if (owner_) {
        const QPoint centre = owner_->mapToGlobal(owner_->rect().center());
        move(centre - rect().center());
    }
    show();
    // Lets the notice paint while the caller keeps the thread busy; user input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
