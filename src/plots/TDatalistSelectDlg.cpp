/*
 * Lists a container's scans and keeps the pick in chosen_ as a pointer to the container's own
 * scan, so the container must outlive the dialog and the use of its result. List rows serve
 * directly as scan indexes.
 */
#include "plots/TDatalistSelectDlg.h"

#include "core/TMeasContainer.h"
#include "widgets/DialogButtons.h"
#include "widgets/Named.h"

#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

using vexa::named;

TDatalistSelectDlg::TDatalistSelectDlg(QWidget* parent, const TMeasContainer& container)
    : QDialog(parent), container_(container)
{
    setObjectName(QStringLiteral("TDatalistSelectDlg"));
    setWindowTitle(QStringLiteral("Scan Select"));
    auto* layout = new QVBoxLayout(this);
    auto* group = named(new QGroupBox(QStringLiteral("Select Scan"), this), "GroupBox1");
    auto* inner = new QVBoxLayout(group);
    list_ = named(new QListWidget(group), "ListMeas");
    inner->addWidget(list_);
    layout->addWidget(group);
    QPushButton *ok = nullptr, *cancel = nullptr;
    vexa::addOkCancelRow(*this, *layout, ok, cancel);
    ok->setObjectName(QStringLiteral("Button1"));
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListMeasClick(); });

    // Entries are added in scan order and must stay so, because ListMeasClick passes a row number
    // to GetScan.
    for (int i = 0; i < container_.ScanCount(); ++i)
        list_->addItem(QString::fromLatin1(container_.GetScan(i).GetDescription().c_str()));
    chosen_ = container_.ScanCount() > 0 ? &container_.GetScan(0) : nullptr;
}

void TDatalistSelectDlg::ListMeasClick()
{
    // Should several rows be selected, the topmost one wins; with none, chosen_ becomes null and
    // OK acts as Cancel.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    int first = -1;
    for (QListWidgetItem* item : selected) {
        const int row = list_->row(item);
        if (first < 0 || row < first)
            first = row;
    }
    chosen_ = first >= 0 ? &container_.GetScan(first) : nullptr;
}

void TDatalistSelectDlg::Button1Click()
{
    // OK without a scan is a Cancel: the text view needs one.
    accepted_ = chosen_ != nullptr;
    if (accepted_)
        accept();
    else
        reject();
}

void TDatalistSelectDlg::Button2Click()
{
    // chosen_ keeps its pointer here, so a caller must test accepted() before it uses
    // chosenScan().
    accepted_ = false;
    reject();
}
