// The automated lifetime measurements through the whole program on the
// emulated instrument (shipped configuration, card library on the emulated
// card, the manual clock stepping on every read): the names of decays and
// their numbers; multiple measurements interleaved and sequential, summed
// without "Save data each time", with response copies after the run; the
// autosave files; the main window's hook; anisotropy sequences, G from the
// decays and from signal rates, r0 and the rotation time; TRES maps, their
// axes and response pairing; kinetic points, shutter and refusals.

#include "FastAcquisition.h"
#include "LifetimeRunSupport.h"
#include "PlotTestSupport.h"
#include "TemperatureSupport.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "core/DecayPlot.h"
#include "core/TAnisoContainer.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "hardware/TBaseLamp.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/Devices.h"
#include "instrument/InstrumentSettings.h"
#include "hardware/StatusDisplay.h"
#include "instrument/World.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QTest>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <tuple>
#include <set>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::test {
namespace {

const std::string MultipleKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Multiple";

struct MultiSample {
    int repeats = 0; // 0: not measured
    bool saveEach = true;
    bool response = false;
};

void setMultiple(const std::array<MultiSample, 3>& samples, bool interleave)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, MultipleKey, "Interleave", interleave ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        const auto& s = samples[static_cast<size_t>(i)];
        const std::string n = std::to_string(i + 1);
        r.writeDWord(Hive::CurrentUser, MultipleKey, "Measure" + n, s.repeats > 0 ? 1 : 0);
        r.writeDWord(Hive::CurrentUser, MultipleKey + "\\Sample" + n, "NmScans",
                     static_cast<uint32_t>(std::max(1, s.repeats)));
        r.writeDWord(Hive::CurrentUser, MultipleKey + "\\Sample" + n, "SaveEach", s.saveEach ? 1 : 0);
        r.writeDWord(Hive::CurrentUser, MultipleKey + "\\Sample" + n, "InstResponse", s.response ? 1 : 0);
    }
}

double totalCounts(const TMeasurement& m)
{
    const auto& scan = dynamic_cast<const TTimeScan&>(m);
    return std::accumulate(scan.Data().begin(), scan.Data().end(), 0.0);
}

bool exists(const std::string& path)
{
    return !path.empty() && QFile::exists(QString::fromStdString(path));
}

// A folder that refuses new files and renames for a scope, also to root
// where the file system has the immutable attribute (else by its
// permissions). holds() is false when neither keeps this process out.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path) : path_(QFile::encodeName(path).toStdString())
    {
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
        chmod(path_.c_str(), 0500);
        QFile probe(path + "/probe");
        holds_ = !probe.open(QIODevice::WriteOnly);
        if (!holds_)
            probe.remove();
    }
    ~UnwritableFolder()
    {
        if (immutable_) {
            const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        }
        chmod(path_.c_str(), 0700);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool holds() const { return holds_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool holds_ = false;
};

// One suite per kind of run, so that each runs as its own test entry and in
// parallel with the others.
class AutomatedLifetimeTest : public LifetimeRunTest {};
class MultipleRunTest : public AutomatedLifetimeTest {};
class AnisotropyRunTest : public AutomatedLifetimeTest {};
class AnisotropyPhysicsTest : public AutomatedLifetimeTest {};
class AnisotropyDecayFitTest : public AutomatedLifetimeTest {};
class AnisotropyCountdownTest : public AutomatedLifetimeTest {};
class TresRunTest : public AutomatedLifetimeTest {};
class KineticRunTest : public AutomatedLifetimeTest {};
class RunSurvivalTest : public AutomatedLifetimeTest {};
class RunStopTest : public AutomatedLifetimeTest {};

TEST_F(MultipleRunTest, DecayNamesAndTheirNumbers)
{
    start();
    TLTMultiSetupScanDlg dlg;
    struct Case {
        int channel, number;
        bool response, suffix;
        std::string text, name;
        int parsed;
    };
    const Case cases[] = {
        {2, 12, false, true, "", "Decay12 Em2", 12},
        {1, 3, true, true, "", "IR3 Em1", 3},
        {1, 1, true, false, "", "IR1", 1},
        {0, 4, false, true, "", "Decay4", 4}, // no suffix for the excitation arm
        {1, 0, false, false, "", "Decay", 0},
        {2, 1, false, true, " V-H", " V-H Em2", 0},
        {1, 1, true, false, " H-V", "IR  H-V", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLTSetupScanDlg::ScanName(c.channel, c.number, c.response, c.suffix, c.text), c.name);
        TTimeScan scan(c.name, 5000, "Time Scan");
        EXPECT_EQ(dlg.ParseScanNumber(scan, 0), c.parsed);
    }
    for (const char* text : {"Sample IRX", "IR3x5 Decay7", "no number"}) {
        SCOPED_TRACE(text);
        TTimeScan scan(text, 5000, "Time Scan");
        EXPECT_EQ(dlg.ParseScanNumber(scan, 0), std::string(text) == "IR3x5 Decay7" ? 7 : 0);
    }
}

TEST_F(MultipleRunTest, InterleavedCyclesMeasureEachSampleItsOwnNumberOfTimes)
{
    setSampleMode(2, 0); // one decay, one container per sample
    TQAZAppForm& f = start();
    setMultiple({MultiSample{3}, MultiSample{1}, MultiSample{}}, true);
    TLTMultiSetupScanDlg dlg(&f);
    // What the status window says while each cycle's decays are measured.
    std::set<QString> cycleTexts;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* l = dlg.StatusForm()->findChild<QLabel*>("RangeLbl"))
            cycleTexts.insert(l->text());
    });
    watch.start();
    ASSERT_EQ(startAndRun(dlg), 0);
    EXPECT_TRUE(cycleTexts.count("Currently on cycle 2 / 3")) << cycleTexts.size();
    EXPECT_EQ(descriptions(dlg.FirstContainer(0)), (std::vector<std::string>{"Decay1", "Decay2", "Decay3"}));
    EXPECT_EQ(descriptions(dlg.FirstContainer(1)), (std::vector<std::string>{"Decay1"}));
    EXPECT_EQ(dlg.FirstContainer(0)->GetDescription(), "Sample1");
    EXPECT_EQ(dlg.FirstContainer(1)->GetDescription(), "Sample2");
    EXPECT_EQ(dlg.FirstContainer(2), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(totalCounts(dlg.FirstContainer(0)->GetScan(i)), 1000.0) << i;
    // Each sample's autosave copy holds its container as the run left it.
    TMultiContainer saved("", 1520, "");
    saved.LoadFromFile(AutosaveCopyOf(*dlg.FirstContainer(1)));
    EXPECT_EQ(saved.ScanCount(), 1);
}

// A light path that cannot give a decay is told once at the start of the
// run, with what in it is wrong, and the operator chooses: No measures
// nothing and shows the dialog again (4), Yes measures as asked. A sound
// light path asks nothing.
TEST_F(MultipleRunTest, ARunAsksBeforeMeasuringInALightPathWithoutDecays)
{
    const std::string sample1 = "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1";
    struct Case {
        const char* what;
        bool lampOn;
        uint32_t lampPort, detector; // as the Signal Rate window stores them
        const char* faults;          // empty: no question
    };
    const Case cases[] = {
        {"flash lamp off", false, 0, 0, "Sample 1: the nF Lamp is off (start rate 0 Hz)\n"},
        {"left on the xenon lamp and the steady-state detector", true, 2, 1,
         "Sample 1: the Xe Lamp gives no pulses to time a decay by\n"
         "Sample 1: Emission 1 detects with the Steady State PMT, which the TCSPC card does not read\n"},
        {"a sound light path", true, 0, 0, ""},
    };
    for (const Case& c : cases) {
        for (int answer : {MrNo, MrYes}) {
            SCOPED_TRACE(testing::Message() << c.what << (answer == MrYes ? ", go on" : ", stop"));
            setMultiple({MultiSample{1}, MultiSample{}, MultiSample{}}, false);
            Registry& r = Registry::instance();
            r.writeDWord(Hive::CurrentUser, sample1, "LampIndex", c.lampPort);
            r.writeDWord(Hive::CurrentUser, sample1 + "\\Emission1", "DetNumber", c.detector);
            TQAZAppForm& f = start();
            if (!c.lampOn) {
                ASSERT_EQ(devices().nsLamp->SwitchOff(), 0);
            }
            const bool asks = *c.faults != 0;
            {
                TLTMultiSetupScanDlg dlg(&f);
                ui.clear();
                if (asks)
                    ui.answerMessage(answer);
                const int result = startAndRun(dlg);
                const auto& shown = ui.messages();
                auto isQuestion = [](const MessageBoxCall& m) { return m.caption == "Light Path"; };
                const auto question = std::find_if(shown.begin(), shown.end(), isQuestion);
                if (!asks) {
                    EXPECT_EQ(question, shown.end());
                    EXPECT_EQ(result, 0);
                    EXPECT_NE(dlg.FirstContainer(0), nullptr);
                } else {
                    ASSERT_NE(question, shown.end());
                    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), isQuestion), 1);
                    EXPECT_EQ(question->text, QString("The light path cannot give a decay:\n") + c.faults
                                                  + "\nMeasure anyway?");
                    EXPECT_EQ(question->buttons, MsgButtons::YesNo);
                    EXPECT_EQ(question->defaultButton, MrNo);
                    if (answer == MrNo) {
                        EXPECT_EQ(result, 4);
                        EXPECT_EQ(dlg.FirstContainer(0), nullptr);
                    } else {
                        EXPECT_EQ(result, 0);
                        ASSERT_NE(dlg.FirstContainer(0), nullptr);
                        EXPECT_EQ(dlg.FirstContainer(0)->ScanCount(), 1);
                    }
                }
            }
            program.Close();
            if (!asks)
                break;
        }
    }
}

TEST_F(MultipleRunTest, WithoutSaveEachOneDecayCollectsEveryCycle)
{
    TQAZAppForm& f = start();
    double once = 0;
    {
        setMultiple({MultiSample{1, false}, MultiSample{}, MultiSample{}}, false);
        TLTMultiSetupScanDlg dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        once = totalCounts(dlg.FirstContainer(0)->GetScan(0));
    }
    setMultiple({MultiSample{5, false}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    ASSERT_EQ(descriptions(dlg.FirstContainer(0)), (std::vector<std::string>{"Decay1"}));
    // Five 20 s acquisitions of the same sample: five times the photons,
    // within the counting noise of ~10^4 counts.
    const double summed = totalCounts(dlg.FirstContainer(0)->GetScan(0));
    ASSERT_GT(once, 1e4);
    EXPECT_NEAR(summed / once, 5.0, 0.25);
    TMultiContainer saved("", 1520, "");
    saved.LoadFromFile(AutosaveCopyOf(*dlg.FirstContainer(0)));
    ASSERT_EQ(saved.ScanCount(), 1);
    EXPECT_NEAR(totalCounts(saved.GetScan(0)), summed, 0.5);
    // Complete: the copy names the decay as the run did.
    EXPECT_EQ(saved.GetScan(0).GetDescription(), "Decay1");
}

TEST_F(MultipleRunTest, ResponseCopiesFollowTheirDecaysByNumberAndChannel)
{
    setSampleMode(1, 2);
    setSampleMode(3, 2);
    TQAZAppForm& f = start();
    setMultiple({MultiSample{2}, MultiSample{}, MultiSample{2, true, true}}, true);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    EXPECT_EQ(dlg.FirstContainer(0)->GetDescription(), "Sample1-EM1");
    EXPECT_EQ(dlg.SecondContainer(0)->GetDescription(), "Sample1-EM2");
    EXPECT_EQ(descriptions(dlg.FirstContainer(0)),
              (std::vector<std::string>{"Decay1 Em1", "IR1 Em1", "Decay2 Em1", "IR2 Em1"}));
    EXPECT_EQ(descriptions(dlg.SecondContainer(0)),
              (std::vector<std::string>{"Decay1 Em2", "IR1 Em2", "Decay2 Em2", "IR2 Em2"}));
    EXPECT_EQ(descriptions(dlg.FirstContainer(2)), (std::vector<std::string>{"IR1 Em1", "IR2 Em1"}));
    // A copy carries the response's counts, not the decay's.
    const TMeasContainer& em1 = *dlg.FirstContainer(0);
    EXPECT_EQ(em1.GetScan(3).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_DOUBLE_EQ(totalCounts(em1.GetScan(3)), totalCounts(dlg.FirstContainer(2)->GetScan(1)));
    // The autosave copies hold what the windows show, the copies included.
    for (const TMeasContainer* held : {dlg.FirstContainer(0), dlg.SecondContainer(0)}) {
        TMultiContainer saved("", 1520, "");
        saved.LoadFromFile(AutosaveCopyOf(*held));
        EXPECT_EQ(descriptions(&saved), descriptions(held));
    }
}

TEST_F(MultipleRunTest, SequentialRunOfResponsesAloneIsAccepted)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{}, MultiSample{}, MultiSample{2, true, true}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    EXPECT_EQ(descriptions(dlg.FirstContainer(2)), (std::vector<std::string>{"IR1", "IR2"}));
    EXPECT_EQ(dlg.FirstContainer(2)->GetTypeName(), "Instrument Response Time Scan");
}

TEST_F(MultipleRunTest, NoSampleSelectedKeepsTheDialogOpen)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    EXPECT_EQ(startAndRun(dlg), -1);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "You must measure at least one sample");
}

