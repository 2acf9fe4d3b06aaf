// The program's start on a registry as the operator may find it: damaged,
// empty, or in a folder that cannot hold it. The start says what is wrong
// and either goes on or ends; it never aborts, and a missing configuration
// stays missing until it is installed.

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/RegistryReadTrace.h"
#include "ScriptedUi.h"
#include "shell/ShellServices.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cstdlib>
#include <random>
#include <map>
#include <set>
#include <sqlite3.h>

namespace {

using testing::HasSubstr;
using vexa::Hive;
using vexa::Registry;

const char* const kNoConfig =
    "No configuration data has been found in system registry.\n"
    "To update it, please insert the last installation disk\n"
    "and double click on file 'Vexa.reg'";

class ProgramRegistryTest : public ::testing::Test {
protected:
    void installConfiguration()
    {
        Registry::instance().importRegFile(vexa::test::fixturePath("../../data/Vexa.reg"));
    }

    // One start of the program as the operator meets it: every message is
    // answered OK; returns whether the program goes on to its message loop.
    bool startAndEnd()
    {
        ui.setAutoAnswerMessages(true);
        vexa::VexaProgram program;
        const bool runs = !program.Start({}).TerminationRequested();
        program.Close();
        return runs;
    }

    std::vector<QString> captions() const
    {
        std::vector<QString> out;
        for (const vexa::MessageBoxCall& m : ui.messages())
            out.push_back(m.caption);
        return out;
    }

