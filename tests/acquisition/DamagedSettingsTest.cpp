// A damaged stored real (a float's 4 bytes, NaN, ±inf where an 8-byte
// double belongs) must not keep a measurement set-up from opening: each
// set-up, opened from its menu command on the shipped instrument, falls
// back to the value's default, says so once and stores the default.

#include "SteadyStateSupport.h"
#include "hardware/Devices.h"
#include "hardware/TTempDetector.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstring>
#include <limits>

namespace vexa::test {
namespace {

// Both prefixes end in a backslash so that a table row can append its subkey directly. They are
// std::string, not const char*, so that + joins them to a literal.
const std::string Spectral = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\";
const std::string Lifetime = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\";

// Copies the value's bytes as they lie in memory, which keeps NaN and the infinities intact and
// gives a string of exactly sizeof(double) bytes.
std::string doubleBytes(double value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// FloatSize has the wrong length; the other three have the right length but no finite value, so a
// reader that checks only the size would let them through.
enum class Damage { FloatSize, NaN, PlusInf, MinusInf };

RegValue damaged(Damage d)
{
    switch (d) {
    case Damage::FloatSize:
        // The length is given because the first byte is zero: built from the pointer alone, the
        // string would end there and be empty.
        return RegValue::fromBinary(std::string("\x00\x00\xa0\x40", 4)); // 5.0f
    case Damage::NaN:
        return RegValue::fromBinary(doubleBytes(std::numeric_limits<double>::quiet_NaN()));
    case Damage::PlusInf:
        return RegValue::fromBinary(doubleBytes(std::numeric_limits<double>::infinity()));
    case Damage::MinusInf:
        // Leaves the switch for the return below it, so the function returns a value on every
        // path.
        break;
    }
    return RegValue::fromBinary(doubleBytes(-std::numeric_limits<double>::infinity()));
}

// bathSensor comes last with a default, so only the row that needs the sensor absent has to name
// it.
struct SetupCase {
    const char* item; // the menu command
    std::string key;
    const char* value;
    Damage damage;
    bool bathSensor = true; // the temperature scan's choice of dialog
};

class DamagedSettings : public SteadyStateProgram {};

TEST_F(DamagedSettings, EverySetupOpensOnItsDefaultAndSaysSoOnce)
{
    // The four kinds of damage take turns down the table. TempScanItem appears twice because the
    // sensor's presence decides which dialog, and so which key, the command uses.
    const SetupCase cases[] = {
        {"EmScanItem", Spectral + "EmSetup\\Sample1", "ScanStart", Damage::FloatSize},
        {"ExScanItem", Spectral + "ExSetup\\Sample1", "ScanStop", Damage::NaN},
        {"SynScanItem", Spectral + "SynSetup\\Sample1", "ScanStep", Damage::PlusInf},
        {"Em1CorrScanItem", Spectral + "Em1CorrSetup", "ScanStart", Damage::MinusInf},
        {"Em2CorrScanItem", Spectral + "Em2CorrSetup", "ScanDwell", Damage::FloatSize},
        {"ExCorrScanItem", Spectral + "QcCorrSetup", "ScanStop", Damage::NaN},
        {"EmAnisoScanItem", Spectral + "EmAnisoSetup\\Sample1", "Em2PolAngle", Damage::PlusInf},
        {"ExAnisoScanItem", Spectral + "ExAnisoSetup\\Sample1", "UserGFactor", Damage::MinusInf},
        {"KineticScanItem", Lifetime + "KineticScanSetUp\\Sample0", "TimeRes", Damage::FloatSize},
        {"TempScanItem", Spectral + "TempScanSetup\\Sample1", "ScanStart", Damage::NaN},
        {"TempScanItem", Spectral + "CryostatTempScanSetup\\Sample1", "AccuracyBand", Damage::PlusInf, false},
        {"EmMapItem", Spectral + "ExEmMapSetup\\Sample1", "ExStart", Damage::MinusInf},
        {"SynMapItem", Spectral + "SynMapSetup\\Sample1", "EmOffsetStep", Damage::FloatSize},
        {"TempMapItem", Spectral + "TempMapSetup", "AccuracyBand", Damage::NaN},
        {"LTMultipleItem", Lifetime + "Multiple", "DelayMins", Damage::PlusInf},
        {"LTExScanItem", Lifetime + "TRES\\exscan\\Sample1", "scanlo1", Damage::MinusInf},
        {"LTEmScanItem", Lifetime + "TRES\\emscan\\Sample2", "fixed1", Damage::FloatSize},
        {"LTAnisoItem", Lifetime + "Anisotropy\\Sample1", "UserGFactor", Damage::NaN},
        {"LTTempItem", Lifetime + "Temperature\\Sample1", "tempaccuband", Damage::PlusInf},
    };
    Registry& reg = Registry::instance();
    ui.setAutoAnswerMessages(true);
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.value);
        // Set on every pass, so the row that removes the sensor does not affect the rows after it.
        devices().TempSensor->Present = c.bathSensor;
        // The damage must be in the registry before the command is triggered, as the set-up reads
        // its settings while opening.
        reg.writeValue(Hive::CurrentUser, c.key, c.value, damaged(c.damage));
        ui.clear();
        bool opened = false;
        QTimer poll;
        poll.setInterval(0);
        // A modal dialog runs its own event loop, in which this zero-interval timer still fires.
        // The handler notes that the dialog became visible and rejects it, letting the command
        // return without starting a measurement.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dlg && dlg->isVisible()) {
                opened = true;
                dlg->reject();
            }
        });
        poll.start();
        QAction* item = main->Item(c.item);
        // An ASSERT ends the whole test, leaving later rows untried; the EXPECTs further down let
        // the loop go on.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        item->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        poll.stop();
        // processEvents does not by itself carry out deleteLater requests made outside an event
        // loop, so they are flushed here before the next row opens its set-up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(opened);
        int told = 0;
        for (const auto& m : ui.messages()) {
            // Matches the value's name and its key together, so other messages are not counted.
            // Zero would mean a silent fallback, two a repeated warning.
            if (m.text.startsWith(QStringLiteral("The stored setting \"%1\" below %2 could not be read.")
                                      .arg(QString::fromLatin1(c.value), QString::fromStdString(c.key)))) {
                ++told;
                EXPECT_EQ(m.icon, MsgIcon::Warning);
            }
        }
        EXPECT_EQ(told, 1);
        // The default stands in the damaged value's place: an 8-byte finite real.
        const auto stored = reg.readValue(Hive::CurrentUser, c.key, c.value);
        ASSERT_TRUE(stored.has_value());
        // Starts as NaN so that one check covers both faults: if 4 bytes were still stored, the
        // copy would be skipped and isfinite would fail.
        double value = std::numeric_limits<double>::quiet_NaN();
        if (stored->data.size() == sizeof value)
            std::memcpy(&value, stored->data.data(), sizeof value);
        EXPECT_TRUE(std::isfinite(value));
    }
}

} // namespace
} // namespace vexa::test