// Each container's copy is one file in the user's autosave folder, written
// anew after each decay; a copy that cannot be written is told, the run
// goes on, and the copy written before stays whole.
TEST_F(MultipleRunTest, AFailedAutosaveLeavesTheEarlierCopyWhole)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{2}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    const std::string copy = AutosaveCopyOf(*dlg.FirstContainer(0));
    ASSERT_TRUE(exists(copy));
    EXPECT_EQ(QFileInfo(QString::fromStdString(copy)).absolutePath().toStdString(), AutosaveFolder());
    TMultiContainer saved("", 1520, "");
    saved.LoadFromFile(copy);
    EXPECT_EQ(saved.ScanCount(), 2);
    // The container is still to be saved by the operator.
    EXPECT_FALSE(dlg.FirstContainer(0)->Saved);
    EXPECT_FALSE(dlg.FirstContainer(0)->HasFile);
    EXPECT_EQ(dlg.FirstContainer(0)->GetDescription(), "Sample1");
    QByteArray before;
    {
        QFile file(QString::fromStdString(copy));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }

    // The folder unwritable: the next run measures all the same, and the
    // copy of the first run's container is not written over.
    ui.clear();
    setMultiple({MultiSample{1}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg next(&f);
    TMultiContainer& container = *dlg.FirstContainer(0);
    {
        UnwritableFolder locked(QString::fromStdString(AutosaveFolder()));
        if (!locked.holds())
            GTEST_SKIP() << "this process writes into a read-only folder";
        EXPECT_EQ(startAndRun(next), 0);
        EXPECT_FALSE(AutosaveRunContainer(container, false));
    }
    // Told once while the decay was counted (the copy came due, and is
    // not tried again in the run), once after it, once for the call.
    int told = 0;
    for (const auto& m : ui.messages())
        told += m.caption == "Cannot Save File";
    EXPECT_EQ(told, 3);
    QFile file(QString::fromStdString(copy));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The autosave copies and their records in the user's autosave folder,
// their names one after the other.
std::string autosaveFiles()
{
    return QDir(QString::fromStdString(AutosaveFolder())).entryList(QDir::Files).join(' ').toStdString();
}

// The lifetime set-ups leave no file behind that no run uses: opening and
// cancelling each makes none, and an empty pair an earlier version left in
// its table goes at the next start. Nothing goes into the system's
// temporary folder. A run's copy exists while its measurement is open and
// unsaved; it goes when the operator saves the measurement, and when the
// measurement's window is closed.
TEST_F(MultipleRunTest, AutosaveFilesLiveAsLongAsTheirUnsavedMeasurement)
{
    setSampleMode(2, 0); // one container, one autosave copy per sample
    const QString temp = tmp_.path();
    // An empty pair an earlier version made for sample 3's entry.
    const std::string leftCurrent = (temp + "/QAZleft.tmp").toStdString();
    const std::string leftOld = (temp + "/~QAleft.tmp").toStdString();
    for (const std::string& name : {leftCurrent, leftOld})
        QFile(QString::fromStdString(name)).open(QIODevice::WriteOnly);
    Registry& r = Registry::instance();
    r.writeString(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, "TempFile3", leftCurrent);
    r.writeString(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, "old_TempFile3", leftOld);
    TQAZAppForm& f = start();
    EXPECT_FALSE(exists(leftCurrent));
    EXPECT_FALSE(exists(leftOld));

    const std::function<std::unique_ptr<QDialog>()> setups[] = {
        [&] { return std::make_unique<TLTMultiSetupScanDlg>(&f); },
        [&] { return std::make_unique<TLTAnisoSetupScanDlg>(&f); },
        [&] { return std::make_unique<TLTTRESExScanSetupDlg>(&f); },
        [&] { return std::make_unique<TLTTRESEmScanSetupDlg>(&f); },
        [&] { return std::make_unique<TKineticSetUpDialog>(&f); },
        [&] { return std::make_unique<TLTTempSetupDlg>(&f); },
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& open : setups) {
            std::unique_ptr<QDialog> dlg = open();
            SCOPED_TRACE(dlg->windowTitle().toStdString());
            dlg->show();
            QTest::mouseClick(dlg->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
            EXPECT_EQ(autosaveFiles(), "");
        }

    setMultiple({MultiSample{1}, MultiSample{1}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    EXPECT_EQ(QDir(temp).entryList(QDir::Files).join(' ').toStdString(), "");
    // One copy and its record per measured sample, each holding its container.
    EXPECT_EQ(AutosaveRecords().size(), 2u) << autosaveFiles();
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s + 1);
        ASSERT_TRUE(exists(AutosaveCopyOf(*dlg.FirstContainer(s))));
        TMultiContainer saved("", 1520, "");
        saved.LoadFromFile(AutosaveCopyOf(*dlg.FirstContainer(s)));
        EXPECT_EQ(saved.ScanCount(), 1);
    }
    const std::string first = AutosaveCopyOf(*dlg.FirstContainer(0));
    const std::string second = AutosaveCopyOf(*dlg.FirstContainer(1));
    const QString folder = tmp_.path();
    // Sample 1 saved through its window's File > Save As: its autosave goes.
    auto* window1 = dynamic_cast<TPlot2DDlg*>(dlg.FirstContainer(0)->GetPlotWindow());
    ASSERT_NE(window1, nullptr);
    QAction* saveAs = nullptr;
    for (QAction* a : window1->menu("FileMenu")->actions())
        if (a->objectName() == "SaveAsItem")
            saveAs = a;
    ASSERT_NE(saveAs, nullptr);
    ui.answerFile(folder + "/sample1.fl");
    saveAs->trigger();
    EXPECT_TRUE(QFile::exists(folder + "/sample1.fl"));
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(second));

    // Sample 2's window closed by its title bar, not saved: its autosave goes.
    auto* window2 = dynamic_cast<TPlot2DDlg*>(dlg.FirstContainer(1)->GetPlotWindow());
    ASSERT_NE(window2, nullptr);
    QTimer answerNo;
    answerNo.setInterval(0);
    QObject::connect(&answerNo, &QTimer::timeout, [] {
        if (auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (auto* no = question->findChild<QPushButton*>("NoBtn"))
                no->click();
    });
    answerNo.start();
    ASSERT_TRUE(window2->parentWidget()->close());
    answerNo.stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(autosaveFiles(), "");
}

// The earlier version's table is a registry text anyone may have changed:
// the next start takes only the files of that version's own temporary names
// in the temporary folder (one with data into the data folder, an empty one
// deleted); any other file it names is left as it is and told.
TEST_F(MultipleRunTest, TheEarlierVersionsTableTakesOnlyItsOwnTemporaryFiles)
{
    const QString temp = tmp_.path();
    const QString data = temp + "/data", elsewhere = temp + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Registry& r = Registry::instance();
    r.writeString(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Paths", "DataDir", data.toStdString());
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    QByteArray measurement;
    {
        auto scan = std::make_unique<TSpectralScan>("Em", 100, "Emission Scan");
        scan->SetScanParameters(400, 410, 5, 0.1f, 1);
        scan->Data() = FloatArray{1.0f, 2.0f, 3.0f};
        TMeasContainer copy("Em", 1000, "Emission Scan");
        copy.AddScan(std::move(scan));
        copy.UpdateXRange();
        ASSERT_TRUE(copy.WriteCopy((temp + "/QAZ9F3C.tmp").toStdString()));
        QFile file(temp + "/QAZ9F3C.tmp");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        measurement = file.readAll();
    }
    struct Entry {
        const char* name;
        QString path;
        QByteArray bytes;
        bool own;
    };
    const Entry entries[] = {
        {"TempFile1", elsewhere + "/notes.txt", "the operator's notes", false},
        {"old_TempFile2", temp + "/empty.txt", "", false},
        {"TempFile3", elsewhere + "/QAZ1A2B.tmp", measurement, false}, // its name, another folder
        {"old_TempFile4", temp + "/QAZ5D6E.tmp", "", false},           // a current name in an old entry
        {"TempFile4", temp + "/QAZ9F3C.tmp", measurement, true},
        {"old_TempFile5", temp + "/~QA77.tmp", "", true},
    };
    for (const Entry& e : entries) {
        write(e.path, e.bytes);
        r.writeString(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, e.name, e.path.toStdString());
    }
    start();
    const auto told = std::find_if(ui.messages().begin(), ui.messages().end(),
                                   [](const auto& m) { return m.text.contains("not its autosave files"); });
    ASSERT_NE(told, ui.messages().end());
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const auto entry = r.readValue(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, e.name);
        EXPECT_TRUE(!entry || entry->data.empty()) << "the table still names it";
        EXPECT_EQ(told->text.contains(e.path), !e.own) << told->text.toStdString();
        if (e.own) {
            EXPECT_FALSE(QFileInfo::exists(e.path));
            continue;
        }
        QFile file(e.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "moved or deleted";
        EXPECT_EQ(file.readAll(), e.bytes);
    }
    const QStringList recovered = QDir(data).entryList(QDir::Files);
    ASSERT_EQ(recovered.size(), 1) << recovered.join(", ").toStdString();
    EXPECT_TRUE(recovered.front().startsWith("Recovered Sample1 Em2 ")) << recovered.front().toStdString();
}

TEST_F(MultipleRunTest, MainWindowRunsTheMultipleDialogFromItsMenu)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{1}, MultiSample{}, MultiSample{}}, false);
    // The modal dialog: Start, once it is shown.
    QTimer press;
    press.setInterval(0);
    int shown = 0;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TLTMultiSetupScanDlg*>(w); d && d->isVisible()) {
                ++shown;
                d->StartBtnClick();
            }
    });
    press.start();
    const int windowsBefore = static_cast<int>(f.mdiArea()->subWindowList().size());
    f.LTMultipleItemClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(static_cast<int>(f.mdiArea()->subWindowList().size()), windowsBefore + 1);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

const std::string AnisoKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Anisotropy";

// Sample 2 alone, measured once with `repetitions` polariser repetitions,
// sequence `sequence` and G method `gMethod` (2: the fixed G).
void setAnisotropy(int sequence, int gMethod, int repetitions = 1, float fixedG = 1.0f, double em2Angle = 0,
                   int rateSeconds = 1)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, AnisoKey, "Interleave", 0);
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, AnisoKey, "Measure" + std::to_string(i), i == 2 ? 1 : 0);
    const std::string s2 = AnisoKey + "\\Sample2";
    r.writeDWord(Hive::CurrentUser, s2, "EmPol", static_cast<uint32_t>(sequence));
    r.writeDWord(Hive::CurrentUser, s2, "SelectGMethod", static_cast<uint32_t>(gMethod));
    r.writeDWord(Hive::CurrentUser, s2, "UseGFactor", gMethod == 2 ? 0 : 1);
    r.writeDWord(Hive::CurrentUser, s2, "NmRepeats", static_cast<uint32_t>(repetitions));
    r.writeDWord(Hive::CurrentUser, s2, "NmScans", 1);
    const double g = fixedG;
    r.writeBinary(Hive::CurrentUser, s2, "UserGFactor", std::string(reinterpret_cast<const char*>(&g), sizeof g));
    r.writeBinary(Hive::CurrentUser, s2, "Em2PolAngle",
                  std::string(reinterpret_cast<const char*>(&em2Angle), sizeof em2Angle));
    r.writeDWord(Hive::CurrentUser, s2, "SigRateAccTime", static_cast<uint32_t>(rateSeconds));
}

// The operator puts the three polarisers into the beam (they power on
// out of it).
void polarisersIn()
{
    for (auto& arm : devices().Arms) {
        if (arm && arm->Polariser) {
            ASSERT_EQ(arm->Polariser->SetPolariser(true, 0), 0);
        }
    }
}

