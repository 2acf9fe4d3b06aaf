/*
 * Draws the start-up splash and the about box, and turns the build's version string into the
 * labels both of them show. The constructor lays out a fully transparent window and starts a short
 * timer. Showing the window fills in title, version and build, the timer's tick fades it in, and a
 * close event fades it out. The about box reuses this sequence and changes only the window flags,
 * title, cursor, fade length and an added OK button.
 */
#include "shell/TFormSplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#ifndef VEXA_VERSION
// Stands in when the build defines no version; it is shown as "Version 0.00".
#define VEXA_VERSION "0.0.0"
#endif
#ifndef VEXA_PRERELEASE
#define VEXA_PRERELEASE 0
#endif

namespace vexa {

// A missing or non-numeric part reads as 0, because value() gives an empty string past the end and
// toInt() gives 0 on failure. "6.25.7" splits 25 into minor 2 and release 5, with build 7.
VersionRecord parseProjectVersion(const QString& projectVersion, bool preRelease)
{
    VersionRecord v;
    const QStringList parts = projectVersion.split('.');
    v.major = parts.value(0).toInt();
    const int minorRelease = parts.value(1).toInt();
    v.minor = minorRelease / 10;
    v.release = minorRelease % 10;
    v.build = parts.value(2).toInt();
    v.preRelease = preRelease;
    return v;
}

VersionRecord programVersion()
{
    return parseProjectVersion(VEXA_VERSION, VEXA_PRERELEASE != 0);
}

// Minor and release stand next to each other without a point, so 6, 2 and 5 give "Version 6.25".
QString versionLabel(const VersionRecord& v)
{
    return QString::asprintf("Version %d.%.1d%.1d", v.major, v.minor, v.release);
}

QString buildLabel(const VersionRecord& v)
{
    return v.preRelease ? QString::asprintf("(PRE-RELEASE Build %d)", v.build)
                        : QString::asprintf("(Build %d)", v.build);
}

} // namespace vexa

namespace {

// The product-title bitmaps of the three product names.
QPixmap titlePicture(const QString& title)
{
    QPixmap pix(220, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    QFont f("Liberation Sans", 28, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(20, 40, 110));
    p.drawText(pix.rect(), Qt::AlignCenter, title);
    return pix;
}

} // namespace

QPixmap TFormSplash::Logo()
{
    QPixmap pix(96, 96);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 96, 96);
    g.setColorAt(0, QColor(40, 90, 200));
    g.setColorAt(1, QColor(120, 30, 160));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(4, 4, 88, 88);
    // A decay curve across the disc.
    QPainterPath decay;
    decay.moveTo(16, 70);
    // The curve stands on the line y = 70. A ramp over the first 6 steps multiplies an exponential
    // with decay constant 14, so the height is 0 at x = 0, about 31 at x = 6 and about 0.5 at x =
    // 64.
    for (int x = 0; x <= 64; ++x)
        decay.lineTo(16 + x, 70 - 48 * std::exp(-x / 14.0) * (x < 6 ? x / 6.0 : 1.0));
    p.setPen(QPen(Qt::white, 3));
    // drawPath() also fills with the current brush; with the disc's gradient still set, the area
    // under the curve would be painted too.
    p.setBrush(Qt::NoBrush);
    p.drawPath(decay);
    return pix;
}

TFormSplash::TFormSplash(QWidget* parent)
    : QDialog(parent), panel_(new QFrame(this)), imageLogo_(new QLabel(panel_)),
      imageTitle_(new QLabel(panel_)), labelTitle_(new QLabel("Title", panel_)),
      labelVersion_(new QLabel("Version x.xx", panel_)),
      labelBuild_(new QLabel("(Build xxxx)", panel_)), timer1_(new QTimer(this))
{
    setObjectName("FormSplash");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setCursor(Qt::WaitCursor);
    // Keeps the window invisible until fade() raises the opacity.
    setWindowOpacity(0.0);
    panel_->setObjectName("Panel1");
    static_cast<QFrame*>(panel_)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    static_cast<QFrame*>(panel_)->setLineWidth(2);
    imageLogo_->setObjectName("ImageLogo");
    imageTitle_->setObjectName("ImageTitle");
    labelTitle_->setObjectName("LabelTitle");
    labelVersion_->setObjectName("LabelVersion");
    labelBuild_->setObjectName("LabelBuild");
    auto* notice = new QLabel("Fluorescence lifetime and steady-state spectroscopy", panel_);
    notice->setObjectName("Label4");
    imageLogo_->setPixmap(Logo());
    labelTitle_->hide();
    auto* lay = new QVBoxLayout(panel_);
    lay->setContentsMargins(16, 16, 16, 16);
    // The order of this list is the order from top to bottom.
    for (QLabel* l : {imageLogo_, imageTitle_, labelTitle_, labelVersion_, labelBuild_, notice}) {
        l->setAlignment(Qt::AlignCenter);
        lay->addWidget(l);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(panel_);

    timer1_->setObjectName("Timer1");
    // A single tick, delivered by the event loop, so a window shown right after construction has
    // its labels and step count set before fade() runs.
    timer1_->setSingleShot(true);
    timer1_->setInterval(10);
    connect(timer1_, &QTimer::timeout, this, [this] { fade(true); });
    timer1_->start();
}

// Runs to the end without returning to the event loop. Opacity is rounded to whole 255ths: with 50
// steps, step 1 gives 5/255 and step 50 exactly 1. Fading out takes the same steps from the last
// down to 0. fadeSteps_ is a divisor and must not be 0.
void TFormSplash::fade(bool in)
{
    for (int i = 0; i <= fadeSteps_; ++i) {
        const int step = in ? i : fadeSteps_ - i;
        setWindowOpacity(std::nearbyint(255.0 / fadeSteps_ * step) / 255.0);
    }
}

void TFormSplash::FormShow()
{
    const QString title = QApplication::applicationName();
    const QStringList products = {"Pryn", "Vexa", "Morq"};
    // Just one of the two title labels is visible: the drawn picture for a listed name, plain text
    // for another.
    if (products.contains(title)) {
        labelTitle_->hide();
        imageTitle_->setPixmap(titlePicture(title));
        imageTitle_->show();
    } else {
        labelTitle_->setText(title);
        labelTitle_->show();
        imageTitle_->hide();
    }
    fadeSteps_ = 50;
    const vexa::VersionRecord v = vexa::programVersion();
    labelVersion_->setText(vexa::versionLabel(v));
    labelBuild_->setText(vexa::buildLabel(v));
}

void TFormSplash::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TFormSplash::closeEvent(QCloseEvent* e)
{
    // Fades while the window is still up; the base class handles the close afterwards.
    fade(false);
    QDialog::closeEvent(e);
}

TFormAboutBox::TFormAboutBox(QWidget* parent) : TFormSplash(parent)
{
    setObjectName("FormAboutBox");
    // Replaces the splash flags set by the base constructor, which had made the window frameless.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle("About Nurv");
    unsetCursor();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    // The cast holds because the base constructor installed a QVBoxLayout as the outer layout. The
    // button lands below the sunken panel, not in it.
    static_cast<QVBoxLayout*>(layout())->addWidget(ok, 0, Qt::AlignHCenter);
}

void TFormAboutBox::showEvent(QShowEvent* e)
{
    TFormSplash::showEvent(e);
    setWindowTitle("About " + QApplication::applicationName());
    // Must follow the base call, whose FormShow() sets the count back to 50.
    fadeSteps_ = 100;
}
