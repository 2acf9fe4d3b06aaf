// One tick of a temperature wait (goal: at most 0.2 ms): the abort test,
// the reading shown in the temperature panel, the settle check and its
// text in the operation panel, with the window messages pumped between
// ticks. The panels are labels on a shown window, redrawn at once as the
// main window does. The controller answers at once: the line's own time is
// the controller library's benchmark. The 200 ms between ticks is not
// waited for. Prints the mean time per tick for the temperature sensor
// (still cooling) and the cryostat (outside its band).
#include "hardware/ControllerLibrary.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TTempDetector.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int kTicks = 20000;
const char* const kSensorKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\TempSensor";
const char* const kCryostatKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\Cryostat";

// Readings that never settle: the sensor above its target, the cryostat
// far from it.
class InstantController : public vexa::ControllerLibrary {
public:
    int32_t VorbReadTemperature(VorbHwnd, float* t) override
    {
        *t = 25.0f;
        return 0;
    }
    int32_t VorbSetTemperature(VorbHwnd, float) override { return 0; }
    int32_t VorbCryostatRead(VorbHwnd, float* t) override
    {
        *t = 80.0f;
        return 0;
    }
    int32_t VorbCryostatRemote(VorbHwnd) override { return 0; }
    int32_t VorbCryostatLocal(VorbHwnd) override { return 0; }
    int32_t VorbCryostatSet(VorbHwnd, float) override { return 0; }
    int32_t VorbCryostatSetPIDAuto(VorbHwnd, int32_t) override { return 0; }
    int32_t VorbCryostatSetHeaterAuto(VorbHwnd, int32_t) override { return 0; }
};

// The main window's panels as labels on a shown window; the pump handles
// the pending messages once and ends the wait after kTicks ticks.
class LabelDisplay : public vexa::StatusTexts {
public:
    LabelDisplay()
    {
        auto* layout = new QVBoxLayout(&window_);
        for (const char* name : {vexa::OperationPanel, vexa::ValueTemp, vexa::LabelTemp}) {
            auto* label = new QLabel(&window_);
            label->setMinimumWidth(300);
            layout->addWidget(label);
            labels_[name] = label;
        }
        window_.show();
    }
    void setText(const std::string& name, const std::string& text) override
    {
        const auto it = labels_.find(name);
        if (it == labels_.end()) {
            StatusTexts::setText(name, text);
            return;
        }
        it->second->setText(QString::fromLatin1(text));
        it->second->repaint();
    }
    void pumpMessagesFor(uint32_t) override
    {
        QCoreApplication::processEvents();
        ++pumps;
    }
    bool abortRequested() const override { return pumps > kTicks; }
    void beginMeasurement() override { pumps = 0; }

    int pumps = 0;

private:
    QWidget window_;
    std::map<std::string, QLabel*> labels_;
};

double msPerTick(TTempDetector& device, LabelDisplay& display)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t r = device.WaitForTemperature();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != 3 || display.pumps <= kTicks) {
        std::fprintf(stderr, "the wait ended with %d after %d ticks\n", r, display.pumps);
        std::exit(1);
    }
    device.EndWait();
    return s * 1000 / display.pumps;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray registry = (QDir::tempPath() + "/vexa-bench-registry").toLocal8Bit();
    setenv("VEXA_REGISTRY_DIR", registry.constData(), 1);
    QApplication app(argc, argv);
    vexa::Registry& reg = vexa::Registry::instance();
    reg.writeDWord(vexa::Hive::LocalMachine, kSensorKey, "Present", 1);
    reg.writeDWord(vexa::Hive::LocalMachine, kCryostatKey, "Present", 1);
    InstantController controller;
    vexa::ScopedController scopedController(controller);
    LabelDisplay display;
    vexa::installStatusDisplay(&display);

    TTempDetector sensor{vexa::HardwareKey(kSensorKey)};
    sensor.SetTemperature(20.0f);
    sensor.SettleCountdown = 10;
    std::printf("temperature-tick-sensor %.4f ms\n", msPerTick(sensor, display));

    TCryostat cryostat{vexa::HardwareKey(kCryostatKey)};
    cryostat.SetTarget(1, true, 0.1f, 77.0f);
    std::printf("temperature-tick-cryostat %.4f ms\n", msPerTick(cryostat, display));

    vexa::installStatusDisplay(nullptr);
    return 0;
}