TEST_F(AnisotropyRunTest, AnisotropySequencesNameTheirDecaysAndContainers)
{
    setSampleMode(2, 2);
    TQAZAppForm& f = start();
    polarisersIn();
    struct Case {
        int sequence;
        std::vector<std::string> first, second, anisotropy;
        int acquisitions; // decays measured side by side on both arms are one
    };
    const Case cases[] = {
        {0,
         {" V-V Em1", " V-H Em2", " H-V Em1", " H-H Em2"},
         {},
         {"Anisotropy Measurement S2M1"},
         2},
        // Emission 2 at 55° beside emission 1 vertical, then horizontal.
        {1,
         {" V-V Em1", " V-55 Em2", " V-H Em1", " V-55 Em2", " H-H Em1", " H-V Em1"},
         {},
         {"Anisotropy Measurement S2M1"},
         4},
        {2,
         {" V-V Em1", " V-H Em1", " H-H Em1", " H-V Em1"},
         {" V-V Em2", " V-H Em2", " H-H Em2", " H-V Em2"},
         {"Em1 Anisotropy Measurement S2M1", "Em2 Anisotropy Measurement S2M1"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        setAnisotropy(c.sequence, 0, 1, 1.0f, 55.0);
        TLTAnisoSetupScanDlg dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        EXPECT_EQ(dlg.AnisoContainer(1)->GetDescription(), "AnisoTimeScan 2 - Measurement 1");
        EXPECT_EQ(descriptions(dlg.AnisoContainer(1)), c.first);
        EXPECT_EQ(descriptions(dlg.SecondAnisoContainer(1)), c.second);
        if (!c.second.empty()) {
            EXPECT_EQ(dlg.SecondAnisoContainer(1)->GetDescription(), "AnisoTimeScan 2 - Measurement 1 - EM2");
        }
        std::vector<std::string> names;
        for (const TMeasContainer* a : dlg.AnisotropyContainers())
            names.push_back(a->GetDescription());
        EXPECT_EQ(names, c.anisotropy);
        // The status ends at its total, which counts acquisitions.
        EXPECT_EQ(dlg.StatusForm()->TotalScans(), c.acquisitions);
        EXPECT_EQ(dlg.StatusForm()->ScansDone(), c.acquisitions);
        // The result was measured for as long as its VV and VH together.
        const TAnisoTimeContainer& decays = *dlg.AnisoContainer(1);
        const double vvTime = decays.FindDecay("VV")->GetAcqTime();
        const double vhTime = decays.FindDecay("VH")->GetAcqTime();
        EXPECT_GT(vvTime, 0.5);
        EXPECT_GT(vhTime, 0.5);
        ASSERT_FALSE(dlg.AnisotropyContainers().empty());
        const auto& r = dynamic_cast<const TTimeScan&>(dlg.AnisotropyContainers()[0]->GetScan(0));
        EXPECT_FLOAT_EQ(r.GetAcqTime(), float(vvTime + vhTime));
        EXPECT_EQ(dlg.AnisoContainer(1)->GetScan(0).GetTypeName(), "VV Time Scan");
        if (c.sequence == 1) {
            EXPECT_EQ(dlg.AnisoContainer(1)->GetScan(1).GetTypeName(), "x-B Time Scan");
        }
    }
}

// A sample whose mode was changed to one arm in the shared sample set-up
// keeps the sequence stored for both arms. It can only split: VV and VH on
// its own arm, VH through the horizontal emission polariser. Sample 2
// (r0 0.35, 1 ns rotation, 4 ns lifetime) has the steady-state anisotropy
// r = r0 / (1 + tau / theta) = 0.07; with the instrument's G of 0.8 on
// arm 1, VH / VV = G (1 - r) / (1 + 2 r) = 0.653, where a VH read on the
// other arm's polariser would equal VV.
TEST_F(AnisotropyRunTest, AOneArmSampleWithAStoredTwoArmSequenceSplits)
{
    setSampleMode(2, 0);
    TQAZAppForm& f = start();
    polarisersIn();
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        setAnisotropy(stored, 2);
        TLTAnisoSetupScanDlg dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        const TAnisoTimeContainer* c = dlg.AnisoContainer(1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(descriptions(c), (std::vector<std::string>{" V-V Em1", " V-H Em1"}));
        EXPECT_EQ(dlg.SecondAnisoContainer(1), nullptr);
        const double ratio = totalCounts(c->GetScan(1)) / totalCounts(c->GetScan(0));
        EXPECT_NEAR(ratio, 0.8 * (1 - 0.07) / (1 + 2 * 0.07), 0.05);
    }
}

// Interleaved: sample 1 a response, sample 2 a decay sample, both on arm 1
// with the split sequence and a fixed G. After the measurement the decay
// sample's container holds its own two decays, then a copy of each of the
// response's.
TEST_F(AnisotropyRunTest, InterleavedAnisotropyAppendsTheResponsesToTheDecaySample)
{
    setSampleMode(1, 0);
    setSampleMode(2, 0);
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(2, 2);
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, AnisoKey, "Interleave", 1);
    r.writeDWord(Hive::CurrentUser, AnisoKey, "Measure1", 1);
    const std::string s1 = AnisoKey + "\\Sample1";
    r.writeDWord(Hive::CurrentUser, s1, "InstResponse", 1);
    r.writeDWord(Hive::CurrentUser, s1, "EmPol", 2);
    r.writeDWord(Hive::CurrentUser, s1, "NmScans", 1);
    r.writeDWord(Hive::CurrentUser, s1, "NmRepeats", 1);
    r.writeDWord(Hive::CurrentUser, s1, "UseGFactor", 0);
    r.writeDWord(Hive::CurrentUser, s1, "SelectGMethod", 2);
    TLTAnisoSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    const TAnisoTimeContainer* decays = dlg.AnisoContainer(1);
    const TAnisoTimeContainer* responses = dlg.AnisoContainer(0);
    ASSERT_NE(decays, nullptr);
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(descriptions(responses), (std::vector<std::string>{"IR  V-V Em1", "IR  V-H Em1"}));
    EXPECT_EQ(descriptions(decays),
              (std::vector<std::string>{" V-V Em1", " V-H Em1", "IR  V-V Em1", "IR  V-H Em1"}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(decays->GetScan(k + 2).GetTypeName(), responses->GetScan(k).GetTypeName());
        EXPECT_DOUBLE_EQ(totalCounts(decays->GetScan(k + 2)), totalCounts(responses->GetScan(k))) << k;
    }
    // The response's own container is left as it was measured.
    EXPECT_EQ(responses->ScanCount(), 2);
}

// G from the detector's signal rates through the polarisers, summed over
// three repetitions: on the TCSPC PMT (read through the card), and on the
// steady-state PMT (read through the controller) whose fourth reading -
// repetition 2's HV - never completes. That repetition's HH rate must leave
// the sums with it, or G comes out at two thirds of the instrument's.
struct RateGCase {
    const char* detector;
    int detectorIndex;
    int channel;
    bool fault;
};

class AnisotropyRateG : public AutomatedLifetimeTest, public testing::WithParamInterface<RateGCase> {};

TEST_P(AnisotropyRateG, GFromSignalRatesLosesOnlyAFailedRepetition)
{
    const RateGCase& c = GetParam();
    setSampleMode(2, 0);
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample2\\Emission1",
                                    "DetNumber", static_cast<uint32_t>(c.detectorIndex));
    // Without dark counts, which pass the polarisers unchanged and pull the
    // rates' ratio towards 1; with twenty times the flash lamp's photons, so
    // that the counting noise of the steady-state PMT's readings stays well
    // inside the tolerance.
    vexa::instrument::InstrumentSettings settings = vexa::instrument::InstrumentSettings::fromRegistry();
    settings.set(vexa::instrument::Setting::DarkRate, 0);
    settings.set(vexa::instrument::Setting::PhotonsPerPulse, 1.0);
    vexa::instrument::ScopedInstrumentSettings noDark(settings);
    TQAZAppForm& f = start();
    polarisersIn();
    TArmDevice& arm = *devices().Arms[1];
    ASSERT_EQ(arm.Detectors[static_cast<size_t>(c.detectorIndex)]->MuxChan, c.channel);
    ASSERT_EQ(arm.Detectors[static_cast<size_t>(c.detectorIndex)]->SelectPort(*arm.Mirrors), 0);
    setAnisotropy(2, 1, 3, 1.0f, 0, 9);
    vexa::instrument::World& world = vexa::instrument::World::instance();
    if (c.fault)
        world.setRateReadingFault(c.channel, 3, 1);
    ui.clear();
    // Decays on a detector the card does not read: asked, the operator goes
    // on for the G of the rates.
    if (c.channel < 10 || c.channel > 19)
        ui.answerMessage(MrYes);
    TLTAnisoSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    // The instrument's G on emission arm 1.
    EXPECT_NEAR(dlg.AnisoContainer(1)->GetGFactor(), 0.8, 0.016);
    EXPECT_FALSE(world.rateReadingFails(c.channel)); // the fault was spent
    bool told = false;
    for (const auto& m : ui.messages())
        told = told || m.text.contains("Error");
    EXPECT_EQ(told, c.fault);
}

INSTANTIATE_TEST_SUITE_P(Detectors, AnisotropyRateG,
                         testing::Values(RateGCase{"TCSPC PMT", 0, 11, false},
                                         RateGCase{"Steady State PMT", 1, 1, true}),
                         [](const testing::TestParamInfo<RateGCase>& i) {
                             return std::string(i.param.fault ? "ControllerReadingFails" : "CardRates");
                         });

// While a signal rate accumulates for G, the status line counts the
// accumulation down in whole seconds, HH then HV: what the operator sees
// whenever the program handles its messages.
TEST_F(AnisotropyCountdownTest, GFromSignalRatesCountsTheAccumulationDownOnTheStatusLine)
{
    setSampleMode(2, 0);
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample2\\Emission1",
                                    "DetNumber", 0); // the TCSPC PMT, read through the card
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(2, 1, 1, 1.0f, 0, 3);
    TLTAnisoSetupScanDlg dlg(&f);
    const QLabel* line = dlg.StatusForm()->findChild<QLabel*>("MCAStatusLbl");
    ASSERT_NE(line, nullptr);
    QStringList shown;
    QTimer operatorEye;
    operatorEye.setInterval(0);
    QObject::connect(&operatorEye, &QTimer::timeout, [&] {
        const QString text = line->text();
        if (text.startsWith("Acquiring detector signal") && (shown.isEmpty() || shown.back() != text))
            shown << text;
    });
    operatorEye.start();
    ASSERT_EQ(startAndRun(dlg), 0);
    operatorEye.stop();
    QStringList countdown;
    for (int pass = 0; pass < 2; ++pass)
        for (int left = 3; left >= 0; --left)
            countdown << QString("Acquiring detector signal :%1 s remain").arg(left);
    EXPECT_EQ(shown.join(" | ").toStdString(), countdown.join(" | ").toStdString());
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// The intensity-weighted mean of r(t) between t0 and t1 ns after the
// vertical decay's peak.
double meanAnisotropy(const TTimeScan& r, const TTimeScan& vv, const TTimeScan& vh, double t0, double t1)
{
    size_t peak = 0;
    for (size_t i = 0; i < vv.Data().size(); ++i)
        if (vv.Data()[i] > vv.Data()[peak])
            peak = i;
    double sum = 0, weight = 0;
    for (size_t i = peak; i < r.Data().size(); ++i) {
        const double t = double(i - peak) * r.GetStep();
        if (t < t0 || t > t1)
            continue;
        const double w = vv.Data()[i] + 2.0 * vh.Data()[i];
        sum += w * r.Data()[i];
        weight += w;
    }
    return weight > 0 ? sum / weight : 0;
}

TEST_F(AnisotropyPhysicsTest, AnisotropyGFactorAndRotationFollowThePolariserPhysics)
{
    setSampleMode(2, 2);
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(2, 0, 2);
    TLTAnisoSetupScanDlg dlg(&f);
    FastAcquisition fast(clock);
    ASSERT_EQ(startAndRun(dlg), 0);
    // The instrument's G factors: 0.8 on emission arm 1, 1.1 on arm 2.
    EXPECT_NEAR(dlg.AnisoContainer(1)->GetGFactor(), 0.8, 0.016);
    EXPECT_NEAR(dlg.SecondAnisoContainer(1)->GetGFactor(), 1.1, 0.022);
    ASSERT_EQ(dlg.AnisotropyContainers().size(), 2u);
    const TAnisoTimeContainer& em1 = *dlg.AnisoContainer(1);
    const auto& r = dynamic_cast<const TTimeScan&>(dlg.AnisotropyContainers()[0]->GetScan(0));
    // Sample 2: r0 0.35 and a rotational correlation time of 1 ns, so the
    // anisotropy has gone well within its 4 ns lifetime.
    const double early = meanAnisotropy(r, *em1.FindDecay("VV"), *em1.FindDecay("VH"), 0.0, 1.0);
    const double late = meanAnisotropy(r, *em1.FindDecay("VV"), *em1.FindDecay("VH"), 4.0, 10.0);
    EXPECT_GT(early, 0.1);
    EXPECT_LT(early, 0.4);
    EXPECT_NEAR(late, 0.0, 0.03);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Counts above the level of the first 40 channels (before the pulse).
std::vector<double> aboveBackground(const TTimeScan& scan)
{
    const auto& d = scan.Data();
    double background = 0;
    for (size_t i = 0; i < 40; ++i)
        background += d[i] / 40.0;
    std::vector<double> out;
    for (float v : d)
        out.push_back(v - background);
    return out;
}

// A decay exp(-t / tau) started by each of the response's photons (at its
// channel's centre), counted over each channel: the exact binned
// convolution, which the geometric kernel lets each channel take from the
// one before.
std::vector<double> reconvolved(const std::vector<double>& response, double stepNs, double tauNs)
{
    const double q = std::exp(-stepNs / tauNs);
    const double sameChannel = tauNs * (1 - std::sqrt(q));
    const double laterChannels = tauNs * (1 - q) * std::sqrt(q);
    std::vector<double> out(response.size());
    double earlier = 0; // sum over earlier channels j of response[j] q^(i-1-j)
    for (size_t i = 0; i < response.size(); ++i) {
        out[i] = response[i] * sameChannel + earlier * laterChannels;
        earlier = earlier * q + response[i];
    }
    return out;
}

struct DecayFit {
    double amplitude = 0;
    double tauNs = 0;
};

// Weighted least squares of curve ~ amplitude x reconvolved(tau) over the
// channels lo..hi: the amplitude in closed form for each tau of a scan in
// steps of 1 ps.
DecayFit fitReconvolved(const std::vector<double>& curve, const std::vector<double>& variance,
                        const std::vector<double>& response, double stepNs, size_t lo, size_t hi, double tauFromNs,
                        double tauToNs)
{
    DecayFit best;
    double bestChi2 = INFINITY;
    for (double tau = tauFromNs; tau <= tauToNs; tau += 0.001) {
        const std::vector<double> m = reconvolved(response, stepNs, tau);
        double num = 0, den = 0;
        for (size_t i = lo; i <= hi; ++i) {
            num += curve[i] * m[i] / variance[i];
            den += m[i] * m[i] / variance[i];
        }
        const double a = num / den;
        double chi2 = 0;
        for (size_t i = lo; i <= hi; ++i)
            chi2 += std::pow(curve[i] - a * m[i], 2) / variance[i];
        if (chi2 < bestChi2) {
            bestChi2 = chi2;
            best = {a, tau};
        }
    }
    return best;
}

// Sample 2 (r0 0.35, rotational correlation time 1 ns) on emission arm 1,
// interleaved with sample 3, a scatterer measured as the instrument
// response, which gives the time zero of the anisotropy decay.
TEST_F(AnisotropyDecayFitTest, AnisotropyDecayFitsTheSamplesR0AndRotationTime)
{
    setSampleMode(2, 0);
    setSampleMode(3, 0);
    Registry& reg = Registry::instance();
    // The scatterer is seen at the excitation wavelength.
    const double excitationNm = 350;
    reg.writeBinary(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample3\\Emission1", "Wavelength",
                    std::string(reinterpret_cast<const char*>(&excitationNm), sizeof excitationNm));
    // Sample 2's decays over 130 s each (parameter set 1), at its bands:
    // enough photons for r(t) out to 4 ns.
    reg.writeString(Hive::LocalMachine, "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet1\\StopValues",
                    "StopCond1", "130");
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(2, 0, 1);
    reg.writeDWord(Hive::CurrentUser, AnisoKey, "Interleave", 1);
    reg.writeDWord(Hive::CurrentUser, AnisoKey, "Measure3", 1);
    const std::string s3 = AnisoKey + "\\Sample3";
    reg.writeDWord(Hive::CurrentUser, s3, "InstResponse", 1);
    reg.writeDWord(Hive::CurrentUser, s3, "EmPol", 2);
    reg.writeDWord(Hive::CurrentUser, s3, "SelectGMethod", 0);
    reg.writeDWord(Hive::CurrentUser, s3, "UseGFactor", 1);
    reg.writeDWord(Hive::CurrentUser, s3, "NmRepeats", 1);
    reg.writeDWord(Hive::CurrentUser, s3, "NmScans", 1);
    TLTAnisoSetupScanDlg dlg(&f);
    FastAcquisition fast(clock);
    ASSERT_EQ(startAndRun(dlg), 0);
    ASSERT_EQ(dlg.AnisotropyContainers().size(), 1u);
    const TAnisoTimeContainer& decays = *dlg.AnisoContainer(1);
    const TAnisoTimeContainer& responses = *dlg.AnisoContainer(2);
    ASSERT_NE(responses.FindDecay("VV"), nullptr);
    // G here is HH over HV, the horizontal channel's sensitivity relative
    // to the vertical's. The polarised decays' sum S = VV + 2 VH / G follows
    // the total intensity and their difference D = VV - VH / G the intensity
    // times r(t); with r(t) = r0 exp(-t / theta) each is one exponential
    // convolved with the response: r0 = D's amplitude over S's, and
    // 1/theta = 1/tau(D) - 1/tau(S).
    const double g = decays.GetGFactor();
    const std::vector<double> vv = aboveBackground(*decays.FindDecay("VV"));
    const std::vector<double> vh = aboveBackground(*decays.FindDecay("VH"));
    std::vector<double> response = aboveBackground(*responses.FindDecay("VV"));
    const double area = std::accumulate(response.begin(), response.end(), 0.0);
    const double step = decays.FindDecay("VV")->GetStep();
    size_t peak = 0;
    for (size_t i = 0; i < response.size(); ++i) {
        response[i] /= area;
        if (response[i] > response[peak])
            peak = i;
    }
    std::vector<double> sum, difference, sumVariance, differenceVariance;
    for (size_t i = 0; i < vv.size(); ++i) {
        const double a = decays.FindDecay("VV")->Data()[i], b = decays.FindDecay("VH")->Data()[i];
        sum.push_back(vv[i] + 2 * vh[i] / g);
        difference.push_back(vv[i] - vh[i] / g);
        sumVariance.push_back(std::max(1.0, a + 4 * b / (g * g)));
        differenceVariance.push_back(std::max(1.0, a + b / (g * g)));
    }
    // From 1 ns before the response's peak (where D has most of its
    // photons) to 4 ns after it.
    const size_t lo = peak - static_cast<size_t>(std::lround(1.0 / step));
    const size_t hi = peak + static_cast<size_t>(std::lround(4.0 / step));
    // The run's r(t) is D / S channel by channel (before any background;
    // a channel without counts has none).
    // r(t) starts at the first channel with counts.
    const auto& r = dynamic_cast<const TTimeScan&>(dlg.AnisotropyContainers()[0]->GetScan(0));
    const auto firstChannel = static_cast<size_t>(std::lround((r.GetXMin() - decays.FindDecay("VV")->GetXMin()) / step));
    ASSERT_LE(firstChannel, lo);
    for (size_t i = lo; i <= hi; ++i) {
        const double a = decays.FindDecay("VV")->Data()[i], b = decays.FindDecay("VH")->Data()[i];
        if (a + b > 0) {
            ASSERT_NEAR(r.Data()[i - firstChannel], (a - b / g) / (a + 2 * b / g), 1e-4) << i;
        }
    }
    const DecayFit total = fitReconvolved(sum, sumVariance, response, step, lo, hi, 1.0, 10.0);
    const DecayFit oriented = fitReconvolved(difference, differenceVariance, response, step, lo, hi, 0.2, 5.0);
    const double r0 = oriented.amplitude / total.amplitude;
    const double theta = 1 / (1 / oriented.tauNs - 1 / total.tauNs);
    EXPECT_NEAR(total.tauNs, 4.0, 0.4);
    EXPECT_NEAR(r0, 0.35, 0.035);
    EXPECT_NEAR(theta, 1.0, 0.1);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST(TresGrid, LastIndexKeepsAStopTheStepsReachUpToRounding)
{
    struct Case {
        float start, stop, step;
        int last;
    };
    const Case cases[] = {
        {300, 310, 5, 2}, {300, 312, 5, 2}, {300, 310, 0.1f, 100}, {300, 300, 1, 0}, {300, 310, 0, 0},
        {400, 560, 40, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " by " << c.step);
        EXPECT_EQ(TLTTRESSetupDlg::LastIndex(c.start, c.stop, c.step), c.last);
    }
}

const std::string EmScanKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\TRES\\emscan";

TEST_F(TresRunTest, TresNumbersAreGridIndicesAndResponseCounters)
{
    start();
    TLTTRESExScanSetupDlg dlg;
    TLTTRESSetupDlg::Grids()[0] = {300, 310, 5, 400, 420, 10, 0, 0};
    struct Case {
        std::string name;
        int number;
    };
    const Case cases[] = {
        {"Ex=305.00nm Em1", 2}, {"Ex=300.00nm", 1}, {"IR3 Em1", 3}, {"Em2=420.00nm", 3}, {"Em1=310.00nm", 3},
        // Names no run of ours gives: no number, rather than one that
        // overflows or is made of part of the text.
        {"IR99999999999 Em1", 0}, {"IR2147483648", 0}, {"IR3.5 Em1", 0}, {"IR0", 0},
        {"Ex=99999999999999999999999999999.00nm", 0}, {"Ex=3.0.5nm", 0}, {"Ex=100.00nm", 0},
        {"Ex=500000300.00nm", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeScan scan(c.name, 5000, "Time Scan");
        EXPECT_EQ(dlg.ParseScanNumber(scan, 0), c.number);
    }
}

// The mean arrival time after the peak, background-free enough for the
// emulated card's dark counts.
double meanDecayTimeNs(const TTimeScan& decay)
{
    const auto& d = decay.Data();
    size_t peak = 0;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] > d[peak])
            peak = i;
    double sum = 0, weight = 0;
    for (size_t i = peak; i < d.size(); ++i) {
        sum += double(i - peak) * decay.GetStep() * d[i];
        weight += d[i];
    }
    return weight > 0 ? sum / weight : 0;
}

TEST_F(TresRunTest, TresEmissionMapFollowsTheSamplesTwoBands)
{
    TQAZAppForm& f = start();
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, EmScanKey, "Interleave", 0);
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, EmScanKey, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    writeFloat(EmScanKey + "\\Sample1", "scanlo1", 400);
    writeFloat(EmScanKey + "\\Sample1", "scanhi1", 560);
    writeFloat(EmScanKey + "\\Sample1", "scanstep1", 40);
    writeFloat(EmScanKey + "\\Sample1", "fixed1", 350);
    TLTTRESEmScanSetupDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    TTRESContainer* map = dlg.MapContainer(0, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDescription(), "Sample1 Em1");
    EXPECT_EQ(map->GetTypeName(), "Emission Time Map");
    EXPECT_EQ(descriptions(map), (std::vector<std::string>{"Em1=400.00nm", "Em1=440.00nm", "Em1=480.00nm",
                                                           "Em1=520.00nm", "Em1=560.00nm"}));
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_EQ(start, 400.0f);
    EXPECT_EQ(stop, 560.0f);
    EXPECT_EQ(step, 40.0f);
    // Sample 1: a 2 ns band at 420 nm and an 8 ns band at 520 nm.
    std::vector<double> means;
    for (int i = 0; i < map->ScanCount(); ++i)
        means.push_back(meanDecayTimeNs(dynamic_cast<const TTimeScan&>(map->GetScan(i))));
    for (size_t i = 1; i < means.size(); ++i)
        EXPECT_GT(means[i], means[i - 1]) << i;
    EXPECT_NEAR(means.front(), 2.0, 0.5);
    EXPECT_NEAR(means.back(), 8.0, 1.2);
}

// Sample 1 alone, sequential, in the TRES set-up stored under `key`:
// its grid on arm 1 and the fixed arm at `fixedNm`.
void setTresSample1(const std::string& key, float start, float stop, float step, float fixedNm)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, key, "Interleave", 0);
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, key, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    writeFloat(key + "\\Sample1", "scanlo1", start);
    writeFloat(key + "\\Sample1", "scanhi1", stop);
    writeFloat(key + "\\Sample1", "scanstep1", step);
    writeFloat(key + "\\Sample1", "fixed1", fixedNm);
}

