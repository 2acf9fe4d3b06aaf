#include "platform/InstrumentMutex.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexa;

namespace {

// Runs the probe program, which takes the mutex in a process of its own;
// its exit code: 0 owned, 1 owned by another process, 2 failed.
int probe(const QString& runtimeFolder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/vexamutexprobe", {});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

} // namespace

TEST(InstrumentMutex, ASecondProcessSeesItOwnedByAnotherUntilItIsLetGo)
{
    // The test main gives this process a runtime folder of its own.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    EXPECT_EQ(instrumentMutexPath(), runtime.toStdString() + "/QAZ_VORB_PROGRAM");

    {
        const InstrumentLock lock;
        ASSERT_EQ(lock.state(), MutexState::Owned);
        // A second run in this process is another program too.
        EXPECT_EQ(InstrumentLock().state(), MutexState::OwnedByOther);
        EXPECT_EQ(probe(runtime), 1);

        // Under another runtime folder the probe takes a lock of its own.
        QTemporaryDir other;
        EXPECT_EQ(probe(other.path()), 0);
    }
    // Let go, the instrument is free for the next program.
    EXPECT_EQ(probe(runtime), 0);
    EXPECT_EQ(InstrumentLock().state(), MutexState::Owned);
}
