#pragma once
// Helpers shared by the tests of every folder.

#include <QTemporaryDir>

#include <csignal>
#include <string>

#include <sys/resource.h>

namespace vexa::test {

// Each test process gets a registry of its own in a temporary folder
// (VEXA_REGISTRY_DIR), set up by the test main before any test runs.
const QTemporaryDir& processTempDir();

// Folder holding the fixture files of the tests (tests/data in the source).
std::string fixturePath(const std::string& name);

// While it lives, no file of this process can grow past `bytes`: a write
// beyond fails with EFBIG, as one on a full disk fails with ENOSPC (the
// SIGXFSZ that the limit would raise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace vexa::test
