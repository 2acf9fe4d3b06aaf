#pragma once
// The far end of an emulated serial line: a pseudo-terminal whose master
// side is served by a thread of its own. Replies go out at the line's
// speed (10 bits a byte at the baud rate the near end set) on the real
// clock; on a test's manual clock the line takes no time.

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace vexa::vorb {

class PtyEndpoint {
public:
    PtyEndpoint();
    virtual ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& terminalPath() const { return path_; }

protected:
    // Starts the serving thread; derived classes call it last in their
    // constructor and stop() first in their destructor.
    void start();
    void stop();
    // Bytes as they arrive, on the serving thread.
    virtual void received(const char* bytes, size_t count) = 0;
    // Sends bytes; with pacing on, first waits the time the request and the
    // reply take on the line.
    void send(const std::string& bytes, size_t requestBytes, bool paced);
    // The baud rate the near end set.
    unsigned baud() const;

private:
    void serve();

    int master_ = -1;
    int slaveHold_ = -1; // keeps the line up while no one has the port open
    int wake_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace vexa::vorb
