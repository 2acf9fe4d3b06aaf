/*
 * Turns the rows picked in the operand list into a new container or into scans added to the
 * source. Each OK/Apply handler leaves early when there is nothing to act on, takes a snapshot of
 * the items and their flags through selectionOf, hands it to an editing workflow and passes the
 * outcome on through EndResults or DeliverResults. The extract and delete dialogs also switch OK
 * and Apply on and off as the list moves between levels, after the base call has done its part.
 */
#include "analysis/TExtractDlg.h"

#include "analysis/ScanEditing.h"
#include "core/TMeasContainer.h"
#include "core/TSingleMeas.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2DDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The listed items and their selection, as the editing workflows read them.
struct Selection {
    std::vector<TMeasurement*> items;
    // A plain array, because std::vector<bool> packs its flags and cannot back a std::span<const
    // bool>.
    std::unique_ptr<bool[]> selected;
    // The spans point into this object, so it must stay alive until the workflow that reads them
    // has returned.
    vexa::ListSelection list() const
    {
        return {std::span<TMeasurement* const>(items), std::span<const bool>(selected.get(), items.size())};
    }
};

Selection selectionOf(const TDataSubtractDlg& d)
{
    Selection s;
    s.items = d.ListItems();
    // The array starts out all false, so items beyond the end of the flags count as not selected:
    // 5 items with 3 flags leave the last two unselected.
    s.selected = std::make_unique<bool[]>(s.items.size());
    const std::vector<bool> flags = d.SelectedRows();
    for (size_t i = 0; i < s.items.size() && i < flags.size(); ++i)
        s.selected[i] = flags[i];
    return s;
}

} // namespace

// --- Extract -------------------------------------------------------------------

TExtractDlg::TExtractDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Extract Measurement Item", "Extract:", "");
    LabelFirst->hide();
    LabelActiveWindow->hide();
    // Extraction always builds a new container.
    SetResultItemIndex(1);
    rgResult->hide();
    ListViewMeas->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TExtractDlg::enableRun(bool on)
{
    OKBtn->setEnabled(on);
    ButtonApply->setEnabled(on);
}

// The base double-click handler is called by its qualified name, so a descendant's override does
// not run while the dialog is being shown; TDataScanDeleteDlg applies its own test to the buttons
// afterwards.
void TExtractDlg::showEvent(QShowEvent* event)
{
    TDataSubtractDlg::showEvent(event);
    // A first item that is a container is opened at once (it is selected).
    if (!ListItems().empty() && dynamic_cast<TMeasContainer*>(ListItems().front()))
        TDataSubtractDlg::ListViewMeasDblClick();
    enableRun(true);
}

void TExtractDlg::SpeedButtonBackUpClick()
{
    TDataSubtractDlg::SpeedButtonBackUpClick();
    // OK and Apply stay off until a container is opened by double click or the dialog is shown
    // again.
    enableRun(false);
}

void TExtractDlg::ListViewMeasDblClick()
{
    // A double click on a plain scan changes neither the list nor the buttons.
    if (!dynamic_cast<TMeasContainer*>(SelectedItem()))
        return;
    TDataSubtractDlg::ListViewMeasDblClick();
    enableRun(true);
}

bool TExtractDlg::OKBtnClick(bool fromOk)
{
    if (!SourceContainer || !SelectedItem())
        return true;
    const Selection selection = selectionOf(*this);
    vexa::ExtractResult extracted = vexa::ExtractScans(*SourceContainer, selection.list());
    if (!extracted.container)
        return true;
    // EndResults goes by ResultMode, so it is set here whatever the hidden choice says.
    ResultMode = 1;
    ResultContainer = std::move(extracted.container);
    EndResults(false, extracted.name);
    return true;
}

// --- Delete --------------------------------------------------------------------

TDataScanDeleteDlg::TDataScanDeleteDlg(TPlot2DDlg& window, QWidget* parent) : TExtractDlg(window, parent)
{
    setTexts("Delete Data Scan", "Delete:", "");
}

void TDataScanDeleteDlg::showEvent(QShowEvent* event)
{
    TExtractDlg::showEvent(event);
    // Only a listed container's scans can be deleted, and never its last.
    enableRun(ListedContainer() != nullptr && SourceContainer && SourceContainer->ScanCount() != 1);
}

void TDataScanDeleteDlg::SpeedButtonBackUpClick()
{
    TExtractDlg::SpeedButtonBackUpClick();
}

void TDataScanDeleteDlg::ListViewMeasDblClick()
{
    TExtractDlg::ListViewMeasDblClick();
    enableRun(ListedContainer() != nullptr && ListedContainer()->ScanCount() > 1);
}

bool TDataScanDeleteDlg::OKBtnClick(bool fromOk)
{
    TMeasContainer* listed = ListedContainer();
    if (!listed || !SelectedItem())
        return true;
    const Selection selection = selectionOf(*this);
    vexa::DeleteResult result = vexa::DeleteScans(*listed, selection.list());
    if (result.closeSource) {
        // Walks a copy of the window list, so that closing a window may change the list itself
        // without disturbing the loop.
        for (TPlot2DDlg* w : std::vector<TPlot2DDlg*>(TPlot2DDlg::openWindows()))
            if (&w->container() == listed) {
                w->CloseWithoutQuestion();
            }
        // Dropped together with the closed windows; it stays null unless a window is found further
        // down to take it from.
        SourceContainer = nullptr;
    }
    if (!result.container)
        return true;
    // Read before the container is moved away, which leaves result.container null.
    const std::string name = result.container->GetDescription();
    ResultMode = 1;
    ResultContainer = std::move(result.container);
    EndResults(false, name);
    // The new window's scans, none selected: the next run acts there.
    if (!TPlot2DDlg::openWindows().empty()) {
        SourceContainer = &TPlot2DDlg::openWindows().back()->container();
        ListContainer(*SourceContainer, false);
    }
    return true;
}

// --- Insert --------------------------------------------------------------------

TDataScanInsertDlg::TDataScanInsertDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Insert data scans", "Insert:", "");
    ListViewMeas->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool TDataScanInsertDlg::OKBtnClick(bool fromOk)
{
    TMeasurement* first = SelectedItem();
    if (!SourceContainer || !first)
        return true;
    const Selection selection = selectionOf(*this);
    vexa::ProcessingResult result = vexa::InsertScans(*SourceContainer, selection.list(), Naming());
    // Kept aside because result is moved into DeliverResults; after an Apply that ran, the list is
    // then set up again from the item picked first.
    const bool ran = result.ran;
    DeliverResults(std::move(result));
    if (!fromOk && ran)
        listOperandContainer(first);
    return true;
}