void setTresEmission(float start, float stop, float step)
{
    setTresSample1(EmScanKey, start, stop, step, 350);
}

TEST_F(TresRunTest, TresMapAxisEndsAtTheLastDecayAddedWhenAPointFailsBeforeItsDecay)
{
    TQAZAppForm& f = start();
    setTresEmission(400, 560, 40);
    TLTTRESEmScanSetupDlg dlg(&f);
    // While the third point (480 nm) acquires, another user takes the
    // controller and keeps it: the fourth point cannot stamp its lamp
    // settings, so its decay is never added.
    bool taken = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TTRESContainer* map = dlg.MapContainer(0, 1);
        if (!taken && map && map->ScanCount() == 3) {
            taken = true;
            vexa::controller().VorbSetBusy("another user");
        }
    });
    watch.start();
    const int result = startAndRun(dlg);
    watch.stop();
    vexa::controller().VorbClearBusy("another user");
    ASSERT_TRUE(taken);
    EXPECT_EQ(result, 4);
    TTRESContainer* map = dlg.MapContainer(0, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(descriptions(map), (std::vector<std::string>{"Em1=400.00nm", "Em1=440.00nm", "Em1=480.00nm"}));
    EXPECT_GT(totalCounts(map->GetScan(2)), 1000.0); // the third point completed
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_EQ(start, 400.0f);
    EXPECT_EQ(stop, 480.0f);
    EXPECT_EQ(step, 40.0f);
    bool occupied = false;
    for (const auto& m : ui.messages())
        occupied = occupied || m.text.startsWith("Serial port is continuously occupied");
    EXPECT_TRUE(occupied);
}

