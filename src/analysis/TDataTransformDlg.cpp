/*
 * Gives the data processing dialogs their common frame: the source container of a plot window, the
 * choice of where results go, and the delivery of those results. FormShow sets SourceContainer
 * when the dialog is shown, so runs belong after that. DeliverResults calls BeginResults,
 * AddResultScan for each scan and EndResults, in that order, and ResultMode steers all three. In
 * mode 0 scans join the source container and its window is redrawn; in mode 1 they gather in
 * ResultContainer, which a new plot window then takes over.
 */
#include "analysis/TDataTransformDlg.h"
#include "analysis/TypingTaken.h"

#include "core/TMapContainer.h"

#include "core/MeasurementFiles.h"
#include "plots/PlotActions.h"
#include "platform/Registry.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TDataTransformDlg::TDataTransformDlg(TPlot2DDlg& window, QWidget* parent)
    : QDialog(parent), window_(&window), main_(window.mainWindow())
{
    setObjectName(QStringLiteral("DataTransformDlg"));
    setWindowTitle(QStringLiteral("Data Transform Dialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    // The layout that derived dialogs fill through body(); the result choice and the buttons stay
    // below it.
    body_ = new QVBoxLayout(Bevel1);
    layout->addWidget(Bevel1);

    rgResult = new QGroupBox(QStringLiteral("Results"), this);
    rgResult->setObjectName(QStringLiteral("rgResult"));
    auto* group = new QButtonGroup(rgResult);
    auto* items = new QHBoxLayout(rgResult);
    const char* captions[2] = {"Add to existing window", "Create new window"};
    for (int i = 0; i < 2; ++i) {
        resultItems_[i] = new QRadioButton(QString::fromLatin1(captions[i]), rgResult);
        // The button ids equal the ResultMode values: 0 adds to the existing window, 1 creates a
        // new one.
        group->addButton(resultItems_[i], i);
        items->addWidget(resultItems_[i]);
    }
    resultItems_[1]->setChecked(true);
    // idClicked reports user clicks only, not setChecked, so code that switches the choice must
    // update ResultMode itself, as FormShow does.
    connect(group, &QButtonGroup::idClicked, this, [this] { rgResultClick(); });
    layout->addWidget(rgResult);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default unless told otherwise, and a focused OK or Cancel
        // would then take Enter away from Apply.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch();
    OKBtn = button("OKBtn", "OK");
    CancelBtn = button("CancelBtn", "Cancel");
    ButtonApply = button("ButtonApply", "Apply");
    // Enter runs Apply; OK and Cancel close.
    ButtonApply->setDefault(true);
    // Closes without running anything; connectRun removes this connection when a dialog has a
    // handler.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

TDataTransformDlg::~TDataTransformDlg() = default;

void TDataTransformDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow(this);
}

void TDataTransformDlg::setHelpFile(const QString& name)
{
    helpFile_ = QCoreApplication::applicationDirPath() + QStringLiteral("/Help/") + name;
}

void TDataTransformDlg::FormShow(QObject* sender)
{
    setHelpFile(QStringLiteral("Data Processing.hlp"));
    // Only a call made for the dialog itself picks up the source; other senders just refresh the
    // help file and ResultMode.
    if (sender == this && window_) {
        SourceContainer = &window_->container();
        // Results from a map go to a new window only, so the choice is set to 1 and locked.
        if (vexa::isMapContainer(*SourceContainer)) {
            SetResultItemIndex(1);
            rgResult->setEnabled(false);
        }
    }
    // Read after the possible switch above, which raises no click.
    ResultMode = ResultItemIndex();
}

void TDataTransformDlg::rgResultClick()
{
    ResultMode = ResultItemIndex();
}

int TDataTransformDlg::ResultItemIndex() const
{
    return resultItems_[0]->isChecked() ? 0 : 1;
}

void TDataTransformDlg::SetResultItemIndex(int index)
{
    // An index other than 0 selects the new window.
    resultItems_[index == 0 ? 0 : 1]->setChecked(true);
}

void TDataTransformDlg::BeginResults()
{
    // Drops what an unfinished earlier run may have left. In mode 0 the container stays empty,
    // since scans go straight to the source.
    ResultContainer.reset();
    if (ResultMode == 1 && SourceContainer)
        ResultContainer = CopyContainer(*SourceContainer);
}

void TDataTransformDlg::AddResultScan(std::unique_ptr<TMeasurement> scan)
{
    // Stays null when the mode has no container to receive the scan; the scan is then discarded on
    // return.
    TMeasContainer* target = nullptr;
    if (ResultMode == 0 && SourceContainer) {
        target = SourceContainer;
        target->AddScan(std::move(scan));
    } else if (ResultMode == 1 && ResultContainer) {
        target = ResultContainer.get();
        // The result takes a copy, and the scan passed in is destroyed on return. It must not be
        // null here.
        target->AddScan(CopyScan(*scan));
    }
    if (target)
        target->Saved = false;
}

void TDataTransformDlg::EndResults(bool appendName, const std::string& name)
{
    if (ResultMode == 0) {
        // A source container whose scans now form a map stays as it is: the
        // window keeps its container (a map forms in a new window).
        if (TPlot2DDlg* w = window_) {
            w->ReloadTraces();
            w->Redraw();
            w->raise();
        }
        return;
    }
    if (ResultMode != 1 || !ResultContainer)
        return;
    // A run that produced no scans opens no window.
    if (ResultContainer->ScanCount() == 0) {
        ResultContainer.reset();
        return;
    }
    // Either extends the description the container got from BeginResults or replaces it.
    if (appendName)
        ResultContainer->AppendToDescription(name);
    else
        ResultContainer->SetDescription(name);
    // A result that is a map already (the scans a delete leaves, a copy of
    // a map) stays as it is: converting it again would sort, rename and
    // re-axis scans that were converted once.
    if (!dynamic_cast<const TMapContainer*>(ResultContainer.get()))
        if (std::unique_ptr<TMeasContainer> map = ConvertContainerToMap(*ResultContainer);
            map && map->ScanCount() > 0)
            ResultContainer = std::move(map);
    ResultContainer->CreatePlotWindow();
    ResultContainer.release(); // the window owns it now
}

vexa::NamingOptions TDataTransformDlg::Naming() const
{
    bool option = true; // the window options' default
    try {
        // A missing value, one of another type or a registry error leaves the default true; a
        // DWord of 0 turns the option off.
        const auto v = vexa::Registry::instance().readValue(
            vexa::Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions", "ApplyFilenames");
        if (v && v->type == vexa::RegType::DWord)
            option = v->dword != 0;
    } catch (const vexa::ERegistryError&) {
    }
    return {option, ResultMode == 0 ? vexa::ResultMode::AddToSource : vexa::ResultMode::NewWindow};
}

void TDataTransformDlg::AppendSourceName(TMeasurement& scan, const TMeasContainer& container) const
{
    // The qualifier is needed: without it the name would find this member function, not the one in
    // vexa.
    vexa::AppendSourceName(scan, container, Naming());
}

void TDataTransformDlg::DeliverResults(vexa::ProcessingResult result)
{
    // A run that did not take place leaves the source, its window and ResultContainer as they
    // were.
    if (!result.ran)
        return;
    BeginResults();
    for (auto& scan : result.scans)
        AddResultScan(std::move(scan));
    EndResults(result.appendName, result.name);
}

void TDataTransformDlg::connectRun(std::function<bool()> handler)
{
    // Meant to be called once per dialog, since a second call would add its handler beside the
    // first. The lambdas keep their own copies of handler because they outlive this call.
    disconnect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(OKBtn, &QPushButton::clicked, this, [this, handler] {
        if (typingTaken(OKBtn) && handler())
            accept();
    });
    connect(ButtonApply, &QPushButton::clicked, this, [this, handler] {
        if (typingTaken(ButtonApply))
            handler();
    });
}

bool TDataTransformDlg::refuseZero(TFloSpEdit& field, const char* why)
{
    // Both texts go into one arg call, so a percent sign in the field's name is not taken for a
    // placeholder.
    vexa::messageBox(QStringLiteral("'%1' cannot be 0: %2.").arg(field.Name(), QString::fromLatin1(why)),
                     QStringLiteral("Error"), vexa::MsgIcon::Error);
    field.setFocus(Qt::OtherFocusReason);
    // Always false, so a handler can return this call directly to keep the dialog open.
    return false;
}

bool TDataTransformDlg::typingTaken(QPushButton* pressed)
{
    return vexa::TypingTaken(*this, pressed);
}

TPlot2DDlg* TDataTransformDlg::SourceWindow() const
{
    return window_;
}
