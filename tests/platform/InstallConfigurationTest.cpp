// The installation step of tools/run (vexa_install_configuration of
// tools/lib.sh), run as tools/run runs it, on a registry folder of its own.
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cstring>
#include <sqlite3.h>

using namespace vexa;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string kKey = "\\Software\\Qorv\\Vexa\\6.10";
const std::string kPortKey = kKey + "\\Vorb\\6.00";
const std::string kRateKey = kKey + "\\SigRate";

// An exit code of -1 marks a run that timed out, crashed or never started, which keeps it apart
// from the codes of the step itself.
struct Install {
    int exitCode;
    std::string output;
};

// Sources tools/lib.sh in a fresh bash and calls its function there. The word "install" becomes
// $0, the source root $1 and the folder of this executable $2, so the paths travel as arguments
// and need no quoting inside the script text.
Install installConfiguration(const QString& registry)
{
    const QString root = QString::fromStdString(test::fixturePath("../.."));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA_REGISTRY_DIR", registry);
    p.setProcessEnvironment(env);
    // With both streams merged, the tests find a message in the output whether the script prints
    // it as normal output or as an error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {"-c", "set -euo pipefail; source \"$1/tools/lib.sh\"; vexa_install_configuration \"$2\"",
                     "install", root, QCoreApplication::applicationDirPath()});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, "did not finish"};
    return {p.exitCode(), p.readAll().toStdString()};
}

// A file that cannot be opened reads as empty, so a hive that was moved away fails the comparison
// with the bytes it should still hold.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The registry folder lies inside a temporary folder made for each test, and nothing creates it in
// advance: the first installation starts with no registry at all.
class InstallConfigurationTest : public testing::Test {
protected:
    QString folder() const { return dir_.path() + "/registry"; }
    QTemporaryDir dir_;
};

} // namespace

// Runs the step three times on one registry: with nothing there, with gaps in both hives, and with
// nothing missing. The word "Installing" in the output tells whether the step wrote anything.
TEST_F(InstallConfigurationTest, FillsInWhatIsMissingAndKeepsTheOperatorsSettings)
{
    const Install first = installConfiguration(folder());
    EXPECT_EQ(first.exitCode, 0) << first.output;
    {
        Registry reg(folder().toStdString());
        EXPECT_EQ(reg.readValue(Hive::CurrentUser, kRateKey, "FSIrisSetting1"), RegValue::fromDWord(20));
        EXPECT_EQ(reg.readValue(Hive::LocalMachine, kPortKey, "CommPortName"), RegValue::fromString("EMULATED"));
        // The operator's settings; then the hardware key loses its port, as
        // it does when a damaged hardware hive is set aside and refilled by
        // the program's own keys.
        reg.writeDWord(Hive::CurrentUser, kRateKey, "FSIrisSetting1", 5);
        reg.writeString(Hive::CurrentUser, kKey + "\\Operator", "Note", "mine");
        reg.writeString(Hive::LocalMachine, kPortKey, "Comment", "set by hand");
        // One value goes from each hive, so the second run has something to fill in on both sides
        // while the operator's values stand next to the gaps.
        ASSERT_TRUE(reg.deleteValue(Hive::LocalMachine, kPortKey, "CommPortName"));
        ASSERT_TRUE(reg.deleteValue(Hive::CurrentUser, kRateKey, "FSIrisSetting2"));
    }

    const Install again = installConfiguration(folder());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("Installing"));
    Registry reg(folder().toStdString());
    EXPECT_EQ(reg.readValue(Hive::LocalMachine, kPortKey, "CommPortName"), RegValue::fromString("EMULATED"));
    // The filling goes value by value, not key by key: FSIrisSetting1 stays at the operator's 5
    // while FSIrisSetting2, missing from the same key, comes back as 20.
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kRateKey, "FSIrisSetting1"), RegValue::fromDWord(5));
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kRateKey, "FSIrisSetting2"), RegValue::fromDWord(20));
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kKey + "\\Operator", "Note"), RegValue::fromString("mine"));
    EXPECT_EQ(reg.readValue(Hive::LocalMachine, kPortKey, "Comment"), RegValue::fromString("set by hand"));

    // Nothing missing: nothing is written.
    reg.writeDWord(Hive::CurrentUser, kRateKey, "FSIrisSetting1", 7);
    const Install unchanged = installConfiguration(folder());
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.output;
    EXPECT_THAT(unchanged.output, Not(HasSubstr("Installing")));
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kRateKey, "FSIrisSetting1"), RegValue::fromDWord(7));
}

