/*
 * Asks for the Vug files while the dialog is being constructed, then lets the operator choose how
 * to open them. The chosen paths stay in files_, which tells the caller through Ready() whether
 * showing the dialog makes sense. OK hands the paths and the checked item to TImportVUGDlg and
 * closes with its code.
 */
#include "importexport/TVugOpenAsDlg.h"

#include "core/FilePath.h"
#include "importexport/TImportVUGDlg.h"
#include "platform/UiService.h"
#include "widgets/DialogButtons.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The position in this list becomes the button id and is later cast to vexa::VugOpenAs, so both
// orders must change together.
constexpr const char* kOpenAsItems[] = {
    "Lifetime/Spectral Measurement file", "Correction file", "Lifetime/Spectral Anisotropy file",
    "Emission/Synchronous Map file", "Temperature Map file", "TRES file"};

// The Vug kinds by extension. The file systems here tell case apart, so
// each pattern is given in both cases.
constexpr const char* kFilter =
    "VUG (*);;"
    "VUG Correction (*.cor *.COR);;"
    "VUG Spectral Aniso. (*.VV *.VH *.HH *.HV *.vv *.vh *.hh *.hv);;"
    "VUG Emiss/Sync Map (*.?\?\?);;"
    "VUG Temp. Map (*.?\?\?);;"
    "VUG TRES (*.?\?\?);;"
    "VUG LT. Aniso. (*.VV *.VH *.HH *.HV *.vv *.vh *.hh *.hv)";

} // namespace

TVugOpenAsDlg::TVugOpenAsDlg(const vexa::VugImportOptions& options, QWidget* parent)
    : QDialog(parent), options_(options)
{
    setObjectName(QStringLiteral("TVugOpenAsDlg"));
    setWindowTitle(QStringLiteral("Import VUG file"));
    auto* layout = new QVBoxLayout(this);
    rgOpenAs = vexa::named(new QGroupBox(QStringLiteral("Open as"), this), "rgOpenAs");
    auto* items = new QVBoxLayout(rgOpenAs);
    group_ = new QButtonGroup(this);
    for (size_t i = 0; i < OpenAsItems.size(); ++i) {
        OpenAsItems[i] = new QRadioButton(QString::fromLatin1(kOpenAsItems[i]), rgOpenAs);
        group_->addButton(OpenAsItems[i], int(i));
        items->addWidget(OpenAsItems[i]);
    }
    layout->addWidget(rgOpenAs);
    vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &TVugOpenAsDlg::OKBtnClick);
    // Must come last: chooseFiles checks the first radio button, which has to exist by then.
    chooseFiles();
}

void TVugOpenAsDlg::chooseFiles()
{
    vexa::FileDialogCall call;
    call.caption = QStringLiteral("Open");
    call.folder = vexa::pathToQString(vexa::ReadVugImportDir());
    call.filter = QString::fromLatin1(kFilter);
    const auto chosen = vexa::ui().openFileNames(call);
    // After a cancel files_ stays empty, so Ready() answers false and the stored folder is left
    // alone.
    if (!chosen || chosen->isEmpty())
        return;
    for (const QString& f : *chosen)
        files_.push_back(vexa::pathFromQString(f));
    OpenAsItems[0]->setChecked(true);
    vexa::StoreVugImportDir(files_);
    folder_ = QFileInfo(chosen->first()).absolutePath();
}

void TVugOpenAsDlg::OKBtnClick()
{
    // checkedId gives -1 when no button of the group is checked.
    const int choice = group_->checkedId();
    if (choice < 0) {
        vexa::messageBox(QStringLiteral("File format must be selected"), QStringLiteral("Import VUG File"),
                         vexa::MsgIcon::Warning);
        return;
    }
    done(TImportVUGDlg(static_cast<vexa::VugOpenAs>(choice), options_).Import(files_));
}
