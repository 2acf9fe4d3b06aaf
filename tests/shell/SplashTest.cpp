/*
 * Checks the texts on the splash and the about box: first the functions that turn a version record
 * into labels, then the two windows that show them. The window test changes the application name,
 * which the whole process shares, and puts it back at the end.
 */
#include "shell/TFormSplash.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(SplashTest, VersionAndBuildLabelsFromTheVersionRecord)
{
    struct Case {
        vexa::VersionRecord v;
        const char* version;
        const char* build;
    };
    // The second and third numbers are written side by side after the point: 6, 1, 0 gives 6.10
    // and 7, 0, 3 gives 7.03. The flag changes the build label only.
    const Case cases[] = {
        {{6, 1, 0, 201, false}, "Version 6.10", "(Build 201)"},
        {{6, 1, 0, 201, true}, "Version 6.10", "(PRE-RELEASE Build 201)"},
        {{7, 0, 3, 5, false}, "Version 7.03", "(Build 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(vexa::versionLabel(c.v), c.version);
        EXPECT_EQ(vexa::buildLabel(c.v), c.build);
    }
    const vexa::VersionRecord p = vexa::parseProjectVersion("6.10.201", false);
    EXPECT_EQ(vexa::versionLabel(p), "Version 6.10");
    EXPECT_EQ(vexa::buildLabel(p), "(Build 201)");
}

TEST(SplashTest, SplashAndAboutShowTheBuildsVersionAndTitle)
{
    QApplication::setApplicationName("Vexa");
    const vexa::VersionRecord v = vexa::programVersion();
    {
        TFormSplash splash;
        // isVisible is true only once the enclosing window is shown, so show has to come before
        // the checks on the title.
        splash.show();
        EXPECT_EQ(splash.LabelVersion()->text(), vexa::versionLabel(v));
        EXPECT_EQ(splash.LabelBuild()->text(), vexa::buildLabel(v));
        EXPECT_FALSE(splash.LabelTitle()->isVisible());
        EXPECT_TRUE(splash.ImageTitle()->isVisible());
        EXPECT_EQ(splash.FadeSteps(), 50);
    }
    // The name has to change before the about box is built, as both its caption and its title are
    // expected to carry it.
    QApplication::setApplicationName("Other");
    TFormAboutBox about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "About Other");
    EXPECT_EQ(about.FadeSteps(), 100);
    EXPECT_TRUE(about.LabelTitle()->isVisible());
    EXPECT_EQ(about.LabelTitle()->text(), "Other");
    QApplication::setApplicationName("Vexa");
}

} // namespace
