// The registry shared by several processes: the program, its tools and a
// second instance write the same databases.

#include "platform/Registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace vexa;

namespace {

const std::string kKey = "\\Software\\Qorv\\Vexa\\6.10\\Shared";

// A child process that waits until the parent lets it go, then runs its
// work on a registry connection of its own (a connection never crosses a
// fork) and ends with 0 on success.
template <typename Work>
pid_t startChild(const std::string& folder, int startPipe, Work work)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    char go;
    int rc = 1;
    if (read(startPipe, &go, 1) == 1) {
        try {
            Registry reg(folder);
            work(reg);
            rc = 0;
        } catch (...) {
            rc = 3;
        }
    }
    _exit(rc);
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(RegistryProcesses, TwoWritersUnderOneKeyLoseNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    constexpr int kValues = 150;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = startChild(folder, start[0], [c](Registry& reg) {
            const std::string prefix(1, static_cast<char>('A' + c));
            for (int i = 0; i < kValues; ++i) {
                // Both also create the same subkeys on the way.
                reg.writeDWord(Hive::CurrentUser, kKey + "\\Sub" + std::to_string(i % 5),
                               prefix + std::to_string(i), static_cast<uint32_t>(i));
                reg.writeDWord(Hive::CurrentUser, kKey, prefix + std::to_string(i), static_cast<uint32_t>(i));
            }
        });
        ASSERT_GT(children[c], 0);
    }
    // Both start at once.
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    close(start[0]);
    close(start[1]);
    EXPECT_EQ(waitFor(children[0]), 0);
    EXPECT_EQ(waitFor(children[1]), 0);

    Registry reg(folder);
    EXPECT_EQ(reg.valueNames(Hive::CurrentUser, kKey).size(), size_t(2 * kValues));
    EXPECT_EQ(reg.subKeys(Hive::CurrentUser, kKey).size(), 5u);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = prefix + std::to_string(i);
            ASSERT_EQ(reg.readValue(Hive::CurrentUser, kKey, name), RegValue::fromDWord(uint32_t(i))) << name;
            ASSERT_EQ(reg.readValue(Hive::CurrentUser, kKey + "\\Sub" + std::to_string(i % 5), name),
                      RegValue::fromDWord(uint32_t(i)))
                << name;
        }
    }
}

namespace {

// Whether a process holds the write lock of a hive database: in WAL mode a
// writer locks byte 120 of the "-shm" file from BEGIN to COMMIT, as SQLite's
// WAL format documents.
bool holdsWriteLock(pid_t pid, const std::string& shmFile)
{
    const int fd = open(shmFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120;
    lock.l_len = 1;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK && lock.l_pid == pid;
    close(fd);
    return held;
}

} // namespace

TEST(RegistryProcesses, AWriterKilledInsideItsTransactionLeavesNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    constexpr int kValues = 5000;
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kKey + "]\r\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"V" + std::to_string(i) + "\"=dword:00000001\r\n";
    {
        Registry reg(folder);
        reg.writeDWord(Hive::CurrentUser, kKey, "Before", 1);
    }

    int start[2], started[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = startChild(folder, start[0], [&](Registry& reg) {
        (void)!write(started[1], "s", 1);
        reg.importRegText(text);
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    char s;
    ASSERT_EQ(read(started[0], &s, 1), 1);
    for (int fd : {start[0], start[1], started[0], started[1]})
        close(fd);

    // Kill the writer as soon as it is inside its transaction. On a machine
    // busy enough to miss the whole transaction, it ends on its own.
    const std::string shm = folder + "/HKEY_CURRENT_USER.db-shm";
    bool caught = false;
    int status = 0;
    for (;;) {
        if (holdsWriteLock(child, shm)) {
            caught = true;
            kill(child, SIGKILL);
            break;
        }
        if (waitpid(child, &status, WNOHANG) == child)
            break;
    }
    if (caught)
        EXPECT_EQ(waitFor(child), 128 + SIGKILL);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Registry reg(folder);
    const size_t names = reg.valueNames(Hive::CurrentUser, kKey).size();
    EXPECT_EQ(names, caught ? 1u : size_t(kValues + 1));
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kKey, "Before"), RegValue::fromDWord(1));
    // The store takes writes again at once: the killed writer's lock is gone.
    reg.writeDWord(Hive::CurrentUser, kKey, "After", 2);
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, kKey, "After"), RegValue::fromDWord(2));
    if (!caught)
        GTEST_LOG_(INFO) << "the writer finished before it could be killed";
}

TEST(RegistryProcesses, AnExportSeesOneWriteOrTheOtherNeverAMix)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Each import writes one generation number into two keys at once.
    const auto generation = [](int n) {
        std::string text = "Windows Registry Editor Version 5.00\r\n";
        for (const char* key : {"\\A", "\\B"})
            text += "[HKEY_CURRENT_USER" + kKey + key + "]\r\n\"Gen\"=dword:" + std::to_string(n % 10) + "\r\n";
        return text;
    };
    {
        Registry reg(folder);
        reg.importRegText(generation(0));
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const pid_t child = startChild(folder, start[0], [&](Registry& reg) {
        for (int n = 1; n <= 2000; ++n)
            reg.importRegText(generation(n));
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    close(start[0]);
    close(start[1]);

    Registry reg(folder);
    int mixed = 0, exports = 0, status = 0;
    for (; waitpid(child, &status, WNOHANG) == 0; ++exports) {
        const std::string text = reg.exportRegText(Hive::CurrentUser, kKey);
        const size_t a = text.find("\"Gen\"=dword:");
        const size_t b = text.find("\"Gen\"=dword:", a + 1);
        ASSERT_NE(b, std::string::npos) << text;
        if (text.compare(a, 20, text, b, 20) != 0)
            ++mixed;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(mixed, 0) << "of " << exports << " exports";
}