const std::string ExScanKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\TRES\\exscan";

// The operator types into an edit and leaves it.
void typeAndLeave(TFloSpEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// Sample 1 alone, a decay sample, in the excitation set-up.
void setTresExcitationSample1(float start, float stop, float step)
{
    setTresSample1(ExScanKey, start, stop, step, 420);
}

// The stop may not go below the start and the step not beyond the range,
// as the operator leaves the start or stop edit.
TEST_F(TresRunTest, TresEditLimitsFollowTheStartAndStop)
{
    TQAZAppForm& f = start();
    struct Case {
        const char *start, *stop, *step;
        double stopMin, stepMax, stepValue;
    };
    const Case cases[] = {
        {"300", "340", "5", 300, 40, 5},
        {"300", "310", "20", 300, 10, 10}, // a step beyond the range is lowered to it
        {"300", "300", "5", 300, 1, 1},    // an empty range: maximum and step 1
    };
    setTresExcitationSample1(200, 900, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " by " << c.step);
        TLTTRESExScanSetupDlg dlg(&f);
        dlg.show();
        auto* startEdit = dlg.findChild<TFloSpEdit*>("Exwv1");
        auto* stopEdit = dlg.findChild<TFloSpEdit*>("Exwv2");
        auto* stepEdit = dlg.findChild<TFloSpEdit*>("ExwvStep");
        typeAndLeave(stepEdit, c.step);
        typeAndLeave(startEdit, c.start);
        typeAndLeave(stopEdit, c.stop);
        EXPECT_EQ(stopEdit->MinValue(), c.stopMin);
        EXPECT_EQ(stepEdit->MaxValue(), c.stepMax);
        EXPECT_EQ(stepEdit->GetValue(), c.stepValue);
        EXPECT_TRUE(stepEdit->isEnabled());
    }
}

// A stop typed below the start is refused by what is wrong as a click on
// Start takes the focus from the stop edit: the typing stays for mending and
// nothing starts; mended, the same click starts on the typed range. A
// stored grid of one wavelength is refused by the run in the same terms,
// not as a run of responses alone.
TEST_F(TresRunTest, TresRefusesAStopBelowItsStartByName)
{
    TQAZAppForm& f = start();
    setTresExcitationSample1(200, 900, 10);
    {
        TLTTRESExScanSetupDlg dlg(&f);
        dlg.show();
        dlg.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg.isActiveWindow());
        auto* stopEdit = dlg.findChild<TFloSpEdit*>("Exwv2");
        auto* startBtn = dlg.findChild<QPushButton*>("StartBtn");
        clickAndType(dlg.findChild<TFloSpEdit*>("Exwv1"), "400");
        clickAndType(stopEdit, "300");
        ui.clear();
        QTest::mouseClick(startBtn, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages().front().text, "Scan stop (300.00nm) is below scan start (400.00nm)");
        EXPECT_TRUE(stopEdit->hasFocus());
        EXPECT_EQ(stopEdit->text(), "300");

        stopEdit->selectAll();
        QTest::keyClicks(stopEdit, "480");
        ui.clear();
        QTest::mouseClick(startBtn, Qt::LeftButton);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        const TLTTRESSetupDlg::Grid& g = TLTTRESSetupDlg::Grids()[0];
        EXPECT_EQ(g[0], 400.0f);
        EXPECT_EQ(g[1], 480.0f);
    }
    setTresExcitationSample1(400, 300, 10);
    TLTTRESExScanSetupDlg dlg(&f);
    ui.clear();
    EXPECT_EQ(startAndRun(dlg), 4);
    ASSERT_FALSE(ui.messages().empty());
    // The stop edit rises to the start; the step is then refused on its own.
    EXPECT_TRUE(ui.messages().back().text.startsWith(
        "TRES measurement needs more than one wavelength: Sample 1 scans from 400.00nm to 400.00nm"))
        << ui.messages().back().text.toStdString();
}

// The wavelength rows follow the shown sample: an arm it does not measure on
// goes with its label; a fixed arm has no range; a response has none either,
// and ticking "Instrument Response" takes the range away at once, unticking
// brings it back.
TEST_F(TresRunTest, TresShowsTheRowsTheSampleUsesWithTheirLabels)
{
    const char* const rows[3][6] = {
        {"FixedWLabel", "Exwv1", "ExLabelTo", "Exwv2", "ExLabelStep", "ExwvStep"},
        {"EM1Label", "EmArm1wv1", "Em1LabelTo", "EmArm1wv2", "Em1LabelStep", "EmArm1wvstep"},
        {"EM2Label", "EmArm2wv1", "Em2LabelTo", "EmArm2wv2", "Em2LabelStep", "EmArm2wvStep"},
    };
    enum Shown { None, Fixed, Range }; // no row; label and start; the whole row
    struct Case {
        bool excitation;
        int mode;
        Shown shown[3];
    };
    const Case cases[] = {
        {true, 0, {Range, Fixed, None}},
        {true, 1, {Range, None, Fixed}},
        {true, 2, {Range, Fixed, Fixed}},
        {false, 0, {Fixed, Range, None}},
        {false, 1, {Fixed, None, Range}},
        {false, 2, {Fixed, Range, Range}},
    };
    TQAZAppForm& f = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.excitation ? "excitation" : "emission") << ", mode " << c.mode);
        setSampleMode(1, c.mode);
        std::unique_ptr<TLTTRESSetupDlg> dlg;
        if (c.excitation)
            dlg = std::make_unique<TLTTRESExScanSetupDlg>(&f);
        else
            dlg = std::make_unique<TLTTRESEmScanSetupDlg>(&f);
        dlg->show();
        auto expectRows = [&](bool response) {
            for (int a = 0; a < 3; ++a)
                for (int i = 0; i < 6; ++i) {
                    const bool range = c.shown[a] == Range && !response;
                    const bool visible = i < 2 ? c.shown[a] != None : range;
                    QWidget* w = dlg->findChild<QWidget*>(rows[a][i]);
                    ASSERT_NE(w, nullptr) << rows[a][i];
                    EXPECT_EQ(w->isVisible(), visible) << rows[a][i] << (response ? " (response)" : "");
                }
        };
        expectRows(false);
        auto* response = dlg->findChild<QCheckBox*>("InstrumentResponseCheckBox");
        QTest::mouseClick(response, Qt::LeftButton);
        ASSERT_TRUE(response->isChecked());
        expectRows(true);
        QTest::mouseClick(response, Qt::LeftButton);
        expectRows(false);
        dlg->reject();
    }
}

// Interleaved excitation run over two-arm samples: sample 1's decays on
// 300-310 nm by 5, sample 3 a response. Each decay is followed in its map by
// the response measured at the same grid index, on the same channel.
TEST_F(TresRunTest, TresExcitationPairsEachDecayWithItsResponse)
{
    setSampleMode(1, 2);
    setSampleMode(3, 2);
    TQAZAppForm& f = start();
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, ExScanKey, "Interleave", 1);
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, ExScanKey, "Measure" + std::to_string(i), i == 2 ? 0 : 1);
    for (const char* sample : {"\\Sample1", "\\Sample3"}) {
        writeFloat(ExScanKey + sample, "scanlo1", 300);
        writeFloat(ExScanKey + sample, "scanhi1", 310);
        writeFloat(ExScanKey + sample, "scanstep1", 5);
        writeFloat(ExScanKey + sample, "fixed1", 420);
        writeFloat(ExScanKey + sample, "fixed2", 420);
    }
    r.writeDWord(Hive::CurrentUser, ExScanKey + "\\Sample3", "InstResponse", 1);
    TLTTRESExScanSetupDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    struct Expect {
        int channel;
        std::string name;
        std::vector<std::string> decays;
    };
    const Expect expected[] = {
        {1, "Sample1 Em1",
         {"Ex=300.00nm Em1", "IR1 Em1", "Ex=305.00nm Em1", "IR2 Em1", "Ex=310.00nm Em1", "IR3 Em1"}},
        {2, "Sample1 Em2",
         {"Ex=300.00nm Em2", "IR1 Em2", "Ex=305.00nm Em2", "IR2 Em2", "Ex=310.00nm Em2", "IR3 Em2"}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        TTRESContainer* map = dlg.MapContainer(0, e.channel);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetDescription(), e.name);
        EXPECT_EQ(map->GetTypeName(), "TRES Excitation Time T Map");
        EXPECT_EQ(descriptions(map), e.decays);
        float start = 0, stop = 0, step = 0;
        map->GetMapAxis(start, stop, step);
        EXPECT_EQ(start, 300.0f);
        EXPECT_EQ(stop, 310.0f);
        // A copy carries the response's counts: the k-th response of the
        // response sample's own map.
        TTRESContainer* responses = dlg.MapContainer(2, e.channel);
        ASSERT_NE(responses, nullptr);
        ASSERT_EQ(responses->ScanCount(), 3);
        for (int k = 0; k < 3 && 2 * k + 1 < map->ScanCount(); ++k) {
            EXPECT_EQ(map->GetScan(2 * k + 1).GetTypeName(), "Instrument Response Time Scan");
            EXPECT_DOUBLE_EQ(totalCounts(map->GetScan(2 * k + 1)), totalCounts(responses->GetScan(k))) << k;
        }
    }
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

const std::string LifetimeKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements";

// Sample 1 alone in the kinetic set-up, with its times (s) and shutter.
void setKinetic(double scanTime, double timeRes, bool shutter, double openAfter = 0, double openFor = 0)
{
    Registry& r = Registry::instance();
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, LifetimeKey, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    const std::string s = std::string(TKineticSetUpDialog::KineticKey) + "\\Sample0";
    writeFloat(s, "ScanTime", scanTime);
    writeFloat(s, "TimeRes", timeRes);
    writeFloat(s, "OpenAfter", openAfter);
    writeFloat(s, "OpenFor", openFor);
    r.writeDWord(Hive::CurrentUser, s, "UseShutter", shutter ? 1 : 0);
}

const TTimeScan& kineticScan(const TKineticSetUpDialog& dlg, int channel = 0)
{
    return dynamic_cast<const TTimeScan&>(dlg.Container(0, channel)->GetScan(0));
}

TEST_F(KineticRunTest, KineticPointsCoverTheScanTimeAtTheResolution)
{
    TQAZAppForm& f = start();
    setKinetic(10, 0.2, false);
    TKineticSetUpDialog dlg(&f);
    const uint32_t before = clock.nowMs();
    ASSERT_EQ(startAndRun(dlg), 0);
    const TTimeScan& scan = kineticScan(dlg);
    EXPECT_EQ(scan.GetPointCount(), 51);
    EXPECT_EQ(scan.Data().size(), 51u);
    EXPECT_EQ(scan.GetTypeName(), "Kinetic Scan");
    EXPECT_EQ(dlg.Container(0, 0)->GetDescription(), "Sample1");
    EXPECT_FLOAT_EQ(scan.GetStep(), 0.2e9f); // ns per point
    EXPECT_FLOAT_EQ(scan.GetAcqTime(), 51 * 0.2f);
    // Each point takes the resolution from its start.
    EXPECT_GE(clock.nowMs() - before, 51u * 200u);
}

