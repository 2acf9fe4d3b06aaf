/*
 * Keeps eight settings in the dialog's own controls, which the accessors read directly, so a
 * change is visible to callers as soon as it is made, even before OK or Apply. The constructor
 * sets the defaults, lays the registry values over them and takes a first snapshot. Each show
 * takes a new one and Apply moves it forward, so Cancel has a state to go back to. OK and Apply
 * both write through SaveOptions.
 */
#include "shell/TWindowOptions.h"

#include "platform/Registry.h"
#include "shell/ShellServices.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The options have a subkey of their own below the program's configuration key.
const std::string kKey = std::string(vexa::kConfigKey) + "\\WindowOptions";

// name is the control's object name and value the name in the registry; the two may differ, as
// with DeleteOnSplit, which is stored as CloseOnSplit. def holds until a stored value replaces it.
struct BoxDef {
    const char* name;
    const char* caption;
    const char* value;
    bool def;
    int helpContext;
};

// The accessors pick their box by position, for example DeleteOnJoin() reads box 3, so reordering
// the entries changes what each accessor returns. The count of 6 is repeated in the loops and
// arrays.
const BoxDef kBoxes[6] = {
    {"JoinOnOpen", "Join multiple files on open", "JoinOnOpen", true, 100},
    {"DeleteOnSplit", "Close source window on split", "CloseOnSplit", true, 101},
    {"DeleteOnExtract", "Close source window on extract", "CloseOnExtract", false, 102},
    {"DeleteOnJoin", "Close source windows on join visible", "CloseOnJoin", true, 103},
    {"ApplyFilenames", "Append filenames to scans on combining", "ApplyFilenames", true, 104},
    {"CorrectOnOpen", "Autocorrect old files on open", "CorrectOnOpen", true, 100},
};

} // namespace

TWindowOptions::TWindowOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName("WindowOptions");
    setWindowTitle("Window Options");
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    auto* all = new QVBoxLayout(this);
    for (int i = 0; i < 6; ++i) {
        boxes_[i] = new QCheckBox(kBoxes[i].caption, this);
        boxes_[i]->setObjectName(kBoxes[i].name);
        // The default must be set before LoadOptions runs, which leaves a box alone when its value
        // is missing or of another type.
        boxes_[i]->setChecked(kBoxes[i].def);
        boxes_[i]->setProperty("helpContext", kBoxes[i].helpContext);
        all->addWidget(boxes_[i]);
    }

    historyCount_ = new TFloSpEdit(this);
    historyCount_->setObjectName("FHistoryCount");
    historyCount_->SetDecPlaces(0);
    historyCount_->SetIncrement(1);
    historyCount_->SetMaxValue(20);
    historyCount_->SetMinValue(0);
    // Five entries unless the registry holds a count; the limits of 0 and 20 are set beforehand.
    historyCount_->SetValue(5);
    auto* history = new QHBoxLayout;
    history->addWidget(new QLabel("Recently used file list:", this));
    history->addWidget(historyCount_);
    history->addWidget(new QLabel("entries.", this));
    all->addLayout(history);

    tempTolerance_ = new TFloSpEdit(this);
    tempTolerance_->setObjectName("FTempTolerance");
    tempTolerance_->SetDecPlaces(2);
    tempTolerance_->SetIncrement(1);
    tempTolerance_->SetValue(0);
    auto* tol = new QHBoxLayout;
    tol->addWidget(new QLabel("Temperature Tolerance  +/-", this));
    tol->addWidget(tempTolerance_);
    // The literal is split because C is a hexadecimal digit: written in one piece, the escape
    // would run on into it. In Latin-1, B0 is the degree sign.
    tol->addWidget(new QLabel(QString::fromLatin1("\xB0" "C/K"), this));
    all->addLayout(tol);

    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* apply = new QPushButton("Apply", this);
    ok->setObjectName("OKBtn");
    cancel->setObjectName("CancelBtn");
    apply->setObjectName("ApplyBtn");
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // Enter presses Apply, which stores the values and leaves the dialog open; OK and Cancel give
    // up auto-default so that focus on them does not change this.
    apply->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TWindowOptions::accept);
    connect(cancel, &QPushButton::clicked, this, &TWindowOptions::reject);
    connect(apply, &QPushButton::clicked, this, [this] {
        SaveOptions();
        // From here on Cancel returns to the applied values. The snapshot follows the save, so a
        // save that throws leaves the earlier state to go back to.
        shownWith_ = snapshot();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    all->addLayout(buttons);

    // Loading comes after all controls exist, since it writes into them, and before the snapshot,
    // which is to hold the loaded values.
    LoadOptions();
    shownWith_ = snapshot();
}

void TWindowOptions::LoadOptions()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const vexa::Hive hive = vexa::Hive::CurrentUser;
    reg.createKey(hive, kKey);
    for (int i = 0; i < 6; ++i) {
        const auto v = reg.readValue(hive, kKey, kBoxes[i].value);
        // A value of another type is treated like a missing one. Any non-zero number checks the
        // box.
        if (v && v->type == vexa::RegType::DWord)
            boxes_[i]->setChecked(v->dword != 0);
    }
    const auto count = reg.readValue(hive, kKey, "HistoryListCount");
    if (count && count->type == vexa::RegType::DWord)
        historyCount_->SetValue(static_cast<int32_t>(count->dword));
    const auto tol = reg.readValue(hive, kKey, "TemperatureTolerance");
    // The tolerance is stored as the raw bytes of a double; data of any other length is ignored,
    // so the copy below neither overruns nor leaves part of d unset.
    if (tol && tol->type == vexa::RegType::Binary && tol->data.size() == sizeof(double)) {
        double d;
        std::memcpy(&d, tol->data.data(), sizeof d);
        tempTolerance_->SetValue(d);
    }
}

