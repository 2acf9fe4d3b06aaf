/*
 * Builds the Anisotropy tab of a set-up dialog and carries the emission polarisation scheme
 * between its controls, an AnisotropyScheme and the stored settings. Only mode 2 opens a choice of
 * scheme; in other modes the buttons show scheme 2 while the operator's choice waits in the
 * AnisotropyScheme. ShowScheme fills the controls, ModeClicked follows a change of mode, and
 * ReadScheme takes the input back or refuses it with the focus on the angle box.
 */
#include "acquisition/AnisotropySetupPage.h"

#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa {

AnisotropySetupPage::AnisotropySetupPage(QTabWidget* pages) : pages_(pages)
{
    Page = named(new QWidget, "Anisotropy");
    auto* layout = new QGridLayout(Page);

    ExPolGroup = named(new QGroupBox(QStringLiteral("Ex Polariser"), Page), "ExPolGroup");
    auto* ex = new QVBoxLayout(ExPolGroup);
    ExVertical = named(new QCheckBox(QStringLiteral("Ex Vertical"), ExPolGroup), "ExVertical");
    ExVertical->setChecked(true);
    ex->addWidget(ExVertical);
    layout->addWidget(ExPolGroup, 0, 0);

    EmPol = named(new QGroupBox(QStringLiteral("Em1-Em2 Polarisation"), Page), "EmPol");
    auto* em = new QGridLayout(EmPol);
    auto* schemes = new QButtonGroup(EmPol);
    EmVHBtn = named(new QRadioButton(QStringLiteral("Vertical    Horizontal"), EmPol), "EmVHBtn");
    Em2AngleBtn = named(new QRadioButton(QString::fromUtf8("V then H  Angle (\u00b0)"), EmPol), "Em2AngleBtn");
    // Has no text of its own: the two labels beside it serve as its caption, so that ShowMode can
    // grey each arm's half separately.
    EmSplitBtn = named(new QRadioButton(EmPol), "EmSplitBtn");
    for (QRadioButton* b : {EmVHBtn, Em2AngleBtn, EmSplitBtn})
        schemes->addButton(b);
    Em2AnisoPolAngle = named(new QComboBox(EmPol), "Em2AnisoPolAngle");
    // The list only offers angles; any text can be typed and is checked in ReadScheme.
    Em2AnisoPolAngle->setEditable(true);
    Em2AnisoPolAngle->addItems({"0.0", "35.0", "55.0", "90.0"});
    Em2AnisoPolAngle->setEditText(QStringLiteral("0.0"));
    Em1VHLbl = named(new QLabel(QStringLiteral("V then H"), EmPol), "Em1VHLbl");
    Em2VHLbl = named(new QLabel(QStringLiteral("V then H"), EmPol), "Em2VHLbl");
    em->addWidget(EmVHBtn, 0, 0, 1, 3);
    em->addWidget(Em2AngleBtn, 1, 0);
    em->addWidget(Em2AnisoPolAngle, 1, 1);
    em->addWidget(EmSplitBtn, 2, 0);
    em->addWidget(Em1VHLbl, 2, 1);
    em->addWidget(Em2VHLbl, 2, 2);
    // The starting state matches what ShowMode gives outside mode 2, with scheme 2 checked and its
    // button left enabled.
    EmVHBtn->setEnabled(false);
    Em2AngleBtn->setEnabled(false);
    Em2AnisoPolAngle->setEnabled(false);
    EmSplitBtn->setChecked(true);
    layout->addWidget(EmPol, 0, 1);

    GFactorGroup = named(new QGroupBox(Page), "GFactorGroup");
    GFactorLayout = new QVBoxLayout(GFactorGroup);
    GFactor = named(new QCheckBox(QStringLiteral("G Factor"), GFactorGroup), "GFactor");
    GFactorLayout->addWidget(GFactor);
    layout->addWidget(GFactorGroup, 1, 0, 1, 2);

    SetHelpContext(ExPolGroup, 131);
    SetHelpContext(EmVHBtn, 132);
    SetHelpContext(Em2AngleBtn, 133);
    SetHelpContext(Em2AnisoPolAngle, 134);
    SetHelpContext(EmSplitBtn, 135);
    // Page was created without a parent; addTab hands it to the tab widget.
    pages_->addTab(Page, QStringLiteral("Anisotropy"));
}

int AnisotropySetupPage::SelectedScheme() const
{
    if (EmVHBtn->isChecked())
        return 0;
    if (Em2AngleBtn->isChecked())
        return 1;
    return 2;
}

// Asks relative to the window, so a dialog disabled as a whole is not mistaken for a mode without
// schemes.
bool AnisotropySetupPage::SchemesEnabled() const
{
    return EmVHBtn->isEnabledTo(EmVHBtn->window());
}