    vexa::ManualClock clock{0, 1};
    vexa::ScopedClock clockScope{clock};
    vexa::test::ScriptedUi ui;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ProgramRegistryTest, DamagedHiveIsNamedKeptAsideAndTheNextStartWorks)
{
    const QString folder = QString::fromStdString(Registry::defaultFolder());
    enum Damage { Truncated, RandomBytes, OtherSchema };
    struct Case {
        const char* hive;
        Damage damage;
    };
    // A sound SQLite file of another layout in a hive's place is damage too:
    // the program could neither read nor import into it.
    const Case cases[] = {{"HKEY_CURRENT_USER", Truncated},  {"HKEY_CURRENT_USER", RandomBytes},
                          {"HKEY_CURRENT_USER", OtherSchema}, {"HKEY_LOCAL_MACHINE", Truncated},
                          {"HKEY_LOCAL_MACHINE", RandomBytes}, {"HKEY_LOCAL_MACHINE", OtherSchema}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hive) + ", damage " + std::to_string(c.damage));
        Registry::resetInstance();
        QDir(folder).removeRecursively();
        installConfiguration();
        Registry::resetInstance();
        const QString file = folder + "/" + c.hive + ".db";
        QByteArray bytes = readAll(file);
        if (c.damage == OtherSchema) {
            QFile::remove(file);
            QFile::remove(file + "-wal");
            QFile::remove(file + "-shm");
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE vals(name TEXT PRIMARY KEY, value);"
                                       "INSERT INTO vals VALUES('Colour', 5)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
            bytes = readAll(file);
        } else {
            if (c.damage == RandomBytes) {
                std::mt19937 random(5);
                for (char& b : bytes)
                    b = static_cast<char>(random());
            } else {
                bytes.truncate(bytes.size() / 2);
            }
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        ui.clear();

        const bool runs = startAndEnd();
        ASSERT_FALSE(ui.messages().empty());
        const vexa::MessageBoxCall& report = ui.messages()[0];
        EXPECT_EQ(report.caption, "Registry Error");
        EXPECT_EQ(report.icon, vexa::MsgIcon::Error);
        EXPECT_THAT(report.text.toStdString(), HasSubstr(file.toStdString()));
        const QStringList kept = QDir(folder).entryList({QString(c.hive) + ".db.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readAll(folder + "/" + kept[0]), bytes);
        EXPECT_THAT(report.text.toStdString(), HasSubstr((folder + "/" + kept[0]).toStdString()));
        if (std::string(c.hive) == "HKEY_CURRENT_USER") {
            // The operator's configuration went with the damaged file.
            EXPECT_FALSE(runs);
            ASSERT_EQ(ui.messages().size(), 2u);
            EXPECT_EQ(ui.messages()[1].caption, "Installation Error");
            EXPECT_EQ(ui.messages()[1].text, kNoConfig);
        } else {
            EXPECT_TRUE(runs);
        }

        // With the shipped configuration imported again, the next start is
        // a plain one.
        installConfiguration();
        ui.clear();
        EXPECT_TRUE(startAndEnd());
        EXPECT_EQ(captions(), std::vector<QString>{});
    }
}

TEST_F(ProgramRegistryTest, MissingConfigurationIsReportedAtEveryStartUntilInstalled)
{
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ui.clear();
        EXPECT_FALSE(startAndEnd());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Installation Error");
        EXPECT_EQ(ui.messages()[0].text, kNoConfig);
        EXPECT_FALSE(Registry::instance().keyExists(Hive::CurrentUser, vexa::kConfigKey));
    }
    installConfiguration();
    ui.clear();
    EXPECT_TRUE(startAndEnd());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ProgramRegistryTest, RegistryThatCannotBeOpenedEndsTheProgramWithItsReason)
{
    // The registry's folder is taken by a plain file.
    QTemporaryDir dir;
    const QString blocker = dir.path() + "/Vexa";
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::string folder = (blocker + "/registry").toStdString();
    setenv("VEXA_REGISTRY_DIR", folder.c_str(), 1);
    Registry::resetInstance();

    ui.setAutoAnswerMessages(true);
    vexa::VexaProgram program;
    EXPECT_NE(program.Run(*qApp), 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Registry Error");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
    EXPECT_THAT(ui.messages()[0].text.toStdString(), HasSubstr(folder));
    EXPECT_EQ(program.MainWindow(), nullptr);
}

// Every value the start reads through the typed registry helper, stored by
// hand with a type that does not hold what is due (a text that is no number
// or bytes where an integer or a real is due, a number or bytes where a text
// is due): the start tells each one once, naming it and its key, and goes on
// with its default, stored with the due type in its place. The rows are the
// values the start itself reads, of every type.
TEST_F(ProgramRegistryTest, EveryStoredValueTheStartReadsIsToldWhenItsTypeIsWrong)
{
    using vexa::RegReadKind;
    using vexa::RegType;
    using vexa::RegValue;
    installConfiguration();
    struct Row {
        Hive hive;
        std::string key, name;
        RegReadKind kind;
    };
    // The type each kind of read finds in a sound configuration.
    const auto due = [](RegReadKind kind) {
        return kind == RegReadKind::Integer ? RegType::DWord
             : kind == RegReadKind::Real    ? RegType::Binary
                                            : RegType::String;
    };
    std::vector<Row> rows;
    std::map<std::string, size_t> seen;
    std::set<std::string> readTwoWays;
    vexa::SetRegistryReadObserver([&](const vexa::RegRead& r) {
        const auto v = Registry::instance().readValue(r.root, r.key, r.name);
        if (!v || v->type != due(r.kind))
            return;
        const std::string id =
            std::to_string(int(r.root)) + QString::fromLatin1(r.key + "\\" + r.name).toLower().toStdString();
        const auto [at, added] = seen.emplace(id, rows.size());
        if (added)
            rows.push_back({r.root, r.key, r.name, r.kind});
        else if (rows[at->second].kind != r.kind)
            readTwoWays.insert(id);
    });
    const bool ran = startAndEnd();
    vexa::SetRegistryReadObserver(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    EXPECT_TRUE(readTwoWays.empty()) << *readTwoWays.begin();
    std::map<RegReadKind, int> kinds;
    for (const Row& row : rows)
        ++kinds[row.kind];
    // The hardware devices, the card's parameter sets and options, the
    // operator's settings.
    EXPECT_GT(kinds[RegReadKind::Integer], 40);
    EXPECT_GT(kinds[RegReadKind::Real], 5);
    EXPECT_GT(kinds[RegReadKind::Text], 5);

    std::vector<RegValue> stored;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool bytes = i % 2;
        stored.push_back(rows[i].kind == RegReadKind::Text
                             ? (bytes ? RegValue::fromBinary("PMT") : RegValue::fromDWord(2))
                             : (bytes ? RegValue::fromBinary(std::string("\x02\0\0\0", 4)) : RegValue::fromString("two")));
        Registry::instance().writeValue(rows[i].hive, rows[i].key, rows[i].name, stored.back());
    }
    // A default taken in place of one value may leave another unread (a
    // controller version decides whether a lamp reads its fine frequency).
    std::set<std::string> readAgain;
    vexa::SetRegistryReadObserver([&](const vexa::RegRead& r) {
        readAgain.insert(std::to_string(int(r.root)) + QString::fromLatin1(r.key + "\\" + r.name).toLower().toStdString());
    });
    ui.clear();
    const bool ranAgain = startAndEnd();
    vexa::SetRegistryReadObserver(nullptr);
    EXPECT_TRUE(ranAgain);
    size_t unread = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.key + "\\" + row.name + " read as " + std::to_string(int(row.kind)));
        // Named with its key, in the words every replaced setting is told
        // in (the card's stop values in their own box, which says why).
        const QString named = QStringLiteral("\"%1\" below %2 could not be ")
                                  .arg(QString::fromLatin1(row.name.c_str()), QString::fromLatin1(row.key.c_str()));
        int told = 0;
        for (const vexa::MessageBoxCall& m : ui.messages())
            told += int(m.text.count(named)) * (m.icon == vexa::MsgIcon::Warning);
        const auto v = Registry::instance().readValue(row.hive, row.key, row.name);
        ASSERT_TRUE(v);
        const std::string id =
            std::to_string(int(row.hive)) + QString::fromLatin1(row.key + "\\" + row.name).toLower().toStdString();
        if (!readAgain.count(id)) {
            // Not read, so neither told nor written.
            ++unread;
            EXPECT_EQ(told, 0);
            EXPECT_EQ(*v, stored[i]);
            continue;
        }
        EXPECT_EQ(told, 1);
        EXPECT_EQ(v->type, due(row.kind));
    }
    EXPECT_LT(unread, rows.size() / 20);
}

} // namespace
