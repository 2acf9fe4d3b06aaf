#pragma once
// What the tests that close a run's windows share: short stored set-ups
// of the automated lifetime runs, as their dialogs read them, and the
// program's Exit at the end.

#include "LifetimeRunSupport.h"
#include "platform/Registry.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TCloseQueryDlg.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vexa::test {

// The save question comes up inside the operator's close: another hand
// answers it with the given answer while the returned timer lives.
inline std::unique_ptr<QTimer> answerSaveQuestions(int answer)
{
    auto answering = std::make_unique<QTimer>();
    answering->setInterval(0);
    QObject::connect(answering.get(), &QTimer::timeout, [answer] {
        if (auto* question = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget()))
            question->done(answer);
    });
    answering->start();
    return answering;
}

inline const std::string Measurements = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements";

// One stored setting of a set-up: an integer, or a float as the set-up
// dialogs store it.
struct Setting {
    std::string key;
    std::string name;
    double value;
    bool real = false;
};

inline void store(const std::vector<Setting>& settings)
{
    for (const Setting& s : settings) {
        if (s.real)
            writeFloat(Measurements + s.key, s.name, s.value);
        else
            Registry::instance().writeDWord(Hive::CurrentUser, Measurements + s.key, s.name,
                                            static_cast<uint32_t>(s.value));
    }
}

// Which sample positions a set-up measures (all others off).
inline std::vector<Setting> measured(const std::string& key, std::set<int> samples)
{
    std::vector<Setting> out;
    for (int i = 1; i <= 3; ++i)
        out.push_back({key, "Measure" + std::to_string(i), samples.count(i) ? 1.0 : 0.0});
    return out;
}

inline std::vector<Setting> operator+(std::vector<Setting> a, const std::vector<Setting>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<Setting> multipleSample(int n)
{
    const std::string key = "\\Multiple\\Sample" + std::to_string(n);
    return {{key, "NmScans", 2}, {key, "SaveEach", 1}, {key, "InstResponse", 0}};
}

// Emission from 400 nm to `last` in 20 nm steps.
inline std::vector<Setting> tresGrid(int sample, int arm, double last = 440)
{
    const std::string key = "\\TRES\\emscan\\Sample" + std::to_string(sample);
    const std::string n = std::to_string(arm);
    return {{key, "scanlo" + n, 400, true}, {key, "scanhi" + n, last, true}, {key, "scanstep" + n, 20, true},
            {key, "fixed1", 350, true}};
}

// Samples 1 and 2 interleaved over `points` points.
inline std::vector<Setting> tresSamples(int points = 3)
{
    const double last = 400 + 20 * (points - 1);
    return measured("\\TRES\\emscan", {1, 2}) + std::vector<Setting>{{"\\TRES\\emscan", "Interleave", 1}}
           + tresGrid(1, 1, last) + tresGrid(2, 1, last);
}
inline const std::vector<Setting> TresSamples = tresSamples();

inline std::vector<Setting> anisotropy(int sequence)
{
    return measured("\\Anisotropy", {2})
           + std::vector<Setting>{{"\\Anisotropy", "Interleave", 0},
                                  {"\\Anisotropy\\Sample2", "EmPol", double(sequence)},
                                  {"\\Anisotropy\\Sample2", "SelectGMethod", 0},
                                  {"\\Anisotropy\\Sample2", "UseGFactor", 1},
                                  {"\\Anisotropy\\Sample2", "NmRepeats", 2},
                                  {"\\Anisotropy\\Sample2", "NmScans", 1}};
}

inline std::vector<Setting> kineticSample(int n)
{
    const std::string key = "\\KineticScanSetUp\\Sample" + std::to_string(n);
    return {{key, "ScanTime", 1, true},
            {key, "TimeRes", 0.2, true},
            {key, "OpenAfter", 0, true},
            {key, "OpenFor", 0.2, true},
            {key, "UseShutter", 0}};
}

// Sample 1 from 77 K to 117 K in 20 K steps.
inline std::vector<Setting> lifetimeTemperature()
{
    return measured("\\Temperature", {1})
           + std::vector<Setting>{{"\\Temperature", "Interleave", 1},
                                  {"\\Temperature\\Sample1", "templo", 77, true},
                                  {"\\Temperature\\Sample1", "temphi", 117, true},
                                  {"\\Temperature\\Sample1", "tempstep", 20, true},
                                  {"\\Temperature\\Sample1", "tempaccuband", 0.1, true},
                                  {"\\Temperature\\Sample1", "tempstabtime", 1},
                                  {"\\Temperature\\Sample1", "tempAutoPID", 1}};
}

// Exit ends the program: every window is asked once, No All.
inline void exitAnsweringNoAll(TQAZAppForm& f)
{
    QTimer operatorHand;
    operatorHand.setInterval(0);
    QObject::connect(&operatorHand, &QTimer::timeout, [] {
        if (auto* q = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget()))
            q->done(TCloseQueryDlg::NoAll);
    });
    operatorHand.start();
    f.Item("ExitItem")->trigger();
    operatorHand.stop();
    EXPECT_FALSE(f.isVisible()) << "Exit left the program running";
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
}

} // namespace vexa::test