// Sample 1 on emission arm 2's photon counter (counter channel 20), which
// counts for any dwell.
void useCounterDetector()
{
    setSampleMode(1, 1);
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1\\Emission2",
                                    "DetNumber", 1);
}

// A point takes the time resolution, nearly all of it reading the card's
// rate channel in 100 ms steps; the window answers meanwhile, so that the
// operator's clicks are handled during the interval, not when it ends.
TEST_F(KineticRunTest, KineticIntervalLeavesTheWindowAnswering)
{
    TQAZAppForm& f = start();
    setKinetic(6, 3, false);
    TKineticSetUpDialog dlg(&f);
    // Each turn of the window while the first point is the last one taken.
    std::vector<uint32_t> turnsAfterFirstPoint;
    QTimer operatorTurns;
    operatorTurns.setInterval(0);
    QObject::connect(&operatorTurns, &QTimer::timeout, [&] {
        TMeasContainer* c = dlg.Container(0, 0);
        DecayPlot* plot = c ? decayPlotOf(c->GetPlotWindow()) : nullptr;
        if (plot && plot->TracePoints(0) == 1)
            turnsAfterFirstPoint.push_back(clock.nowMs());
    });
    operatorTurns.start();
    ASSERT_EQ(startAndRun(dlg), 0);
    ASSERT_EQ(kineticScan(dlg).GetPointCount(), 3);
    ASSERT_GE(turnsAfterFirstPoint.size(), 2u);
    EXPECT_GE(turnsAfterFirstPoint.back() - turnsAfterFirstPoint.front(), 2500u);
}

TEST_F(KineticRunTest, KineticBeyondTheLiveTraceKeepsEveryPointWithoutAMessagePerPoint)
{
    // 16501 points: more than the live trace's 16384.
    useCounterDetector();
    TQAZAppForm& f = start();
    setKinetic(165, 0.01, false);
    TKineticSetUpDialog dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    const TTimeScan& scan = kineticScan(dlg);
    EXPECT_EQ(scan.Data().size(), 16501u);
    EXPECT_FLOAT_EQ(scan.GetAcqTime(), 16501 * 0.01f);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

// Sample 1 lit by the steady xenon lamp (port 2), which the shutter
// switches; emission arm 2's photon counter sees its light.
void useXenonOnTheCounter()
{
    useCounterDetector();
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1",
                                    "LampIndex", 2);
}

// Which points of a kinetic scan saw the lamp: those above a tenth of the
// brightest, when the brightest saw real light at all.
std::vector<bool> litPoints(const vexa::FloatArray& d)
{
    const float brightest = *std::max_element(d.begin(), d.end());
    std::vector<bool> lit;
    for (float v : d)
        lit.push_back(brightest > 1000 && v > brightest / 10);
    return lit;
}

TEST_F(KineticRunTest, KineticLightsTheSampleWithoutTheShutterOrForTheShuttersPeriod)
{
    useXenonOnTheCounter();
    TQAZAppForm& f = start();
    // The last run left the light path elsewhere: the excitation mirrors on
    // the flash lamp, emission arm 2 on its other detector. The kinetic run
    // sets up its sample's own.
    ASSERT_EQ(devices().Arms[0]->Mirrors->SelectPort(0), 0);
    ASSERT_EQ(devices().Arms[2]->Detectors[0]->SelectPort(*devices().Arms[2]->Mirrors), 0);
    struct Case {
        const char* name;
        bool shutter;
        double openAfter, openFor;
        std::vector<bool> lit; // points 0 to 8, one per second
    };
    const std::vector<bool> all(9, true);
    const Case cases[] = {
        {"no shutter: lit for the whole run", false, 0, 0, all},
        {"shutter open for the whole run", true, 0, 8, all},
        // Opens before point 2, closes before point 6.
        {"shutter open from 2 s for 3 s", true, 2, 3, {false, false, true, true, true, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setKinetic(8, 1, c.shutter, c.openAfter, c.openFor);
        TKineticSetUpDialog dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        EXPECT_EQ(kineticScan(dlg).GetSourceName(), "Xe Lamp");
        const auto& d = kineticScan(dlg).Data();
        ASSERT_EQ(d.size(), 9u);
        EXPECT_EQ(litPoints(d), c.lit) << testing::PrintToString(d);
        // The light path is closed at the end of the run.
        EXPECT_FALSE(vexa::instrument::World::instance().bench().xenonShutterOpen);
    }
}

// After a run that turned the mirrors to the xenon lamp and the steady-state
// detector, the next kinetic run and multiple run on sample 1 (flash lamp,
// TCSPC PMT on emission arm 1) see the flash lamp's light; a kinetic run
// leaves the flash lamp lit, as the operator had it.
TEST_F(KineticRunTest, EachRunSetsUpItsSamplesLightPathAndLeavesTheFlashLampAsItWas)
{
    TQAZAppForm& f = start();
    ASSERT_TRUE(devices().nsLamp->On);
    ASSERT_EQ(devices().Arms[0]->Mirrors->SelectPort(2), 0);
    ASSERT_EQ(devices().Arms[1]->Detectors[1]->SelectPort(*devices().Arms[1]->Mirrors), 0);

    setKinetic(1, 0.1, false);
    {
        TKineticSetUpDialog dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        EXPECT_EQ(kineticScan(dlg).GetSourceName(), "nF Lamp");
        // About 80 photons per 0.1 s from the lamp at its 40 kHz; the
        // detector's dark counts alone give a few.
        for (float v : kineticScan(dlg).Data())
            EXPECT_GT(v, 40) << testing::PrintToString(kineticScan(dlg).Data());
    }
    EXPECT_TRUE(devices().nsLamp->On);

    ASSERT_EQ(devices().Arms[0]->Mirrors->SelectPort(2), 0);
    setMultiple({MultiSample{1}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg multiple(&f);
    ASSERT_EQ(startAndRun(multiple), 0);
    EXPECT_GT(totalCounts(multiple.FirstContainer(0)->GetScan(0)), 5000.0);
}

TEST_F(KineticRunTest, KineticStartRefusesWhatItCannotMeasure)
{
    TQAZAppForm& f = start();
    struct Case {
        int mode;
        double timeRes;
        bool measured;
        std::string refusal;
    };
    const Case cases[] = {
        {2, 0.02, true, "T mode requires Time Resolution > 0.03"},
        {0, 0.02, false, "You must measure at least one sample"},
        // The TCSPC PMTs' rates come in windows of 0.1 s; in mode T each
        // point reads both arms over half the resolution less 0.01 s.
        {0, 0.09, true,
         "The TCSPC PMT on Emission 1 is read in windows of 0.10 s: Time Resolution must be at least 0.10 s"},
        {1, 0.05, true,
         "The TCSPC PMT on Emission 2 is read in windows of 0.10 s: Time Resolution must be at least 0.10 s"},
        {2, 0.19, true,
         "The TCSPC PMT on Emission 1 is read in windows of 0.10 s: Time Resolution must be at least 0.20 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        setSampleMode(1, c.mode);
        setKinetic(10, c.timeRes, false);
        if (!c.measured)
            Registry::instance().writeDWord(Hive::CurrentUser, LifetimeKey, "Measure1", 0);
        ui.clear();
        TKineticSetUpDialog dlg(&f);
        EXPECT_EQ(startAndRun(dlg), -1);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text, QString::fromStdString(c.refusal));
    }
}

// A run that ends early keeps the points it measured in its window and
// shows the dialog again: the operator's stop, or a reading that failed
// (the counter's error value is never stored as a count).
TEST_F(KineticRunTest, KineticEndingEarlyKeepsThePointsMeasuredBeforeIt)
{
    // Sample 1 lit by the xenon lamp on emission arm 1's steady-state
    // photomultiplier, which the controller counts (channel 1).
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1", "LampIndex", 2);
    r.writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1\\Emission1", "DetNumber", 1);
    TQAZAppForm& f = start();
    ASSERT_EQ(devices().Arms[1]->Detectors[1]->MuxChan, 1);
    const std::string pmt = devices().Arms[1]->Detectors[1]->Name;
    struct Case {
        const char* name;
        bool stop;
        int measured;
        std::string message;
    };
    const Case cases[] = {
        {"Stop measurement ? answered Yes", true, 1, "Stop measurement ?"},
        {"the fourth reading fails", false, 3,
         "Reading the " + pmt + " on Emission 1 failed: the scan keeps the 3 points measured before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setKinetic(2, 0.1, false);
        ui.clear();
        TKineticSetUpDialog dlg(&f);
        // The operator presses Esc once the first point is in.
        QTimer stop;
        stop.setInterval(0);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            const TMeasContainer* c0 = dlg.Container(0, 0);
            if (c0 && !kineticScan(dlg).Data().empty() && kineticScan(dlg).Data()[0] > 0) {
                statusDisplay().pressAbort();
                stop.stop();
            }
        });
        if (c.stop) {
            ui.answerMessage(MrYes);
            stop.start();
        } else {
            vexa::instrument::World::instance().setRateReadingFault(1, 3, 1);
            // The controller's time-out passes in a few hundred reads.
            clock.setStepPerRead(50);
        }
        EXPECT_EQ(startAndRun(dlg), 4);
        clock.setStepPerRead(1);
        ASSERT_NE(dlg.Container(0, 0), nullptr);
        EXPECT_NE(dlg.Container(0, 0)->GetPlotWindow(), nullptr);
        // The scan ends at the last point measured: of 21, none after it.
        const TTimeScan& scan = kineticScan(dlg);
        ASSERT_EQ(scan.Data().size(), size_t(c.measured));
        EXPECT_EQ(scan.GetPointCount(), c.measured);
        EXPECT_FLOAT_EQ(scan.GetXMax(), float(c.measured - 1) * 0.1e9f);
        for (size_t i = 0; i < scan.Data().size(); ++i)
            EXPECT_GT(scan.Data()[i], 0) << i;
        EXPECT_FLOAT_EQ(scan.GetAcqTime(), float(c.measured) * 0.1f);
        EXPECT_EQ(decayPlotOf(dlg.Container(0, 0)->GetPlotWindow())->TracePoints(0), c.measured);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text.toStdString(), c.message);
    }
}

// The shipped kinetic scan of sample 1 (10 s at 0.1 s, the shutter open
// from 3 s for 4 s, the flash lamp on emission arm 1's TCSPC PMT), run from
// the menu and stopped at 5 s (Esc in the scan's window or in the main
// window, "Stop measurement ?" answered Yes), then saved, closed and opened
// again: the file holds the points measured up to 5 s, the time axis ends
// there, and the points from 3 s on saw the lamp.
TEST_F(KineticRunTest, AStoppedKineticScanIsSavedAsWhatItMeasured)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* name;
        bool escInMainWindow;
    };
    const Case cases[] = {{"Esc in the scan's window", false}, {"Esc in the main window", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        int shows = 0;
        int pointsAtStop = 0;
        QPointer<TPlot2DDlg> live;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (auto* dlg = qobject_cast<TKineticSetUpDialog*>(QApplication::activeModalWidget())) {
                // Start as shipped; Cancel when the dialog comes back.
                dlg->findChild<QPushButton*>(++shows == 1 ? "StartBtn" : "CancelBtn")->click();
                return;
            }
            if (!live)
                if (QMdiSubWindow* sub = f.mdiArea()->activeSubWindow())
                    live = qobject_cast<TPlot2DDlg*>(sub->widget());
            DecayPlot* plot = live ? decayPlotOf(live.data()) : nullptr;
            // 5 s: point 50 is in.
            if (pointsAtStop > 0 || !plot || plot->TracePoints(0) < 51)
                return;
            pointsAtStop = plot->TracePoints(0);
            ui.answerMessage(MrYes);
            if (c.escInMainWindow)
                f.findChild<QAction*>("AbortShortcut")->trigger();
            else
                QTest::keyClick(live.data(), Qt::Key_Escape);
        });
        hand.start();
        f.mdiArea()->setActiveSubWindow(nullptr);
        f.Item("KineticScanItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        hand.stop();
        EXPECT_EQ(shows, 2);
        ASSERT_EQ(pointsAtStop, 51);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text, "Stop measurement ?");
        ASSERT_NE(live, nullptr);

        const QString path = tmp_.path() + "/kinetic" + QString::number(int(c.escInMainWindow)) + ".fl";
        ui.answerFile(path);
        live->item("SaveItem")->trigger();
        ASSERT_TRUE(QFile::exists(path));
        live->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui.answerFiles(QStringList{path});
        f.Item("OpenItem")->trigger();
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        auto* reopened = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(reopened->container().ScanCount(), 1);
        const auto& scan = dynamic_cast<const TTimeScan&>(reopened->container().GetScan(0));
        EXPECT_EQ(scan.GetTypeName(), "Kinetic Scan");
        ASSERT_EQ(scan.GetPointCount(), 51);
        ASSERT_EQ(scan.Data().size(), 51u);
        EXPECT_FLOAT_EQ(scan.GetXMin(), 0);
        EXPECT_FLOAT_EQ(scan.GetXMax(), 5e9f); // ns
        EXPECT_FLOAT_EQ(scan.GetAcqTime(), 51 * 0.1f);
        // About 80 photons per 0.1 s from the lamp at its 40 kHz, a few dark
        // counts while the shutter is closed.
        for (size_t i = 0; i < scan.Data().size(); ++i)
            if (i >= 30)
                EXPECT_GT(scan.Data()[i], 40) << i * 0.1 << " s";
            else
                EXPECT_LT(scan.Data()[i], 40) << i * 0.1 << " s";
        EXPECT_EQ(decayPlotOf(reopened)->TracePoints(0), 51);
        reopened->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "Use Shutter" enables the shutter times and their three labels; Cancel
// closes without keeping what was typed.
TEST_F(KineticRunTest, KineticShutterLabelsFollowUseShutterAndCancelKeepsNothing)
{
    TQAZAppForm& f = start();
    setKinetic(10, 0.2, true, 1, 2);
    auto disabledLabels = [](const QDialog& dlg) {
        std::multiset<QString> texts;
        for (const QLabel* l : dlg.findChildren<QLabel*>())
            if (!l->isEnabled())
                texts.insert(l->text());
        return texts;
    };
    {
        TKineticSetUpDialog dlg(&f);
        dlg.show();
        auto* use = dlg.findChild<QCheckBox*>("UseShutterCheckbox");
        ASSERT_TRUE(use->isChecked());
        EXPECT_TRUE(disabledLabels(dlg).empty());
        use->click();
        EXPECT_EQ(disabledLabels(dlg), (std::multiset<QString>{"Open shutter after", "seconds for", "seconds"}));
        EXPECT_FALSE(dlg.findChild<TFloSpEdit*>("FloSpEditOpenAfter")->isEnabled());
        use->click();
        EXPECT_TRUE(disabledLabels(dlg).empty());

        dlg.findChild<TFloSpEdit*>("FloSpEditScanTime")->SetValue(20);
        use->click();
        dlg.findChild<QPushButton*>("CancelBtn")->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    TKineticSetUpDialog again(&f);
    again.show();
    EXPECT_DOUBLE_EQ(again.findChild<TFloSpEdit*>("FloSpEditScanTime")->GetValue(), 10);
    EXPECT_TRUE(again.findChild<QCheckBox*>("UseShutterCheckbox")->isChecked());
}

// The sample the kinetic dialog shows first: the stored one, or, when that
// lies beyond the holder's last position, the holder's initial position
// (1-based) less one, kept within the holder.
TEST_F(KineticRunTest, KineticStartsOnAStoredSampleTheHolderHas)
{
    TQAZAppForm& f = start();
    struct Case {
        int stored;
        float initialPos, rangeHi;
        int shown;
    };
    const Case cases[] = {
        {1, 1, 3, 1}, {7, 3, 3, 2}, {7, 1, 3, 0}, {3, 2, 3, 1},
        {7, 0, 3, 0}, {7, 9, 3, 2}, {2, 3, 2, 1}, {-1, 2, 3, 0},
    };
    TRangeDevice& holder = *devices().SampleHolder;
    const float initialPos = holder.InitialPos, rangeHi = holder.RangeHi;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " with the holder from " << c.initialPos << " to "
                                        << c.rangeHi);
        Registry::instance().writeDWord(Hive::CurrentUser, LifetimeKey, "AutoSample",
                                        static_cast<uint32_t>(c.stored));
        holder.InitialPos = c.initialPos;
        holder.RangeHi = c.rangeHi;
        TKineticSetUpDialog dlg(&f);
        dlg.show();
        int shown = -1;
        const auto buttons = dlg.findChild<QGroupBox*>("AutoSampleSelect")->findChildren<QRadioButton*>();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                shown = i;
        EXPECT_EQ(shown, c.shown);
    }
    holder.InitialPos = initialPos;
    holder.RangeHi = rangeHi;
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Between two acquisitions of a run its windows are not live and the main
// window pumps messages, so the operator may close one (nothing to save),
// or take a decay out of its container. The run must end without touching
// what went (the sanitisers see any use of it); a live window refuses to
// close, and the run measured into it completes.
// A run as the operator starts it: run() starts it and answers its result;
// target() is the container the operator acts on once the moment has come
// (nullptr before).
struct OperatorRun {
    std::function<int()> run;
    std::function<TMeasContainer*()> target;
};

struct OperatorCase {
    const char* name;
    bool deleteScan; // else the window is closed
    // Writes the run's settings and sets it up (a dialog, or the manual
    // window with its first decay).
    std::function<OperatorRun(TQAZAppForm&)> open;
    // Once while the window is not live, or on every pump while it is live.
    enum { Idle, WhileLive } when;
    int result;
};

template <class Dlg> Dlg& as(TLTSetupScanDlg& d)
{
    return static_cast<Dlg&>(d);
}

// Two samples' TRES grids of three points, interleaved.
void setTresPair(const std::string& key, float start)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, key, "Interleave", 1);
    for (int i = 1; i <= 3; ++i) {
        const std::string s = key + "\\Sample" + std::to_string(i);
        r.writeDWord(Hive::CurrentUser, key, "Measure" + std::to_string(i), i < 3 ? 1 : 0);
        writeFloat(s, "scanlo1", start);
        writeFloat(s, "scanhi1", start + 10);
        writeFloat(s, "scanstep1", 5);
        writeFloat(s, "fixed1", key == ExScanKey ? 420 : 350);
    }
}