void TWindowOptions::SaveOptions()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const vexa::Hive hive = vexa::Hive::CurrentUser;
    reg.createKey(hive, kKey);
    for (int i = 0; i < 6; ++i)
        reg.writeDWord(hive, kKey, kBoxes[i].value, boxes_[i]->isChecked() ? 1 : 0);
    reg.writeDWord(hive, kKey, "HistoryListCount", static_cast<uint32_t>(HistoryCount()));
    const double d = TemperatureTolerance();
    // The string serves as a byte buffer of exactly the size LoadOptions asks for; both sides use
    // the machine's own byte order.
    std::string bytes(sizeof d, '\0');
    std::memcpy(bytes.data(), &d, sizeof d);
    reg.writeBinary(hive, kKey, "TemperatureTolerance", bytes);
}

bool TWindowOptions::JoinOnOpen() const { return box(0)->isChecked(); }
bool TWindowOptions::DeleteOnSplit() const { return box(1)->isChecked(); }
bool TWindowOptions::DeleteOnExtract() const { return box(2)->isChecked(); }
bool TWindowOptions::DeleteOnJoin() const { return box(3)->isChecked(); }
bool TWindowOptions::ApplyFilenames() const { return box(4)->isChecked(); }
bool TWindowOptions::CorrectOnOpen() const { return box(5)->isChecked(); }

int TWindowOptions::HistoryCount() const
{
    // A whole-number field: a fraction typed there is refused, never cut.
    return historyCount_->GetValueInt();
}

double TWindowOptions::TemperatureTolerance() const
{
    return tempTolerance_->GetValue();
}

// The two number fields are kept as text, so a half-typed or invalid entry is captured as it
// stands without being parsed.
TWindowOptions::Snapshot TWindowOptions::snapshot() const
{
    Snapshot s{};
    for (int i = 0; i < 6; ++i)
        s.boxes[i] = boxes_[i]->isChecked();
    s.history = historyCount_->text();
    s.tolerance = tempTolerance_->text();
    return s;
}

// Changes the controls only; the registry is not touched.
void TWindowOptions::restore(const Snapshot& s)
{
    for (int i = 0; i < 6; ++i)
        boxes_[i]->setChecked(s.boxes[i]);
    historyCount_->SetText(s.history);
    tempTolerance_->SetText(s.tolerance);
}

void TWindowOptions::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Built at each show because the program folder is set after construction; until the first
    // show HelpFile() is empty.
    helpFile_ = programFolder_ + "/Help/Pryn.hlp";
    // Taken at each show, so Cancel undoes what was changed in this showing and not what an
    // earlier OK accepted.
    shownWith_ = snapshot();
}

void TWindowOptions::accept()
{
    // Saving comes first: if it throws, the dialog stays open with the entries in place.
    SaveOptions();
    QDialog::accept();
}

void TWindowOptions::reject()
{
    // Back to the values from before the dialog opened (or from the last
    // Apply), also when they were never stored.
    restore(shownWith_);
    QDialog::reject();
}