// Covers three registries the step cannot use. The first two hold a damaged hive and end with exit
// code 0, so that the program can still start; the third has no usable folder and ends with 1.
TEST_F(InstallConfigurationTest, SaysWhatIsWrongWithARegistryItCannotUse)
{
    // A damaged hive is left for the program, which sets it aside; the
    // installation changes nothing.
    QDir().mkpath(folder());
    const QString hive = folder() + "/HKEY_LOCAL_MACHINE.db";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An SQLite file opens with a fixed header text, so a run of x can't be taken for a
        // database.
        f.write(QByteArray(8192, 'x'));
    }
    const Install damaged = installConfiguration(folder());
    EXPECT_EQ(damaged.exitCode, 0) << damaged.output;
    EXPECT_THAT(damaged.output, HasSubstr("damaged"));
    EXPECT_THAT(damaged.output, HasSubstr(hive.toStdString()));
    EXPECT_EQ(readAll(hive), QByteArray(8192, 'x'));

    // A sound database of another kind in the hive's place is damage too.
    QFile::remove(hive);
    sqlite3* db = nullptr;
    // The junk file has to be gone by now: sqlite3_open would accept its path, but creating a
    // table in it would fail.
    ASSERT_EQ(sqlite3_open(hive.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE vals(name TEXT, value TEXT); INSERT INTO vals VALUES('a', 'b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before its bytes are read, so the comparison further down starts from a finished
    // file.
    sqlite3_close(db);
    const QByteArray other = readAll(hive);
    const Install otherKind = installConfiguration(folder());
    EXPECT_EQ(otherKind.exitCode, 0) << otherKind.output;
    EXPECT_THAT(otherKind.output, HasSubstr("damaged"));
    EXPECT_THAT(otherKind.output, HasSubstr("not a registry database"));
    EXPECT_EQ(readAll(hive), other);

    // A folder that cannot be made (a plain file in its way) is not damage:
    // the step says why and stops tools/run.
    const QString blocker = dir_.path() + "/blocker";
    {
        // Opening for writing leaves an empty plain file behind, and no folder can be made beneath
        // a file.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Install unusable = installConfiguration(blocker + "/registry");
    EXPECT_EQ(unusable.exitCode, 1) << unusable.output;
    EXPECT_THAT(unusable.output, Not(HasSubstr("damaged")));
    EXPECT_THAT(unusable.output, HasSubstr("Cannot create the registry folder " + blocker.toStdString()));
    EXPECT_THAT(unusable.output, HasSubstr("cannot be used"));
}

// Follows one hive at a time through damage, replacement by the program and repair by the step. In
// the repaired hive the shipped values must win over the program's defaults; in the other hive the
// operator's values must survive.
TEST_F(InstallConfigurationTest, AHiveSetAsideGetsTheShippedConfigurationBackOverTheProgramsDefaults)
{
    // The card's parameter set as the program writes it into an empty hive,
    // and as data/Vexa.reg ships it.
    const std::string paramSet = kKey + "\\Lifetime\\QAZTCSPC\\SDParamSet0";
    // The three numbers show who wrote a value last. TimeRangeIndex tells all of them apart: 0
    // from the program, 4 from the shipped file, 6 from the operator. FSIrisSetting1 cannot tell
    // the program from the shipped file, since both give 20.
    struct Setting {
        Hive hive;
        std::string key, name;
        uint32_t programDefault, shipped, operators;
    };
    const Setting timeRange{Hive::LocalMachine, paramSet, "TimeRangeIndex", 0, 4, 6};
    const Setting division{Hive::LocalMachine, paramSet, "NumChansDivIndex", 3, 2, 1};
    const Setting showAll{Hive::CurrentUser, kKey, "ShowAllMeasurements", 0, 1, 0};
    const Setting iris{Hive::CurrentUser, kRateKey, "FSIrisSetting1", 20, 20, 5};
    struct Case {
        const char* hiveFile;
        std::vector<Setting> inDamagedHive, inSoundHive;
    };
    // The two cases swap the lists, so each setting is tested once in the hive that is lost and
    // once in the hive that is kept.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE.db", {timeRange, division}, {showAll, iris}},
        {"HKEY_CURRENT_USER.db", {showAll, iris}, {timeRange, division}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hiveFile);
        const QString registry = dir_.path() + "/registry-" + QString::number(n++);
        // The variable must be set before the shared instance is opened again, or the program's
        // part of the test would work on another folder than this case's.
        setenv("VEXA_REGISTRY_DIR", registry.toLocal8Bit().constData(), 1);
        Registry::resetInstance();
        {
            // Installed, and the operator's settings.
            Registry reg(registry.toStdString());
            reg.importRegFile(test::fixturePath("../../data/Vexa.reg"));
            for (const Setting& s : c.inSoundHive)
                reg.writeDWord(s.hive, s.key, s.name, s.operators);
        }
        {
            QFile f(registry + "/" + c.hiveFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        }
        // tools/run names the damage and starts the program (the step
        // itself is the test above).

        // The program's start sets the hive aside and writes its own
        // defaults into the new one.
        ASSERT_EQ(Registry::openInstanceSettingDamagedAside().size(), 1u);
        // These values are present when the step runs, so filling gaps alone would leave them:
        // TimeRangeIndex must go from 0 to 4 although it is not missing.
        for (const Setting& s : c.inDamagedHive)
            Registry::instance().writeDWord(s.hive, s.key, s.name, s.programDefault);
        // Drops the shared instance before the script starts, as if the program had ended.
        Registry::resetInstance();

        const Install repaired = installConfiguration(registry);
        EXPECT_EQ(repaired.exitCode, 0) << repaired.output;
        // Taking three characters off the file name removes ".db" and leaves the hive's name as
        // the message prints it.
        EXPECT_THAT(repaired.output, HasSubstr("Installing the default configuration from data/Vexa.reg into "
                                               + std::string(c.hiveFile, std::strlen(c.hiveFile) - 3)));
        {
            Registry reg(registry.toStdString());
            for (const Setting& s : c.inDamagedHive)
                EXPECT_EQ(reg.readValue(s.hive, s.key, s.name), RegValue::fromDWord(s.shipped)) << s.name;
            for (const Setting& s : c.inSoundHive)
                EXPECT_EQ(reg.readValue(s.hive, s.key, s.name), RegValue::fromDWord(s.operators)) << s.name;
            EXPECT_EQ(reg.readValue(Hive::LocalMachine, kPortKey, "CommPortName"), RegValue::fromString("EMULATED"));
            // The operator's own choices in the repaired hive, from then on.
            for (const Setting& s : c.inDamagedHive)
                reg.writeDWord(s.hive, s.key, s.name, s.operators);
        }
        // The defaults are overwritten once only. After the repair the hive counts as any other,
        // so the operator's 6 for TimeRangeIndex stays and the shipped 4 does not return.
        const Install next = installConfiguration(registry);
        EXPECT_EQ(next.exitCode, 0) << next.output;
        EXPECT_THAT(next.output, Not(HasSubstr("Installing")));
        Registry reg(registry.toStdString());
        for (const Setting& s : c.inDamagedHive)
            EXPECT_EQ(reg.readValue(s.hive, s.key, s.name), RegValue::fromDWord(s.operators)) << s.name;
    }
}