void AnisotropySetupPage::ShowMode(int mode, int scheme)
{
    const bool t = mode == 2;
    EmVHBtn->setEnabled(t);
    Em2AngleBtn->setEnabled(t);
    Em2AnisoPolAngle->setEnabled(t);
    Em1VHLbl->setEnabled(t || mode == 0);
    Em2VHLbl->setEnabled(t || mode == 1);
    // Changes only the local copy and so only the display; the caller's stored scheme survives for
    // a return to mode 2.
    if (!t)
        scheme = 2;
    QRadioButton* const buttons[] = {EmVHBtn, Em2AngleBtn, EmSplitBtn};
    // Keeps the index inside the array: -1 or 3 selects button 2.
    buttons[scheme >= 0 && scheme <= 2 ? scheme : 2]->setChecked(true);
}

// The choice must be read before ShowMode overwrites the buttons, and only while they are enabled.
// With scheme 1 picked in mode 2, a click on mode 0 stores 1 and shows 2; a click on mode 1 then
// stores nothing, and mode 2 shows 1 again.
void AnisotropySetupPage::ModeClicked(int mode, AnisotropyScheme& scheme)
{
    if (SchemesEnabled())
        scheme.emPol = SelectedScheme();
    ShowMode(mode, scheme.emPol);
}

void AnisotropySetupPage::ShowScheme(int mode, const AnisotropyScheme& scheme)
{
    // One decimal is shown, so 54.74 appears as 54.7, and this text is what ReadScheme later
    // checks.
    Em2AnisoPolAngle->setEditText(QString::fromLatin1(format("%.1f", double(scheme.em2PolAngle))));
    ShowMode(mode, scheme.emPol);
}

bool AnisotropySetupPage::ReadScheme(int mode, AnisotropyScheme& scheme)
{
    // In other modes the checked button is only a display, so the stored scheme is left alone. The
    // angle below is checked in every mode.
    if (mode == 2)
        scheme.emPol = SelectedScheme();
    const std::string typed = Em2AnisoPolAngle->currentText().toStdString();
    std::string text = typed;
    // Without created devices or a second emission arm there is no polariser to check against, so
    // the text only has to pass as a number.
    TArmDevice* arm = devicesCreated() ? devices().Arms[2].get() : nullptr;
    if (!arm) {
        // A local copy, so that refused text leaves the stored angle unchanged.
        double angle = scheme.em2PolAngle;
        if (!readTypedNumber(text, "Emission2 polariser angle", angle)) {
            Focus(Em2AnisoPolAngle);
            return false;
        }
        scheme.em2PolAngle = float(angle);
        return true;
    }
    const int32_t r = arm->Polariser->CheckAngleText(text, "Emission2", scheme.em2PolAngle);
    // The check may rewrite its text; the box is touched only when it did.
    if (text != typed)
        Em2AnisoPolAngle->setEditText(QString::fromStdString(text));
    if (r != 0)
        Focus(Em2AnisoPolAngle);
    return r == 0;
}

void AnisotropySetupPage::LoadScheme(TRegIniQAZ& key, AnisotropyScheme& scheme)
{
    // A missing value gives 2, and a stored one is forced into range, 7 to 2 and -1 to 0, since it
    // selects a button.
    scheme.emPol = std::clamp(key.ReadInteger("", "EmPol", 2), 0, 2);
    scheme.em2PolAngle = float(vexa::ReadFloatSetting(key, "", "Em2PolAngle", 0));
}

void AnisotropySetupPage::SaveScheme(TRegIniQAZ& key, const AnisotropyScheme& scheme)
{
    key.WriteInteger("", "EmPol", scheme.emPol);
    key.WriteFloat("", "Em2PolAngle", scheme.em2PolAngle);
}

void AnisotropySetupPage::HideArmPolarisers(QWidget* dialog)
{
    // The groups are found by object name, and one that the dialog does not have is passed over.
    for (const char* group : {"ExPol", "Em1Pol", "Em2Pol"})
        if (auto* box = dialog->findChild<QGroupBox*>(QString::fromLatin1(group)))
            box->setVisible(false);
}

// Any other stored page leaves the current tab as it is.
void AnisotropySetupPage::RestorePage(const std::string& setupKey)
{
    if (TRegIniQAZ(setupKey).ReadString("", "pageID", "") == "Anisotropy")
        pages_->setCurrentWidget(Page);
}

// The tab comes forward first, so that the operator sees the control that needs correcting.
void AnisotropySetupPage::Focus(QWidget* control)
{
    pages_->setCurrentWidget(Page);
    control->setFocus();
}

void SetHelpContext(QWidget* control, int context)
{
    control->setProperty("helpContext", context);
}

std::string AngleScanDescription(bool exVertical, float angleDeg)
{
    // The degree sign is a single Latin-1 byte here, so the result has to be read as Latin-1 and
    // not as UTF-8. A vertical exciter and 35 give "Em2 V-35.0" and the sign.
    return format(exVertical ? "Em2 V-%.1f\xB0" : "Em2 H-%.1f\xB0", double(angleDeg));
}

} // namespace vexa
