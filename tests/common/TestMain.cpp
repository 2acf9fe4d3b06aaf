// Test main for every test program: a private registry and runtime folder
// per process, a private folder for the controller library's trace file per
// test case (nothing is written into the build tree), the program's
// life-long records back at their start before each test case (a case then
// passes whichever cases ran before it in the process), the C numeric locale,
// and an application object on the offscreen platform so that widgets can be
// created without a display.

#include "TestSupport.h"

#include "platform/Locale.h"
#include "platform/ProgramRecords.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

#include <cstdlib>

// The leak checker of GCC 12's sanitizer runtime takes the thread-local
// storage that libraries loaded at run time get from __tls_get_addr for the
// layout of glibc 2.19 whenever the block happens to start 16 bytes into a
// page, and reads the two words before it as the block's bounds: with
// today's glibc that is garbage (the print support's CUPS chain, libgnutls,
// libp11-kit and libcom_err, and libjpeg make such blocks, at addresses that
// depend on what ran before), and the leak check at exit dies on it
// ("Tracer caught signal 11" after "DTLS ... at" in its verbose log). Not
// intercepting __tls_get_addr leaves those blocks out of the scan for
// references; leaks are still found everywhere, and a block kept only by
// such a library's thread-local variables would show up as a leak of that
// system library (tests/lsan.supp), never go unreported. The environment's
// LSAN_OPTIONS still override it.
extern "C" const char* __lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace vexa::test {

namespace {
QTemporaryDir* g_dir = nullptr;

void setTraceFolder(const QString& folder)
{
    QDir().mkpath(folder);
    setenv("VEXA_TRACE_DIR", folder.toLocal8Bit().constData(), 1);
}

// Each test case starts on an empty registry of its own and on a program
// that remembers no settings of an earlier case, also when several cases
// share a process, and traces into a folder of its own.
class FreshRegistryPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        ++count_;
        const QString folder = QStringLiteral("%1/registry-%2").arg(g_dir->path()).arg(count_);
        setenv("VEXA_REGISTRY_DIR", folder.toLocal8Bit().constData(), 1);
        vexa::Registry::resetInstance();
        vexa::ResetProgramRecords();
        setTraceFolder(QStringLiteral("%1/trace-%2").arg(g_dir->path()).arg(count_));
    }
    int count_ = 0;
};
}

const QTemporaryDir& processTempDir()
{
    return *g_dir;
}

std::string fixturePath(const std::string& name)
{
    return std::string(VEXA_TEST_DATA_DIR) + "/" + name;
}

} // namespace vexa::test

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vexa::initNumericLocale();

    QTemporaryDir dir;
    vexa::test::g_dir = &dir;
    setenv("VEXA_REGISTRY_DIR", (dir.path() + "/registry-0").toLocal8Bit().constData(), 1);
    vexa::test::setTraceFolder(dir.path() + "/trace-0");
    const QByteArray runtime = (dir.path() + "/runtime").toLocal8Bit();
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    QDir().mkpath(dir.path() + "/runtime");
    QFile::setPermissions(dir.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QApplication app(argc, argv);
    vexa::initNumericLocale();
    testing::UnitTest::GetInstance()->listeners().Append(new vexa::test::FreshRegistryPerTest);
    const int rc = RUN_ALL_TESTS();
    vexa::Registry::resetInstance();
    return rc;
}
