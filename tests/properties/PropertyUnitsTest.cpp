// The copy and the print of every scan class's properties dialog give each
// value with the unit that the dialog's label of its field shows. The rows
// are the dialog's own fields: each edit whose label names a unit and which
// shows a number.
#include "PropertyDialogTestSupport.h"

#include "core/LampSettings.h"
#include "core/MeasurementClasses.h"
#include "core/TFitScan.h"
#include "core/TFixedWaveScan.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "plots/TPlot2DDlg.h"
#include "properties/DecayProperties.h"
#include "properties/FieldLabels.h"
#include "properties/PropertyValues.h"
#include "properties/TPropGeneralScanDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <optional>

using namespace vexa;
using namespace vexa::test;

namespace {

// Arms and lamp with values no two fields share, so that a value names its
// field in the copy.
void fill(TMeasurement& m, const std::string& lampName, uint8_t lampKind)
{
    auto& s = dynamic_cast<TScan&>(m);
    s.SetRange(300, 303, 1);
    s.Data() = std::vector<float>{1, 2, 3, 4};
    s.SetDescription("scan");
    TWaveArmSettings ex;
    ex.Wavelength = 295.5f;
    ex.Slit = 4.25f;
    ex.PolIn = 1;
    ex.PolAngle = 33;
    TWaveArmSettings em;
    em.Wavelength = 351.5f;
    em.Slit = 8.75f;
    em.PolIn = 1;
    em.PolAngle = 54.5f;
    if (auto* f = dynamic_cast<TFixedWaveScan*>(&m)) {
        f->SetExArmSettings(ex);
        f->SetEmArmSettings(em);
    }
    if (auto* sp = dynamic_cast<TSpectralScan*>(&m))
        sp->SetArmSettings(ex);
    if (auto* exem = dynamic_cast<TExEmSpectralScan*>(&m))
        exem->SetFixedArmSettings(em);
    if (auto* t = dynamic_cast<TTimeScan*>(&m)) {
        t->SetSourceName(lampName);
        TLampSettingsBlock block;
        block.EHT = 6.5f;
        block.Frequency = 40.25f;
        block.FrequencyReadBack = 0.75f;
        block.Gap = 1.2f;
        block.Iris = 3.0f;
        block.UsFrequency = 1120400000;
        t->SetLampBlock(lampKind, block);
    }
}

// The unit a copied or printed value text gives to `value`: the rest of a
// word that begins with it ("50.0ns"), else the first word after it that is
// neither a number nor a joining word ("4.25 nm", "0.0 to 3.0 ns",
// "0.500 s per repeat"); nullopt when the text does not hold the value.
std::optional<QString> unitOf(const QString& valueText, const QString& value)
{
    const QStringList words = valueText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!words[i].startsWith(value))
            continue;
        const QString rest = words[i].mid(value.size());
        if (!rest.isEmpty()) {
            bool number = false;
            rest.toDouble(&number);
            if (number || rest[0].isDigit() || rest[0] == QLatin1Char('.'))
                continue; // a longer number
            return rest;
        }
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            bool number = false;
            words[j].toDouble(&number);
            if (!number && words[j] != QLatin1String("to") && words[j] != QLatin1String("step"))
                return words[j];
        }
        return QString();
    }
    return std::nullopt;
}

// Whether one of the texts gives `value` with `unit`.
bool givenWithUnit(const QStringList& valueTexts, const QString& value, const QString& unit)
{
    for (const QString& text : valueTexts)
        if (unitOf(text, value) == unit)
            return true;
    return false;
}

class PropertyUnitsTest : public PropertyDialogFixture {};

} // namespace

TEST_F(PropertyUnitsTest, CopyAndPrintGiveEachValueWithItsFieldsUnit)
{
    struct Lamp {
        const char* name;
        uint8_t kind;
    };
    ui.setAutoAnswerMessages(true);
    int fieldsSeen = 0;
    for (const Lamp lamp : {Lamp{kNsLampName, LampNanosecond}, Lamp{kUsLampName, LampMicrosecond}}) {
        for (int32_t code : MeasurementClasses::scanCodes()) {
            std::unique_ptr<TMeasurement> scan = MeasurementClasses::scanClass(code)->create();
            SCOPED_TRACE(std::string(lamp.name) + ", scan code " + std::to_string(code));
            fill(*scan, lamp.name, lamp.kind);
            const bool time = dynamic_cast<TTimeScan*>(scan.get()) != nullptr;
            // A fit curve's values show in the fit result dialogs, not
            // under Properties; the plot tests' own record has none.
            const bool noDialog = dynamic_cast<TFitScan*>(scan.get()) || code == TPlotTestScan::kCode;
            if (!time && lamp.kind == LampMicrosecond)
                continue;
            auto c = std::make_unique<TMeasContainer>("Sample", time ? 1500 : 1000, "Scans");
            c->AddScan(std::move(scan));
            c->UpdateXRange();
            TPlot2DDlg* w = open(std::move(c));
            const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
                QApplication::clipboard()->clear();
                QTest::mouseClick(field<QPushButton>(d, "btnGenScanClipboard"), Qt::LeftButton);
                const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
                const std::vector<ReportRow> rows = d.ReportRows();
                for (const QLabel* label : d.findChildren<QLabel*>()) {
                    auto* edit = qobject_cast<QLineEdit*>(label->buddy());
                    if (!edit)
                        continue;
                    const QString value = edit->text().trimmed();
                    bool number = false;
                    value.toDouble(&number);
                    // A disabled field (the TAC of an MCS decay) holds no value in force.
                    if (!edit->isVisibleTo(&d) || !edit->isEnabled() || !number)
                        continue;
                    const QString unit = QString::fromLatin1(LabelUnit(label->text().toLatin1().toStdString()));
                    if (unit.isEmpty())
                        continue;
                    SCOPED_TRACE((label->text() + " " + value).toStdString());
                    ++fieldsSeen;
                    QStringList copied, printed;
                    for (const QString& line : lines)
                        if (const qsizetype colon = line.indexOf(QLatin1Char(':')); colon >= 0)
                            copied.push_back(line.mid(colon + 1));
                    for (const ReportRow& row : rows)
                        printed.push_back(QString::fromLatin1(row.value.c_str()));
                    EXPECT_TRUE(givenWithUnit(copied, value, unit)) << QApplication::clipboard()->text().toStdString();
                    EXPECT_TRUE(givenWithUnit(printed, value, unit)) << printed.join(QLatin1Char('|')).toStdString();
                }
                QTest::mouseClick(field<QPushButton>(d, "btnGenScanCancel"), Qt::LeftButton);
                return false;
            });
            EXPECT_EQ(showings, noDialog ? 0 : 1) << lastMessage();
            closeAll();
        }
    }
    // The arms and the lamps of the decays and the spectra at least.
    EXPECT_GT(fieldsSeen, 40);
}
