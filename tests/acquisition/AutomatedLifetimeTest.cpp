// The automated lifetime measurements through the whole program on the
// emulated instrument (shipped configuration, card library on the emulated
// card, the manual clock stepping on every read): the names of decays and
// their numbers; multiple measurements interleaved and sequential, summed
// without "Save data each time", with response copies after the run; the
// autosave files; the main window's hook.

#include "LifetimeRunSupport.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "core/TAnisoContainer.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/TBaseLamp.h"
#include "hardware/Devices.h"
#include "instrument/World.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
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

class AutomatedLifetimeTest : public LifetimeRunTest {};

TEST_F(AutomatedLifetimeTest, DecayNamesAndTheirNumbers)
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

TEST_F(AutomatedLifetimeTest, InterleavedCyclesMeasureEachSampleItsOwnNumberOfTimes)
{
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
    // Each sample's autosave file holds its container as the run left it.
    TMultiContainer saved("", 1520, "");
    saved.LoadFromFile(dlg.TempName(1));
    EXPECT_EQ(saved.ScanCount(), 1);
}

TEST_F(AutomatedLifetimeTest, WithoutSaveEachOneDecayCollectsEveryCycle)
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
    saved.LoadFromFile(dlg.TempName(0));
    ASSERT_EQ(saved.ScanCount(), 1);
    EXPECT_NEAR(totalCounts(saved.GetScan(0)), summed, 0.5);
}

TEST_F(AutomatedLifetimeTest, ResponseCopiesFollowTheirDecaysByNumberAndChannel)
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
}

TEST_F(AutomatedLifetimeTest, SequentialRunOfResponsesAloneIsAccepted)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{}, MultiSample{}, MultiSample{2, true, true}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    EXPECT_EQ(descriptions(dlg.FirstContainer(2)), (std::vector<std::string>{"IR1", "IR2"}));
    EXPECT_EQ(dlg.FirstContainer(2)->GetTypeName(), "Instrument Response Time Scan");
}

