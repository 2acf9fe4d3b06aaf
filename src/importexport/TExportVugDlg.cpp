#include "importexport/TExportVugDlg.h"

#include "core/FilePath.h"
#include "core/NumberFormat.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"
#include "widgets/DialogButtons.h"
#include "importexport/VugExport.h"
#include "platform/UiService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMeasurementRole = Qt::UserRole;

QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TExportVugDlg::TExportVugDlg(TMeasContainer& container, QWidget* parent)
    : QDialog(parent), container_(container)
{
    setObjectName(QStringLiteral("TExportVugDlg"));
    setWindowTitle(QStringLiteral("Export Vug File"));
    auto* layout = new QVBoxLayout(this);
    PanelContainer = new QLabel(this);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    layout->addWidget(PanelContainer);

    ListViewMeas = new QTreeWidget(this);
    ListViewMeas->setObjectName(QStringLiteral("ListViewMeas"));
    ListViewMeas->setRootIsDecorated(false);
    ListViewMeas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewMeas->setHeaderLabels({QStringLiteral("Measurement"), QStringLiteral("Type"),
                                   QStringLiteral("Range")});
    layout->addWidget(ListViewMeas);

    vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &TExportVugDlg::OKBtnClick);

    // The window's container is listed by its scans, the first selected.
    PanelContainer->setText(QStringLiteral(" Contents of '") + latin1(container_.GetDescription())
                            + QStringLiteral("'"));
    for (int i = 0; i < container_.ScanCount(); ++i)
        addItem(container_.GetScan(i));
    if (ListViewMeas->topLevelItemCount() > 0)
        ListViewMeas->topLevelItem(0)->setSelected(true);
}

void TExportVugDlg::addItem(TMeasurement& m)
{
    auto* item = new QTreeWidgetItem(ListViewMeas);
    item->setText(0, latin1(m.GetDescription()));
    item->setText(1, latin1(m.GetTypeName()));
    double start = m.GetXMin();
    double stop = m.GetXMax();
    std::string unit = m.GetXUnit();
    // Decays show their range in the unit that suits its end.
    if (dynamic_cast<TTimeScan*>(&m)) {
        double factor = 1;
        ChooseTimeRangeUnit(m.GetXMin(), m.GetXMax(), start, stop, factor, unit);
    }
    item->setText(2, latin1(vexa::Format("%.2f to %.2f %s", start, stop, unit.c_str())));
    item->setData(0, kMeasurementRole, QVariant::fromValue(static_cast<void*>(&m)));
}

void TExportVugDlg::OKBtnClick()
{
    if (ListViewMeas->selectedItems().isEmpty())
        return;
    exportItems();
    accept();
}

void TExportVugDlg::exportItems()
{
    std::vector<TMeasurement*> selected;
    for (int i = 0; i < ListViewMeas->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListViewMeas->topLevelItem(i);
        if (item->isSelected())
            selected.push_back(static_cast<TMeasurement*>(item->data(0, kMeasurementRole).value<void*>()));
    }
    if (!dynamic_cast<TScan*>(selected.front())) {
        vexa::messageBox(QStringLiteral("Cannot export a measurement container"),
                         QStringLiteral("Vug Export Error"), vexa::MsgIcon::Warning);
        return;
    }
    for (TMeasurement* m : selected) {
        if (!vexa::IsVugExportableScan(*m)) {
            vexa::messageBox(QStringLiteral("Only Time Scans can be exported: ") + latin1(m->GetDescription())
                                 + QStringLiteral(" ignored"),
                             QStringLiteral("Vug Export Error"), vexa::MsgIcon::Warning);
            continue;
        }
        vexa::FileDialogCall call;
        call.caption = QStringLiteral("Save As");
        call.fileName = latin1(vexa::MakeExportFileName(m->GetDescription()));
        // Matches ".gdf" in any case: the file systems here tell case apart.
        call.filter = QStringLiteral("Vug Files (*.gdf *.GDF);;All Files (*)");
        if (const auto path = vexa::ui().saveFileName(call))
            vexa::ExportScanAsVug(*m, vexa::pathFromQString(*path));
    }
}
