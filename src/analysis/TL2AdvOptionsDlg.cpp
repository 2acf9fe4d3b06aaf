/*
 * Holds the advanced settings of a level-2 fit in its controls and nowhere else. The caller fills
 * them through SetOptions before the dialog runs and reads them back through the getters
 * afterwards. The weighting travels as an index into the radio buttons in one direction and as a
 * test of those buttons in the other.
 */
#include "analysis/TL2AdvOptionsDlg.h"

#include "widgets/DialogButtons.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TL2AdvOptionsDlg::TL2AdvOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("L2AdvOptionsDlg"));
    setWindowTitle(QStringLiteral("Advanced Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* response = new QGroupBox(QStringLiteral("Instrument response"), this);
    auto* r = new QHBoxLayout(response);
    r->addWidget(new QLabel(QStringLiteral("Fit using background value"), response));
    fsBkGnd = new TFloSpEdit(response);
    fsBkGnd->setObjectName(QStringLiteral("fsBkGnd"));
    fsBkGnd->SetIncrement(0.01);
    r->addWidget(fsBkGnd);
    layout->addWidget(response);

    rgWeighting = new QGroupBox(QStringLiteral("Weighting"), this);
    rgWeighting->setObjectName(QStringLiteral("rgWeighting"));
    auto* w = new QVBoxLayout(rgWeighting);
    // The position of a caption is its weighting's number: SetOptions casts the enum to this index
    // and Weighting() tests items 1 and 2 by position. Reordering the captions means changing both
    // methods.
    const char* captions[3] = {"Poissonian", "Gaussian", "Appended Variances"};
    for (int i = 0; i < 3; ++i) {
        weightingItems_[i] = new QRadioButton(QString::fromLatin1(captions[i]), rgWeighting);
        w->addWidget(weightingItems_[i]);
    }
    // Gives the group a checked item from the start; the buttons share a parent, so checking
    // another one later unchecks this one.
    weightingItems_[0]->setChecked(true);
    layout->addWidget(rgWeighting);

    auto* impulse = new QGroupBox(QStringLiteral("Delta Impulse"), this);
    auto* i = new QHBoxLayout(impulse);
    cbAddModel = new QCheckBox(QStringLiteral("Add to results window"), impulse);
    cbAddModel->setObjectName(QStringLiteral("cbAddModel"));
    i->addWidget(cbAddModel);
    layout->addWidget(impulse);

    vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TL2AdvOptionsDlg::SetOptions(bool responsePresent, double background, vexa::L2Weighting weighting,
                                  bool addModel)
{
    fsBkGnd->SetValue(background);
    // Without a response the edit is locked but still receives the background, so Background() has
    // a value to read in both cases.
    fsBkGnd->SetEnabled(responsePresent);
    const int index = static_cast<int>(weighting);
    // An index outside 0 to 2 falls back to the first item; a weighting of 3, for instance,
    // selects "Poissonian".
    weightingItems_[index >= 0 && index < 3 ? index : 0]->setChecked(true);
    cbAddModel->setChecked(addModel);
}

double TL2AdvOptionsDlg::Background()
{
    return fsBkGnd->GetValue();
}

vexa::L2Weighting TL2AdvOptionsDlg::Weighting() const
{
    if (weightingItems_[1]->isChecked())
        return vexa::L2Weighting::Gaussian;
    if (weightingItems_[2]->isChecked())
        return vexa::L2Weighting::Variances;
    // Item 0 needs no test, as it is the answer whenever neither of the other two is checked.
    return vexa::L2Weighting::Poisson;
}

bool TL2AdvOptionsDlg::AddModel() const
{
    return cbAddModel->isChecked();
}
