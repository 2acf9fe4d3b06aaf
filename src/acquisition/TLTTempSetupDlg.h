#pragma once
// "Temperature Lifetime Measurements": one decay per sample, emission
// channel and temperature while the sample temperature steps from a start
// to a stop temperature. Each point sets the temperature through the
// cryostat (K) or, without one, the temperature sensor (°C), waits until
// it has settled, acquires the decay and adds it to the sample's map of
// decays over temperature (TTempTimeContainer, "Sample<n>, Em1" /
// "Sample<n>, Em2"), whose axis ends at the last temperature measured.
//
// Points k = 0 .. K at start + k x step, K = trunc((stop - start) / step +
// 1e-4) (0 for a step of 0), in both run orders and in the status total.
// Decays are named "T=77.00K" ("IR " in front for a response, " Em1" /
// " Em2" behind for a sample measuring both channels) and carry their set
// temperature in the device's unit (" K " or " °C "). The heater goes to
// automatic before the first decay of a run and again for every sample of
// the sequential order, since the wait's end after each sample takes it
// out of automatic mode.
//
// While the dialog is shown with a cryostat, the cryostat is held at the
// start temperature and read once a second into the main window's
// temperature panel (TimerTemp); Cancel and closing stop that, Cancel also
// ends the cryostat's wait state.
//
// Each map's axis ends at the temperature of its last decay, also when a
// run ends early.
//
// Ownership: each map belongs to its plot window from its first decay on;
// a map that never received a decay is freed at the end of the run. A map
// whose window the operator closed during the run is not touched again:
// the run ends as stopped.

#include "acquisition/RunContainer.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QTimer;
class TCryostat;
class TFloSpEdit;
class TLifetimeTempScan;
class TTempDetector;
class TTempTimeContainer;

class TLTTempSetupDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    explicit TLTTempSetupDlg(QWidget* parent = nullptr);
    ~TLTTempSetupDlg() override;

    // Index of the last point of a range: trunc((stop - start) / step +
    // 1e-4), 0 for a step of 0 (or a stop below the start).
    static int LastPointIndex(float start, float stop, float step);

    // The temperature point of a decay (1 for the start): its description's
    // first number T gives round((T - start) / step) + 1, 1 for a step of 0;
    // 0 when it holds no number.
    int ParseScanNumber(const TMeasurement& scan, int sample) const override;

    // The map of sample s (0 .. 2) for emission channel 1 or 2 of the latest
    // run; null when the sample did not measure that channel, its map got no
    // decay or its window was closed.
    TTempTimeContainer* MapContainer(int s, int channel) const;
    // "K" with the cryostat, else "°C" (Latin-1).
    const std::string& Unit() const { return unit_; }
    QTimer* TempTimer() const { return timerTemp_; }

    // Published handlers.
    void StartBtnClick() override;
    void InstrumentBtnClick() override;
    void CancelBtnClick();
    // TimerTemp: one tick of the cryostat (read and shown; outside a wait
    // nothing else).
    void TimerTempTimer();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

    void SaveSettings() override;
    void LoadSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    bool EditsAccepted() override;
    // The base's check, then the range: start below stop, a step no larger
    // than the range (told to the operator): 0 or 1.
    int SetupSample(int n) override;
    void PrepareStatus() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // A map (held through the runs' guard until its window owns it) and
    // where its run stands: the position of its last decay (-1: none yet)
    // and that decay's temperature.
    struct MapSlot {
        std::unique_ptr<vexa::RunContainer> map;
        int index = -1;
        float lastT = 0;
    };

    TCryostat* cryostat() const;
    TTempDetector* sensor() const;
    MapSlot& slot(int s, int channel) { return maps_[static_cast<size_t>(s)][static_cast<size_t>(channel - 1)]; }
    // The slot's map while it can still be used: null after its window went.
    static TTempTimeContainer* usable(const MapSlot& slot);
    void buildMaps();
    void freeUnusedMaps();
    int measuredSamples() const;
    int lastIndex() const { return LastPointIndex(tempLo_, tempHi_, tempStep_); }
    float pointTemperature(int k) const;

    int setTemperatureAndWait(int s);
    // Type, name, temperature and card settings of a new decay: 0 or 3.
    int configureDecay(TLifetimeTempScan& scan, int s, int channel);
    void stampTemperature(TTimeScan& scan) const;
    // The new decay joins its map (whose window it creates): false when the
    // map's window is gone.
    bool addToMap(MapSlot& slot, std::unique_ptr<TLifetimeTempScan> scan);
    int oneChannelStep(int s, int channel, float t);
    int twoChannelStep(int s, float t);
    // The card and the bench set for sample s, the abort armed: 0 or the
    // failure.
    int beginSample(int s);
    int measurePoint(int s, float t);
    void showRange(int s);
    // The sample's map axes end at the temperature of their last decay, so
    // that they describe the rows the maps hold.
    void updateMapAxes(int s);
    // The maps of sample s into their autosave copies after a point that
    // ended with `result`.
    void autosave(int s, int result);
    void endWait();

    TFloSpEdit* eTempLo_;
    TFloSpEdit* eTempHi_;
    TFloSpEdit* eTempStep_;
    TFloSpEdit* eAccuBand_;
    TFloSpEdit* eStabTime_;
    QLabel* tempUnit_;
    QCheckBox* autoPid_;
    QTimer* timerTemp_;

    float tempLo_ = 0;
    float tempHi_ = 0;
    float tempStep_ = 0;
    float accuBand_ = 0;
    int stabTimeS_ = 0;
    bool autoPidOn_ = true;
    std::string unit_;
    float temperature_ = 0;
    bool heaterSet_ = false;
    // The current point's acquisition began: its decays hold counts.
    bool acquisitionBegun_ = false;
    std::array<std::array<MapSlot, 2>, 3> maps_{};
};
