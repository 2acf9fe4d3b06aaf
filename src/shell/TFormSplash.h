#pragma once
// The splash shown while the main window starts and the about box, both with
// the program's version and build number from the build.

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

namespace vexa {

// The program's version as the splash shows it: "Version %d.%.1d%.1d" of
// major, minor and release, and the build number.
struct VersionRecord {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    bool preRelease = false;
};

// The version compiled in: the project version "6.10.<build>" reads as
// major 6, minor 1, release 0 (the two digits after the point are minor and
// release) and the third number as the build.
VersionRecord programVersion();
VersionRecord parseProjectVersion(const QString& projectVersion, bool preRelease);
QString versionLabel(const VersionRecord& v);
QString buildLabel(const VersionRecord& v);

} // namespace vexa

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);

    int FadeSteps() const { return fadeSteps_; }
    QLabel* LabelVersion() const { return labelVersion_; }
    QLabel* LabelBuild() const { return labelBuild_; }
    QLabel* LabelTitle() const { return labelTitle_; }
    QLabel* ImageTitle() const { return imageTitle_; }

    // The product logo (also drawn in printed plot headers).
    static QPixmap Logo();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Fills the labels from the application title and the version.
    void FormShow();
    void fade(bool in);

    int fadeSteps_ = 50;
    QWidget* panel_;

private:
    QLabel* imageLogo_;
    QLabel* imageTitle_;
    QLabel* labelTitle_;
    QLabel* labelVersion_;
    QLabel* labelBuild_;
    QTimer* timer1_;
};

class TFormAboutBox : public TFormSplash {
    Q_OBJECT
public:
    explicit TFormAboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};
