#pragma once
// The set-ups of the runs over the cryostat's temperatures as an operator
// fills them in their dialogs: short runs next to the room's temperature,
// for the tests that run them from the menu.

#include "SteadyStateSupport.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupBaseScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "instrument/InstrumentSettings.h"
#include "platform/Registry.h"
#include "widgets/TFloSpEdit.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <utility>

namespace vexa::test {

// The sample in the water bath, whose sensor the temperature scan
// follows; steady temperatures.
inline void sampleInBath()
{
    Registry& reg = Registry::instance();
    reg.writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "SampleInBath", 1);
    reg.writeDWord(Hive::LocalMachine, "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\TempSensor",
                   "Present", 1);
    instrument::InstrumentSettings s = instrument::InstrumentSettings::fromRegistry();
    s.set(instrument::Setting::TemperatureNoise, 0);
    s.saveToRegistry();
}

template <class Dialog> Dialog* as(QWidget* w)
{
    return dynamic_cast<Dialog*>(w);
}

// A spectral scan of two points (a further one adds no kind of pump) on
// arm 1's steady-state photomultiplier, a short dwell, excitation at 350 nm.
inline void shortScan(TSetupBaseScanDlg& d, const char* from, const char* to, const char* step)
{
    type(d.Wave[0], "350");
    d.Detector[1][1]->click();
    type(d.StartVal, from);
    type(d.StopVal, to);
    type(d.StepVal, step);
    type(d.DwellVal, "0.1");
    type(d.RepeatVal, "1");
}

// The runs over the cryostat's temperatures: two temperatures 1 K apart
// next to the room's (where the cryostat stands at the start), the
// narrowest band, the shortest stabilisation the dialog takes, as the
// operator types them. The first wait settles at its first reading, the
// second climbs for two ticks before it settles: every phase of a wait,
// in a run of a few dozen pumps.
// The base scan from 440 nm to `to` by 10 nm.
inline void temperatureMapOver(QWidget* w, const char* to)
{
    auto* d = as<TSetupTempMapDlg>(w);
    if (!d)
        return;
    // The base scan's set-up, modal over the map's, filled by another hand.
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [d, to] {
        auto* base = d->findChild<TSetupBaseScanDlg*>();
        if (!base || !base->isVisible())
            return;
        shortScan(*base, "440", to, "10");
        base->StartBtn->click();
    });
    hand.start();
    // It opens from the scan type the first time, then from its button.
    const bool loaded = TSetupTempMapDlg::BaseScanLoaded(1);
    d->EmScanBtn->click();
    if (loaded)
        d->ScanSetupBtn->click();
    hand.stop();
    type(d->StartVal, "293.0");
    type(d->StopVal, "294.0");
    type(d->StepVal, "1.0");
    type(d->AccuracyVal, "0.1");
    type(d->StabiliseVal, "1");
}

inline void temperatureMap(QWidget* w)
{
    temperatureMapOver(w, "450");
}

inline void lifetimeTemperatureRun(QWidget* w)
{
    if (!as<TLTTempSetupDlg>(w))
        return;
    for (const auto& [edit, text] : {std::pair{"ETemplo", "293"}, std::pair{"ETempHi", "294"},
                                     std::pair{"ETempStep", "1"}, std::pair{"EAccuBand", "0.1"},
                                     std::pair{"EStabTime", "1"}})
        w->findChild<TFloSpEdit*>(QString::fromLatin1(edit))->SetText(QString::fromLatin1(text));
}

} // namespace vexa::test
