#pragma once
// The "Anisotropy" page both spectral anisotropy set-ups add to their
// pages: the excitation polariser group ("Ex Vertical"), the Em1-Em2
// polarisation scheme of measurement mode T with the fixed Emission 2
// angle, and the G-factor group, whose contents each dialog fills.
//
// Schemes of mode T: 0 Emission 1 vertical and Emission 2 horizontal at
// once; 1 Emission 1 vertical then horizontal while Emission 2 stays at the
// fixed angle; 2 both arms vertical then horizontal. Modes L1 and L2 always
// use scheme 2 on their one arm.

#include <QString>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TRegIniQAZ;

namespace vexa {

// A sample's scheme of mode T and Emission 2's fixed angle of scheme 1,
// kept in the registry as "EmPol" and "Em2PolAngle".
struct AnisotropyScheme {
    int32_t emPol = 2;
    float em2PolAngle = 0; // degrees
};

class AnisotropySetupPage {
public:
    // Builds the page as the last of `pages`.
    explicit AnisotropySetupPage(QTabWidget* pages);

    // The scheme the buttons select (0, 1 or 2).
    int SelectedScheme() const;
    // Mode T (2): the scheme buttons, the angle and both "V then H" labels
    // enabled and `scheme` selected. L1 / L2: the two captioned buttons and
    // the angle disabled, only the label of the arm in use enabled, scheme 2
    // selected.
    void ShowMode(int mode, int scheme);
    // Whether the scheme buttons are enabled (the mode shown is T).
    bool SchemesEnabled() const;
    // A Measurement Mode button was clicked: the scheme shown so far (when
    // the mode was T) is stored, then the new mode shows.
    void ModeClicked(int mode, AnisotropyScheme& scheme);
    // The sample's scheme for its mode and its angle.
    void ShowScheme(int mode, const AnisotropyScheme& scheme);
    // The scheme (read only in mode T) and the angle typed, checked by the
    // Emission 2 polariser (arm name "Emission2"); a refused angle shows the
    // page and focuses the box. Answers whether it passed.
    bool ReadScheme(int mode, AnisotropyScheme& scheme);
    static void LoadScheme(TRegIniQAZ& key, AnisotropyScheme& scheme);
    static void SaveScheme(TRegIniQAZ& key, const AnisotropyScheme& scheme);
    // Hides the polariser groups of the dialog's arm pages: the run sets
    // the polarisers.
    static void HideArmPolarisers(QWidget* dialog);
    // Shows the page when it was the one shown last (the dialog key's
    // "pageID"), after the dialog's own pages had their turn.
    void RestorePage(const std::string& setupKey);
    // Shows the page and focuses the control.
    void Focus(QWidget* control);

    QWidget* Page;
    QGroupBox* ExPolGroup;
    QCheckBox* ExVertical;
    QGroupBox* EmPol;
    QRadioButton* EmVHBtn;
    QRadioButton* Em2AngleBtn;
    QRadioButton* EmSplitBtn;
    QLabel* Em1VHLbl;
    QLabel* Em2VHLbl;
    QComboBox* Em2AnisoPolAngle;
    QGroupBox* GFactorGroup;
    QCheckBox* GFactor;
    // Where a dialog puts its G-factor controls, below GFactor.
    QVBoxLayout* GFactorLayout;

private:
    QTabWidget* pages_;
};

// Sets the help context of a control (the help file's topic number).
void SetHelpContext(QWidget* control, int context);

// A G-factor description of an angle scan: "Em2 V-<angle %.1f>°" (Latin-1).
std::string AngleScanDescription(bool exVertical, float angleDeg);

} // namespace vexa
