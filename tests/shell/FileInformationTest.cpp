/*
 * Checks the dialog that shows what a measurement file holds, using a temporary folder of filler
 * files. A stub service describes a file by its name alone, so the name a test writes picks the
 * case: a full summary, a bare type code, an empty summary or an exception. The dialog reads the
 * folder while it is being built and selects a file itself, so files must be written, and answers
 * to expected message boxes queued, before it is constructed. Tests then call its handlers
 * directly and read the results from child widgets found by object name.
 */
#include "ScriptedUi.h"
#include "ShellFakes.h"
#include "ShellTestSupport.h"
#include "shell/TFormFileInformation.h"
#include "shell/TQAZAppForm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using vexa::test::FakePlotWindow;
using vexa::test::ScriptedUi;

class FileInformationTest : public vexa::test::ShellFixture {
protected:
    // Installed before a test builds its dialog, so the listing done during construction already
    // goes through the stub.
    FileInformationTest()
    {
        services.describeMeasurementFile = [this](const std::string& path) {
            // Text after the last slash. Without a slash find_last_of gives npos, and npos + 1
            // wraps to 0, so the whole path is taken as the name.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (name == "broken.fl")
                throw std::runtime_error("Read past the end of the file");
            vexa::FileSummary s;
            if (name == "map.fs") {
                s.typeCode = 1300;
                s.plotKind = 1;
                s.scanCount = 2;
                s.typeName = "Map";
                s.className = "TMapContainer";
                s.description = "Emission map";
                s.scanClassNames = {"TSpectralScan", "TSpectralScan"};
            } else if (name == "odd.fl") {
                // With just the type code set, the dialog is expected to show its "problems
                // loading" text, whereas a wholly default summary, as for text.fl, leaves the
                // labels at "n/a".
                s.typeCode = 4711;
            }
            return s;
        };
    }
    // The byte count is what the size label is checked against. A failed ASSERT leaves this helper
    // but not the calling test.
    void writeFile(const char* name, int bytes)
    {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }
    // The name must belong to an existing QLabel, because findChild returns null otherwise and the
    // result is dereferenced.
    QString label(TFormFileInformation& b, const char* name)
    {
        return b.findChild<QLabel*>(name)->text();
    }

