/*
 * Opens a pseudo-terminal, sets it raw at 9600 baud and runs one thread that polls the master side
 * and hands incoming bytes to received(). An eventfd wakes that thread from its unlimited wait
 * when stop() is called. Construction only opens the line; nothing is served until start().
 */
#include "controllerlib/emulator/PtyEndpoint.h"

#include "controllerlib/Pause.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace vexa::vorb {

PtyEndpoint::PtyEndpoint()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0
        || ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    path_ = name;
    // With no slave descriptor open, the master would report a hang-up and poll() in serve() would
    // return at once, again and again.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slaveHold_ >= 0 && ::tcgetattr(slaveHold_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        ::tcsetattr(slaveHold_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PtyEndpoint::~PtyEndpoint()
{
    // Finds nothing to join when the derived destructor has stopped the thread already, as it
    // must: received() is pure virtual by now.
    stop();
    for (int fd : {master_, slaveHold_, wake_})
        if (fd >= 0)
            ::close(fd);
}

void PtyEndpoint::start()
{
    if (ok())
        thread_ = std::thread([this] { serve(); });
}

void PtyEndpoint::stop()
{
    if (!thread_.joinable())
        return;
    // Set before the wake-up, so that a send() waiting for room on the serving thread gives up too
    // and the join can finish.
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
}

void PtyEndpoint::serve()
{
    char buf[512];
    while (!stopping_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                received(buf, size_t(n));
        }
    }
}

unsigned PtyEndpoint::baud() const
{
    termios t{};
    // On Linux the master reports the settings made on the slave side. A speed not listed below
    // counts as 9600.
    if (::tcgetattr(master_, &t) != 0)
        return 9600;
    switch (::cfgetospeed(&t)) {
    case B4800: return 4800;
    case B19200: return 19200;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 9600;
    }
}

void PtyEndpoint::send(const std::string& bytes, size_t requestBytes, bool paced)
{
    if (paced && !onManualClock()) {
        // "R1" and its reply "R293.15" take 3 and 8 bytes with their carriage returns: 11 x 10 /
        // 9600 s, about 11.5 ms.
        const double seconds = double(requestBytes + bytes.size()) * 10.0 / double(baud());
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && !stopping_) {
        const ssize_t n = ::write(master_, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The line's buffer is full until the near end reads; waiting at most 10 ms at a time
            // keeps stopping_ in view.
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
        }
    }
}

} // namespace vexa::vorb
