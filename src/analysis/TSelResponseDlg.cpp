/*
 * Lets the operator pick a measurement from the open plot windows, for use as a response or as a
 * fit scan. FormShow lists the windows' contents, a double click on a container lists its scans,
 * and OK checks the current row before closing. Rows carry plain addresses of measurements that
 * the windows' containers hold, so a row or a result is usable only while its measurement exists.
 * The three dialogs share the list and differ in what OK accepts and which members it sets.
 */
#include "analysis/TSelResponseDlg.h"

#include "analysis/AnalysisText.h"
#include "core/NumberFormat.h"
#include "core/TFitScan.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "platform/UiService.h"
#include "widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both roles sit on column 0 of a row: the measurement's address, and the kind of row, 1 for a
// container that can be opened and 2 for a single scan.
constexpr int kMeasurementRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

} // namespace

TSelResponseDlg::TSelResponseDlg(vexa::MainWindowPort& main, QWidget* parent)
    : QDialog(parent), main_(main)
{
    setObjectName(QStringLiteral("SelResponseDlg"));
    setWindowTitle(QStringLiteral("Response File Selection"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    PanelContainer = new QLabel(QStringLiteral(" Contents of 'Container'"), this);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    top->addWidget(PanelContainer, 1);
    SpeedButtonBackUp = new QToolButton(this);
    SpeedButtonBackUp->setObjectName(QStringLiteral("SpeedButtonBackUp"));
    SpeedButtonBackUp->setToolTip(QStringLiteral("Up One Level"));
    SpeedButtonBackUp->setText(QStringLiteral("Up"));
    OpenBtn = new QToolButton(this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Open"));
    OpenBtn->setText(QStringLiteral("Open"));
    top->addWidget(SpeedButtonBackUp);
    top->addWidget(OpenBtn);
    layout->addLayout(top);

    ListViewMeas = new QTreeWidget(this);
    ListViewMeas->setObjectName(QStringLiteral("ListViewMeas"));
    ListViewMeas->setRootIsDecorated(false);
    ListViewMeas->setHeaderLabels({QStringLiteral("Measurement"), QStringLiteral("Type"),
                                   QStringLiteral("Range")});
    layout->addWidget(ListViewMeas);

    buttons_ = vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);

    connect(SpeedButtonBackUp, &QToolButton::clicked, this, &TSelResponseDlg::SpeedButtonBackUpClick);
    connect(OpenBtn, &QToolButton::clicked, this, &TSelResponseDlg::OpenBtnClick);
    connect(ListViewMeas, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewMeasDblClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TSelResponseDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Rebuilds the list on each show, so the dialog starts at the top level with the windows open
    // at that moment.
    FormShow();
}

void TSelResponseDlg::addItem(TMeasurement& m, int icon)
{
    auto* item = new QTreeWidgetItem(ListViewMeas);
    item->setText(0, vexa::latin1(m.GetDescription()));
    item->setText(1, vexa::latin1(m.GetTypeName()));
    // A scan from 0 to 50 with the unit ns reads "0.00 to 50.00 ns".
    item->setText(2, QString::fromLatin1(vexa::Format("%.2f to %.2f %s", double(m.GetXMin()),
                                                      double(m.GetXMax()), m.GetXUnit().c_str())));
    // The address is stored as that of a TMeasurement and must be cast back to exactly that type
    // before any cast to a derived class, because void* keeps no type to adjust the pointer by.
    item->setData(0, kMeasurementRole, QVariant::fromValue(static_cast<void*>(&m)));
    item->setData(0, kIconRole, icon);
    item->setIcon(0, style()->standardIcon(icon == 1 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
}

void TSelResponseDlg::FormShow()
{
    SpeedButtonBackUp->setEnabled(false);
    ListViewMeas->clear();
    QString caption;
    if (QWidget* main = vexa::dialogParent())
        caption = main->windowTitle();
    PanelContainer->setText(QStringLiteral(" Contents of '") + caption + QStringLiteral("'"));
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
        TMeasContainer& c = w->container();
        // An empty window adds no row, a window with one scan shows that scan directly, and one
        // with two or more appears as a container to be opened.
        if (c.ScanCount() < 2) {
            if (c.ScanCount() == 1)
                addItem(c.GetScan(0), 2);
        } else {
            addItem(c, 1);
        }
    }
    // Makes the first row current so that OK has something to act on; with no rows
    // SelectedMeasurement() returns null.
    if (ListViewMeas->topLevelItemCount() > 0)
        ListViewMeas->setCurrentItem(ListViewMeas->topLevelItem(0));
}

// The result may be a container as well as a scan, so callers test its type before using it.
TMeasurement* TSelResponseDlg::SelectedMeasurement() const
{
    QTreeWidgetItem* item = ListViewMeas->currentItem();
    return item ? static_cast<TMeasurement*>(item->data(0, kMeasurementRole).value<void*>()) : nullptr;
}

void TSelResponseDlg::ListViewMeasDblClick()
{
    QTreeWidgetItem* item = ListViewMeas->currentItem();
    if (!item)
        return;
    // A scan has nothing to open, so a double click on it acts as OK.
    if (item->data(0, kIconRole).toInt() != 1) {
        OKBtnClick();
        return;
    }
    // The cast holds because icon 1 is given only to containers, in FormShow. The pointer and the
    // caption text are both taken before clear(), which deletes the item they come from.
    auto* c = static_cast<TMeasContainer*>(SelectedMeasurement());
    PanelContainer->setText(QStringLiteral(" Contents of '") + item->text(0) + QStringLiteral("'"));
    ListViewMeas->clear();
    for (int i = 0; i < c->ScanCount(); ++i)
        addItem(c->GetScan(i), 2);
    if (ListViewMeas->topLevelItemCount() > 0)
        ListViewMeas->setCurrentItem(ListViewMeas->topLevelItem(0));
    // The top level is the only level above a container's scans, so going up needs no record of
    // where the operator came from.
    SpeedButtonBackUp->setEnabled(true);
}

void TSelResponseDlg::OpenBtnClick()
{
    main_.RunItem(vexa::MainItem::Open);
    // Lists the open windows afresh after the command; this also leaves a container that was being
    // viewed and returns to the top level.
    FormShow();
}

// Decides by the measurement's type name, which must match this text exactly. Null means either
// that no row is current, which passes silently, or that the type is wrong, which is reported
// first.
TMeasurement* TSelResponseDlg::selectedResponse() const
{
    TMeasurement* m = SelectedMeasurement();
    if (!m)
        return nullptr;
    if (m->GetTypeName() == "Instrument Response Time Scan")
        return m;
    vexa::messageBox(QStringLiteral("This is not a lamp profile."), QStringLiteral("Error"),
                     vexa::MsgIcon::Error);
    return nullptr;
}

void TSelResponseDlg::OKBtnClick()
{
    // response_ changes only for an accepted selection, while the dialog closes with MrOk in
    // either case; the closing code alone does not tell that a response was picked.
    if (TMeasurement* m = selectedResponse())
        response_ = m;
    done(vexa::MrOk);
}

TSelL2ResponseDlg::TSelL2ResponseDlg(vexa::MainWindowPort& main, QWidget* parent)
    : TSelResponseDlg(main, parent)
{
    setObjectName(QStringLiteral("SelL2ResponseDlg"));
    btnClear = new QPushButton(QStringLiteral("No Response File"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    // Index 1 places the button directly after the first item of the row.
    buttons_->insertWidget(1, btnClear);
    connect(btnClear, &QPushButton::clicked, this, &TSelL2ResponseDlg::btnClearClick);
}

void TSelL2ResponseDlg::OKBtnClick()
{
    if (TMeasurement* m = selectedResponse()) {
        response_ = m;
        // Set together with response_, this marks an accepted selection, which MrOk by itself does
        // not.
        chosen_ = true;
    }
    done(vexa::MrOk);
}

void TSelL2ResponseDlg::btnClearClick()
{
    response_ = nullptr;
    chosen_ = false;
    // A closing code of its own separates dropping the response from picking one; response_ and
    // chosen_ are reset first so that an earlier pick does not linger.
    done(vexa::MrNo);
}

TSelFitScanDlg::TSelFitScanDlg(vexa::MainWindowPort& main, QWidget* parent)
    : TSelResponseDlg(main, parent)
{
    setObjectName(QStringLiteral("SelFitScanDlg"));
}

void TSelFitScanDlg::OKBtnClick()
{
    // With no current row this is null, both casts then give null, and the operator gets the same
    // message as for a wrong type.
    TMeasurement* m = SelectedMeasurement();
    if (auto* fit = dynamic_cast<TFitExponentialScan*>(m)) {
        fit_ = fit;
    } else if (auto* residuals = dynamic_cast<TFitResidualsScan*>(m)) {
        residuals_ = residuals;
    } else {
        vexa::messageBox(QStringLiteral("This is not a fit scan."), QStringLiteral("Error"),
                         vexa::MsgIcon::Error);
        // Unlike the response dialogs, this one stays open after a refusal, so MrOk here means
        // that fit_ or residuals_ was set.
        return;
    }
    done(vexa::MrOk);
}