    ScriptedUi ui;
    // A fresh folder for each test, removed with its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(FileInformationTest, EmptyFolderShowsNoneAndNotAvailable)
{
    TFormFileInformation b(services, nullptr, dir.path());
    EXPECT_EQ(b.windowTitle(), "File Information");
    EXPECT_EQ(label(b, "LabelFilename"), "none");
    for (const char* l : {"LabelFileSize", "LabelLastModified", "LabelNoOfScans", "LabelInternalType",
                          "LabelType", "LabelDescription", "LabelClassName"})
        EXPECT_EQ(label(b, l), "n/a") << l;
    EXPECT_EQ(label(b, "LabelFolder"), QDir(dir.path()).absolutePath());
}

TEST_F(FileInformationTest, ShowsWhatAFileHoldsAndTogglesTheSizeUnit)
{
    writeFile("map.fs", 1536);
    writeFile("notes.txt", 10);
    {
        // A fixed modification time makes the date label predictable: 14:07 must appear as 02:07
        // PM. The block closes the file before the dialog looks at it.
        QFile f(QDir(dir.path()).filePath("map.fs"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    TFormFileInformation b(services, nullptr, dir.path());
    EXPECT_EQ(b.findChild<QListWidget*>("FileListBox")->count(), 1); // only .fs and .fl
    ASSERT_TRUE(b.SelectFile("map.fs"));
    EXPECT_EQ(label(b, "LabelFilename"), "map.fs");
    EXPECT_EQ(label(b, "LabelFileSize"), "1536 Bytes");
    EXPECT_EQ(label(b, "LabelLastModified"), "Tuesday, March 5, 2024, 02:07 PM");
    EXPECT_EQ(label(b, "LabelNoOfScans"), "2");
    EXPECT_EQ(label(b, "LabelType"), "MEAS_SPECTRAL");
    EXPECT_EQ(label(b, "LabelInternalType"), "Map");
    EXPECT_EQ(label(b, "LabelClassName"), "TMapContainer");
    EXPECT_EQ(label(b, "LabelDescription"), "Emission map");
    EXPECT_EQ(b.findChild<QListWidget*>("ClassListBox")->count(), 2);
    // 1536 / 1024 is 1.5 and the label reads "1 KB", so the fraction is dropped. The second click
    // returns to bytes.
    b.LabelFileSizeClick();
    EXPECT_EQ(label(b, "LabelFileSize"), "1 KB");
    b.LabelFileSizeClick();
    EXPECT_EQ(label(b, "LabelFileSize"), "1536 Bytes");
}

TEST_F(FileInformationTest, ForeignUnknownAndBrokenFilesShowNameSizeAndDateOnly)
{
    writeFile("map.fs", 100);
    writeFile("text.fl", 20);
    writeFile("odd.fl", 30);
    writeFile("broken.fl", 40);
    ui.answerMessage(vexa::MrOk); // broken.fl comes first in the list
    TFormFileInformation b(services, nullptr, dir.path());
    EXPECT_EQ(ui.messages().size(), 1u);
    ASSERT_TRUE(b.SelectFile("map.fs"));

    ASSERT_TRUE(b.SelectFile("text.fl"));
    EXPECT_EQ(label(b, "LabelFilename"), "text.fl");
    EXPECT_EQ(label(b, "LabelFileSize"), "20 Bytes");
    EXPECT_NE(label(b, "LabelLastModified"), "n/a");
    EXPECT_EQ(label(b, "LabelDescription"), "n/a");
    EXPECT_EQ(label(b, "LabelClassName"), "n/a");

    ASSERT_TRUE(b.SelectFile("odd.fl"));
    EXPECT_EQ(label(b, "LabelDescription"),
              "There where problems loading this file. It could be corrupt or it isn't a measurement file.");

    // Filling the labels and the class list from map.fs first gives the failing file something to
    // clear.
    ASSERT_TRUE(b.SelectFile("map.fs"));
    ui.answerMessage(vexa::MrOk);
    ASSERT_TRUE(b.SelectFile("broken.fl"));
    EXPECT_EQ(ui.messages().back().text, "Read past the end of the file");
    EXPECT_EQ(label(b, "LabelFilename"), "broken.fl");
    EXPECT_EQ(label(b, "LabelClassName"), "n/a"); // nothing left of map.fs
    EXPECT_EQ(b.findChild<QListWidget*>("ClassListBox")->count(), 0);
}

TEST_F(FileInformationTest, QuickOpenOpensAloneAndSuppressesTheSaveQuestion)
{
    writeFile("map.fs", 100);
    TQAZAppForm main(true, services.services());
    FakePlotWindow* opened = nullptr;
    std::vector<std::string> paths;
    // Plays the part of the real opening: the new plot window joins the main window's area and
    // becomes the active one. The sub-window takes ownership of it, so "opened" is just an
    // observer.
    services.openMeasurementFiles = [&](const std::vector<std::string>& p, bool join) {
        EXPECT_FALSE(join);
        paths = p;
        opened = new FakePlotWindow;
        QMdiSubWindow* sw = main.mdiArea()->addSubWindow(opened);
        sw->show();
        main.mdiArea()->setActiveSubWindow(sw);
    };
    TFormFileInformation b(services, &main, dir.path());
    // No file was selected by hand; map.fs is the sole entry and is already selected after
    // construction.
    b.ButtonOpenClick();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(paths, std::vector<std::string>{QDir(dir.path()).filePath("map.fs").toStdString()});
    EXPECT_TRUE(opened->suppressed);
    EXPECT_EQ(opened->windowMenuRebuilds, 1);
}

TEST_F(FileInformationTest, PlotKindNames)
{
    // 0 and 9 lie just outside the named kinds and must fall back to "Unknown".
    const std::pair<int, const char*> kinds[] = {{1, "MEAS_SPECTRAL"}, {2, "MEAS_LIFETIME"}, {5, "MEAS_FIT_PLOTS"},
                                                 {8, "MEAS_TEMPERATURE"}, {0, "Unknown"}, {9, "Unknown"}};
    for (auto [k, name] : kinds)
        EXPECT_EQ(TFormFileInformation::PlotKindName(k), name) << k;
}

} // namespace