void setTemperatureRun()
{
    const std::string key = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Temperature";
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, key, "Interleave", 0);
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, key, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    const std::string s = key + "\\Sample1";
    writeFloat(s, "templo", 77);
    writeFloat(s, "temphi", 117);
    writeFloat(s, "tempstep", 20);
    writeFloat(s, "tempaccuband", 0.1);
    r.writeDWord(Hive::CurrentUser, s, "tempstabtime", 1);
    r.writeDWord(Hive::CurrentUser, s, "tempAutoPID", 1);
}

bool liveWindow(const TMeasContainer& c)
{
    auto* window = dynamic_cast<TPlot2DDlg*>(c.GetPlotWindow());
    return window && window->live();
}

TEST_F(RunSurvivalTest, RunsSurviveWindowsClosedAndDecaysDeletedBetweenAcquisitions)
{
    const auto firstOnce = [](TMeasContainer* c, int scans) { return c && c->ScanCount() >= scans ? c : nullptr; };
    // A set-up dialog's run, Start pressed.
    const auto dialog = [this](std::unique_ptr<TLTSetupScanDlg> made,
                               std::function<TMeasContainer*(TLTSetupScanDlg&)> target) {
        std::shared_ptr<TLTSetupScanDlg> dlg = std::move(made);
        return OperatorRun{[this, dlg] { return startAndRun(*dlg); }, [dlg, target] { return target(*dlg); }};
    };
    const OperatorCase cases[] = {
        {"multiple: sample 1's window closed while sample 2 acquires", false,
         [&](TQAZAppForm& f) {
             setMultiple({MultiSample{2}, MultiSample{2}, MultiSample{}}, true);
             return dialog(std::make_unique<TLTMultiSetupScanDlg>(&f), [&](TLTSetupScanDlg& d) {
                 auto& dlg = as<TLTMultiSetupScanDlg>(d);
                 return firstOnce(dlg.FirstContainer(1), 1) ? dlg.FirstContainer(0) : nullptr;
             });
         },
         OperatorCase::Idle, 4},
        {"multiple: the summed decay deleted during the wait between cycles", true,
         [&](TQAZAppForm& f) {
             setMultiple({MultiSample{3, false}, MultiSample{}, MultiSample{}}, true);
             writeFloat(MultipleKey, "DelayMins", 0.1);
             return dialog(std::make_unique<TLTMultiSetupScanDlg>(&f), [&](TLTSetupScanDlg& d) {
                 return firstOnce(as<TLTMultiSetupScanDlg>(d).FirstContainer(0), 1);
             });
         },
         OperatorCase::Idle, 4},
        // Between two acquisitions of a pair the polarisers turn, and a
        // close accepted then (when the turn pumps messages) ends the run
        // with 4: only the live window's refusal is deterministic.
        {"anisotropy: a repetition adds to decays whose live window refuses to close", false,
         [&](TQAZAppForm& f) {
             setSampleMode(2, 0);
             setAnisotropy(2, 2, 2);
             return dialog(std::make_unique<TLTAnisoSetupScanDlg>(&f), [&](TLTSetupScanDlg& d) {
                 return firstOnce(as<TLTAnisoSetupScanDlg>(d).AnisoContainer(1), 2);
             });
         },
         OperatorCase::WhileLive, 0},
        {"TRES excitation: sample 1's map closed while sample 2 acquires", false,
         [&](TQAZAppForm& f) {
             setTresPair(ExScanKey, 300);
             return dialog(std::make_unique<TLTTRESExScanSetupDlg>(&f), [&](TLTSetupScanDlg& d) {
                 auto& dlg = as<TLTTRESSetupDlg>(d);
                 return firstOnce(dlg.MapContainer(1, 1), 1) ? dlg.MapContainer(0, 1) : nullptr;
             });
         },
         OperatorCase::Idle, 4},
        {"TRES emission: sample 1's map closed while sample 2 acquires", false,
         [&](TQAZAppForm& f) {
             setTresPair(EmScanKey, 400);
             return dialog(std::make_unique<TLTTRESEmScanSetupDlg>(&f), [&](TLTSetupScanDlg& d) {
                 auto& dlg = as<TLTTRESSetupDlg>(d);
                 return firstOnce(dlg.MapContainer(1, 1), 1) ? dlg.MapContainer(0, 1) : nullptr;
             });
         },
         OperatorCase::Idle, 4},
        {"kinetic: its live window refuses to close", false,
         [&](TQAZAppForm& f) {
             setKinetic(2, 0.2, false);
             return dialog(std::make_unique<TKineticSetUpDialog>(&f), [&](TLTSetupScanDlg& d) -> TMeasContainer* {
                 return as<TKineticSetUpDialog>(d).Container(0, 0);
             });
         },
         OperatorCase::WhileLive, 0},
        {"lifetime temperature: the map closed while the cryostat moves on", false,
         [&](TQAZAppForm& f) {
             setTemperatureRun();
             return dialog(std::make_unique<TLTTempSetupDlg>(&f), [&](TLTSetupScanDlg& d) {
                 return firstOnce(as<TLTTempSetupDlg>(d).MapContainer(0, 1), 1);
             });
         },
         OperatorCase::Idle, 4},
        // The manual window's Add measures into the window of its New, which
        // the operator closes just before pressing Add: Add measures into a
        // new window. The result is the decays Add measured.
        {"manual decay: the window of New closed before Add", false,
         [&](TQAZAppForm& f) {
             f.Item("VexaNewMeasurement")->trigger();
             QPointer<TFormCardOnlyControl> w = f.findChild<TFormCardOnlyControl*>();
             EXPECT_NE(w, nullptr);
             if (w)
                 w->StartButton()->click(); // New: the first decay in a window of its own
             QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
             QPointer<TPlot2DDlg> first = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
             EXPECT_NE(first, nullptr);
             return OperatorRun{[w] {
                                    const int before = TLTLiveSampleSetupDlg::DecayCounter();
                                    QCoreApplication::processEvents(); // the operator's moment
                                    if (w) {
                                        w->PauseButton()->setEnabled(true);
                                        w->PauseButton()->click();
                                    }
                                    return TLTLiveSampleSetupDlg::DecayCounter() - before;
                                },
                                [first]() -> TMeasContainer* { return first ? &first->container() : nullptr; }};
         },
         OperatorCase::Idle, 1},
    };
    TQAZAppForm& f = start();
    polarisersIn();
    // The temperature waits' timer on the manual clock.
    TickingDisplay display(clock);
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OperatorRun run = c.open(f);
        bool acted = false;
        QTimer operatorHand;
        operatorHand.setInterval(0);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (acted && c.when == OperatorCase::Idle)
                return;
            TMeasContainer* target = run.target();
            if (!target || (c.when == OperatorCase::Idle && liveWindow(*target))
                || (c.when == OperatorCase::WhileLive && !liveWindow(*target)))
                return;
            acted = true;
            auto* window = dynamic_cast<TPlot2DDlg*>(target->GetPlotWindow());
            ASSERT_NE(window, nullptr);
            if (c.deleteScan) {
                target->DeleteScan(0);
                window->ReloadTraces();
            } else {
                target->Saved = true; // nothing to ask
                window->parentWidget()->close(); // its frame in the main window
            }
        });
        operatorHand.start();
        EXPECT_EQ(run.run(), c.result);
        operatorHand.stop();
        EXPECT_TRUE(acted);
    }
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// The operator presses Abort at a moment of the run and answers "Stop
// measurement ?": No lets the run go on, Yes ends it with 4. What the run
// keeps is given per case: an anisotropy measurement loses the decay the
// stop interrupted.
struct AbortCase {
    const char* name;
    std::function<std::unique_ptr<TLTSetupScanDlg>(TQAZAppForm&)> open;
    // The moment (the main window pumps messages): true once it has come.
    std::function<bool(TLTSetupScanDlg&)> when;
    MsgResult answer;
    int result;
    // The container to look at after the run, and the decays it holds.
    std::function<TMeasContainer*(TLTSetupScanDlg&)> container;
    std::vector<std::string> decays;
};