TEST_F(AutomatedLifetimeTest, NoSampleSelectedKeepsTheDialogOpen)
{
    TQAZAppForm& f = start();
    setMultiple({MultiSample{}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    EXPECT_EQ(startAndRun(dlg), -1);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "You must measure at least one sample");
}

TEST_F(AutomatedLifetimeTest, AutosaveKeepsOnlyTheCurrentFileAndTheOldOneWhenASaveFails)
{
    TQAZAppForm& f = start();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    Registry& r = Registry::instance();
    const std::string current = folder + "/QAZcurrent.tmp", old = folder + "/~QAold.tmp";
    r.writeString(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, "TempFile1", current);
    r.writeString(Hive::CurrentUser, TLTSetupScanDlg::BaseKey, "old_TempFile1", old);
    {
        setMultiple({MultiSample{2}, MultiSample{}, MultiSample{}}, false);
        TLTMultiSetupScanDlg dlg(&f);
        ASSERT_EQ(startAndRun(dlg), 0);
        EXPECT_EQ(dlg.TempName(0), current);
        EXPECT_TRUE(exists(current));
        EXPECT_FALSE(exists(old));
        TMultiContainer saved("", 1520, "");
        saved.LoadFromFile(current);
        EXPECT_EQ(saved.ScanCount(), 2);
        // The container is still to be saved by the operator.
        EXPECT_FALSE(dlg.FirstContainer(0)->Saved);
        EXPECT_FALSE(dlg.FirstContainer(0)->HasFile);
        EXPECT_EQ(dlg.FirstContainer(0)->GetDescription(), "Sample1");
    }
    ui.clear();
    setMultiple({MultiSample{1}, MultiSample{}, MultiSample{}}, false);
    TLTMultiSetupScanDlg dlg(&f);
    {
        UnwritableFolder locked(dir.path());
        if (!locked.holds())
            GTEST_SKIP() << "this process writes into a read-only folder";
        EXPECT_EQ(startAndRun(dlg), 0); // a failed autosave does not end the run
    }
    bool told = false;
    for (const auto& m : ui.messages())
        told = told || m.caption == "Cannot Save File";
    EXPECT_TRUE(told);
    TMultiContainer saved("", 1520, "");
    saved.LoadFromFile(current);
    EXPECT_EQ(saved.ScanCount(), 2); // the earlier file, whole
}

TEST_F(AutomatedLifetimeTest, MainWindowRunsTheMultipleDialogFromItsMenu)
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
void setAnisotropy(int sequence, int gMethod, int repetitions = 1, float fixedG = 1.0f)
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

TEST_F(AutomatedLifetimeTest, AnisotropySequencesNameTheirDecaysAndContainers)
{
    setSampleMode(2, 2);
    TQAZAppForm& f = start();
    polarisersIn();
    struct Case {
        int sequence;
        std::vector<std::string> first, second, anisotropy;
    };
    const Case cases[] = {
        {0,
         {" V-V Em1", " V-H Em2", " H-V Em1", " H-H Em2"},
         {},
         {"Anisotropy Measurement S2M1"}},
        {2,
         {" V-V Em1", " V-H Em1", " H-H Em1", " H-V Em1"},
         {" V-V Em2", " V-H Em2", " H-H Em2", " H-V Em2"},
         {"Em1 Anisotropy Measurement S2M1", "Em2 Anisotropy Measurement S2M1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        setAnisotropy(c.sequence, 0);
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
        EXPECT_EQ(dlg.AnisoContainer(1)->GetScan(0).GetTypeName(), "VV Time Scan");
    }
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

TEST_F(AutomatedLifetimeTest, AnisotropyGFactorAndRotationFollowThePolariserPhysics)
{
    setSampleMode(2, 2);
    TQAZAppForm& f = start();
    polarisersIn();
    setAnisotropy(2, 0, 2);
    TLTAnisoSetupScanDlg dlg(&f);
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

TEST_F(AutomatedLifetimeTest, TresNumbersAreGridIndicesAndResponseCounters)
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

TEST_F(AutomatedLifetimeTest, TresEmissionMapFollowsTheSamplesTwoBands)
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

TEST_F(AutomatedLifetimeTest, KineticPointsCoverTheScanTimeAtTheResolution)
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

TEST_F(AutomatedLifetimeTest, KineticBeyondTheLiveTraceKeepsEveryPointWithoutAMessagePerPoint)
{
    // 16501 points: more than the live trace's 16384.
    TQAZAppForm& f = start();
    setKinetic(165, 0.01, false);
    TKineticSetUpDialog dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    const TTimeScan& scan = kineticScan(dlg);
    EXPECT_EQ(scan.Data().size(), 16501u);
    EXPECT_FLOAT_EQ(scan.GetAcqTime(), 16501 * 0.01f);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

TEST_F(AutomatedLifetimeTest, KineticShutterLetsTheLampInForItsPeriod)
{
    // Emission arm 2's photon counter (counter channel 20) sees the steady
    // light that the card does not count.
    setSampleMode(1, 1);
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1\\Emission2",
                                    "DetNumber", 1);
    TQAZAppForm& f = start();
    ASSERT_EQ(devices().Arms[2]->Detectors[1]->MuxChan, 20);
    ASSERT_EQ(devices().Arms[2]->Detectors[1]->SelectPort(*devices().Arms[2]->Mirrors), 0);
    // The steady xenon lamp on the excitation port: the shutter switches it.
    ASSERT_EQ(devices().Arms[0]->Mirrors->SelectPort(2), 0);
    setKinetic(8, 1, true, 2, 3);
    TKineticSetUpDialog dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    const auto& d = kineticScan(dlg).Data();
    ASSERT_EQ(d.size(), 9u);
    ASSERT_NE(dlg.SampleDialog()->Lamp(), nullptr);
    EXPECT_EQ(dlg.SampleDialog()->Lamp()->Name, "Xe Lamp");
    const double dark = std::max({d[0], d[1], d[6], d[7], d[8]});
    for (size_t i = 2; i <= 5; ++i)
        EXPECT_GT(d[i], 10 * dark + 100) << i; // open before point 2, closed before point 6
    EXPECT_FALSE(vexa::instrument::World::instance().bench().xenonShutterOpen);
}

TEST_F(AutomatedLifetimeTest, KineticStartRefusesWhatItCannotMeasure)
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

} // namespace
} // namespace vexa::test