int scans(const TMeasContainer* c)
{
    return c ? c->ScanCount() : -1;
}

bool live(const TMeasContainer* c)
{
    return c && liveWindow(*c);
}

TEST_F(RunStopTest, AbortAndStopMeasurementInEveryAutomatedRun)
{
    auto multiple = [](float delayMin) {
        return [delayMin](TQAZAppForm& f) {
            setMultiple({MultiSample{2}, MultiSample{}, MultiSample{}}, true);
            writeFloat(MultipleKey, "DelayMins", delayMin);
            return std::unique_ptr<TLTSetupScanDlg>(std::make_unique<TLTMultiSetupScanDlg>(&f));
        };
    };
    auto multipleFirst = [](TLTSetupScanDlg& d) -> TMeasContainer* {
        return as<TLTMultiSetupScanDlg>(d).FirstContainer(0);
    };
    // The split sequence on arm 1 with G from the decays: VV, VH, HH, HV
    // one after the other.
    auto anisotropy = [](TQAZAppForm& f) {
        setSampleMode(2, 0);
        setAnisotropy(2, 0);
        return std::unique_ptr<TLTSetupScanDlg>(std::make_unique<TLTAnisoSetupScanDlg>(&f));
    };
    auto anisotropyFirst = [](TLTSetupScanDlg& d) -> TMeasContainer* {
        return as<TLTAnisoSetupScanDlg>(d).AnisoContainer(1);
    };
    auto tres = [](TQAZAppForm& f) {
        setTresExcitationSample1(300, 310, 5);
        return std::unique_ptr<TLTSetupScanDlg>(std::make_unique<TLTTRESExScanSetupDlg>(&f));
    };
    auto tresMap = [](TLTSetupScanDlg& d) -> TMeasContainer* { return as<TLTTRESSetupDlg>(d).MapContainer(0, 1); };
    const std::string decay1 = "Decay1", decay2 = "Decay2";
    const AbortCase cases[] = {
        // The decay the stop cut off is named partial.
        {"multiple: Yes while cycle 2 acquires keeps what was measured", multiple(0),
         [&](TLTSetupScanDlg& d) { return scans(multipleFirst(d)) == 2 && live(multipleFirst(d)); }, MrYes, 4,
         multipleFirst, {decay1, decay2 + " (partial)"}},
        {"multiple: No while cycle 2 acquires lets it complete", multiple(0),
         [&](TLTSetupScanDlg& d) { return scans(multipleFirst(d)) == 2 && live(multipleFirst(d)); }, MrNo, 0,
         multipleFirst, {decay1, decay2}},
        {"multiple: Yes during the wait between cycles", multiple(0.1f),
         [&](TLTSetupScanDlg& d) {
             return d.StatusForm()->findChild<QLabel*>("MCAStatusLbl")->text().startsWith("Wait time is");
         },
         MrYes, 4, multipleFirst, {decay1}},
        {"multiple: No during the wait between cycles waits on", multiple(0.1f),
         [&](TLTSetupScanDlg& d) {
             return d.StatusForm()->findChild<QLabel*>("MCAStatusLbl")->text().startsWith("Wait time is");
         },
         MrNo, 0, multipleFirst, {decay1, decay2}},
        {"anisotropy: No while VH acquires lets it complete", anisotropy,
         [&](TLTSetupScanDlg& d) { return scans(anisotropyFirst(d)) == 2 && live(anisotropyFirst(d)); }, MrNo, 0,
         anisotropyFirst, {" V-V Em1", " V-H Em1", " H-H Em1", " H-V Em1"}},
        {"anisotropy: Yes while VH acquires takes it out", anisotropy,
         [&](TLTSetupScanDlg& d) { return scans(anisotropyFirst(d)) == 2 && live(anisotropyFirst(d)); }, MrYes, 4,
         anisotropyFirst, {" V-V Em1"}},
        {"TRES: Yes while the second point acquires", tres,
         [&](TLTSetupScanDlg& d) { return scans(tresMap(d)) == 2 && live(tresMap(d)); }, MrYes, 4, tresMap,
         {"Ex=300.00nm", "Ex=305.00nm (partial)"}},
        {"TRES: No while the second point acquires", tres,
         [&](TLTSetupScanDlg& d) { return scans(tresMap(d)) == 2 && live(tresMap(d)); }, MrNo, 0, tresMap,
         {"Ex=300.00nm", "Ex=305.00nm", "Ex=310.00nm"}},
    };
    TQAZAppForm& f = start();
    polarisersIn();
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLTSetupScanDlg> dlg = c.open(f);
        ui.clear();
        ui.answerMessage(c.answer);
        bool pressed = false;
        int seen = 0;
        QTimer operatorHand;
        operatorHand.setInterval(0);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            // A few pumps into the moment: an acquisition is counting by then.
            if (!pressed && c.when(*dlg) && ++seen == 5) {
                pressed = true;
                statusDisplay().pressAbort();
            }
        });
        operatorHand.start();
        EXPECT_EQ(startAndRun(*dlg), c.result);
        operatorHand.stop();
        ASSERT_TRUE(pressed);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().front().text, "Stop measurement ?");
        EXPECT_EQ(descriptions(c.container(*dlg)), c.decays);
    }
}

// Stopped with Yes while its first pair acquires side by side on both arms,
// the run takes the pair out again: the window left without decays shows
// readable axes, not every x label on one spot.
TEST_F(AnisotropyRunTest, AStopDuringTheFirstPairLeavesReadableAxes)
{
    setSampleMode(2, 2);
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(0, 2);
    TLTAnisoSetupScanDlg dlg(&f);
    ui.clear();
    ui.answerMessage(MrYes);
    bool pressed = false;
    int seen = 0;
    QTimer operatorHand;
    operatorHand.setInterval(0);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        const TMeasContainer* c = dlg.AnisoContainer(1);
        if (!pressed && scans(c) == 2 && live(c) && ++seen == 5) {
            pressed = true;
            statusDisplay().pressAbort();
        }
    });
    operatorHand.start();
    EXPECT_EQ(startAndRun(dlg), 4);
    operatorHand.stop();
    ASSERT_TRUE(pressed);
    TMeasContainer* c = dlg.AnisoContainer(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ScanCount(), 0);
    auto* window = dynamic_cast<TPlot2DDlg*>(c->GetPlotWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(unreadableAxes(*window), "");
}

// A modal message box pumps the main window's messages while it waits for
// the operator's answer; onMessage is what the operator does meanwhile.
class PumpingUi : public ScriptedUi {
public:
    int messageBox(const MessageBoxCall& call) override
    {
        QCoreApplication::processEvents();
        if (onMessage)
            onMessage(call);
        return ScriptedUi::messageBox(call);
    }
    std::function<void(const MessageBoxCall&)> onMessage;
};

// The polarisers power on out of the beam. Asked to put the excitation
// polariser in, the operator puts all three in and presses Abort, so the
// first decay's acquisition does not start: "Stop measurement ?" No
// measures it all the same, Yes takes the measurement's decays out.
TEST_F(AnisotropyRunTest, AnisotropyAbortBeforeTheCardStartsAsksAndRepeats)
{
    setSampleMode(2, 0);
    TQAZAppForm& f = start();
    struct Case {
        MsgResult answer;
        int result;
        std::vector<std::string> decays;
    };
    const Case cases[] = {{MrNo, 0, {" V-V Em1", " V-H Em1"}}, {MrYes, 4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        for (auto& arm : devices().Arms)
            if (arm && arm->Polariser) {
                ASSERT_EQ(arm->Polariser->SetPolariser(false, 0), 0);
            }
        setAnisotropy(2, 2);
        PumpingUi operatorUi;
        operatorUi.setAutoAnswerMessages(true);
        operatorUi.onMessage = [&](const MessageBoxCall& call) {
            if (call.text == "Please move Ex polariser into the beam") {
                polarisersIn();
                statusDisplay().pressAbort();
            } else if (call.text == "Stop measurement ?") {
                operatorUi.answerMessage(c.answer);
            }
        };
        TLTAnisoSetupScanDlg dlg(&f);
        EXPECT_EQ(startAndRun(dlg), c.result);
        int asked = 0;
        for (const auto& m : operatorUi.messages())
            asked += m.text == "Stop measurement ?";
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(descriptions(dlg.AnisoContainer(1)), c.decays);
    }
}

// Grids of unequal length: interleaved samples of 2 and 3 points, and one
// two-arm sample whose arms scan 2 and 3 points. Past the shorter grid only
// the longer one is measured. The decays' counts do not matter here: a 2 s
// stop keeps the run short.
TEST_F(TresRunTest, TresGridsOfUnequalLength)
{
    struct Case {
        int mode1;            // sample 1's emission mode
        bool secondSample;    // sample 2 (arm 1) takes part
        std::vector<int> maps; // decays in sample 1 Em1, sample 1 Em2, sample 2 Em1 (-1: no map)
    };
    const Case cases[] = {
        {0, true, {2, -1, 3}},
        {2, false, {2, 3, -1}},
    };
    for (int set = 0; set < 3; ++set)
        Registry::instance().writeString(Hive::LocalMachine,
                                         "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                             + std::to_string(set) + "\\StopValues",
                                         "StopCond1", "2");
    TQAZAppForm& f = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode1 << " " << c.secondSample);
        setSampleMode(1, c.mode1);
        setSampleMode(2, 0);
        Registry& r = Registry::instance();
        r.writeDWord(Hive::CurrentUser, EmScanKey, "Interleave", 1);
        for (int i = 1; i <= 3; ++i)
            r.writeDWord(Hive::CurrentUser, EmScanKey, "Measure" + std::to_string(i),
                         i == 1 || (i == 2 && c.secondSample) ? 1 : 0);
        const std::string s1 = EmScanKey + "\\Sample1", s2 = EmScanKey + "\\Sample2";
        for (const auto& [key, name, value] :
             std::vector<std::tuple<std::string, const char*, double>>{{s1, "scanlo1", 400},
                                                                       {s1, "scanhi1", 420},
                                                                       {s1, "scanstep1", 20},
                                                                       {s1, "scanlo2", 400},
                                                                       {s1, "scanhi2", 440},
                                                                       {s1, "scanstep2", 20},
                                                                       {s1, "fixed1", 350},
                                                                       {s2, "scanlo1", 400},
                                                                       {s2, "scanhi1", 440},
                                                                       {s2, "scanstep1", 20},
                                                                       {s2, "fixed1", 350}})
            writeFloat(key, name, value);
        TLTTRESEmScanSetupDlg dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        const TTRESContainer* maps[] = {dlg.MapContainer(0, 1), dlg.MapContainer(0, 2), dlg.MapContainer(1, 1)};
        for (size_t m = 0; m < 3; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(maps[m] ? maps[m]->ScanCount() : -1, c.maps[m]);
        }
        // Each map's decays step through its own grid.
        const TTRESContainer* longest = c.secondSample ? maps[2] : maps[1];
        ASSERT_NE(longest, nullptr);
        const std::string arm = c.secondSample ? "Em1" : "Em2";
        std::vector<std::string> expected;
        for (int w = 400; w <= 440; w += 20)
            expected.push_back(arm + "=" + std::to_string(w) + ".00nm");
        EXPECT_EQ(descriptions(longest), expected);
    }
}

} // namespace
} // namespace vexa::test
