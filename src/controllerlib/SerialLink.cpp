#include "controllerlib/SerialLink.h"

#include "controllerlib/Pause.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/emulator/EmulatedPorts.h"
#include "platform/Clock.h"
#include "platform/InstrumentWait.h"
#include "platform/RunScope.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vexa::vorb {

namespace {

// Longest real-time wait between looks at a test's manual clock, so that a
// clock that moves on each read ends the wait.
constexpr uint32_t PollSliceMs = 5;
// Longest wait between turns of the window's messages on the real clock:
// short enough that the window answers at once, long enough to cost
// nothing.
constexpr uint32_t MessageSliceMs = 20;
// A reply is awaited this long before the window's messages run: an
// answering controller costs the caller no message turns.
constexpr uint32_t PatientMs = 200;

speed_t speedOf(int32_t baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    default: return B4800;
    }
}

// Takes whatever the port holds now, without waiting (a port that fails
// holds nothing).
void readAvailable(COMM& link)
{
    char buf[256];
    ssize_t n = 0;
    while ((n = ::read(link.fd, buf, sizeof buf)) > 0 && link.pending.size() < ReplyBufferSize)
        link.pending.append(buf, size_t(n));
}

} // namespace

COMM::~COMM()
{
    close();
}

void COMM::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    pending.clear();
}

uint32_t ConvertTimeout(int code)
{
    static constexpr uint32_t ms[] = {0, 1, 1, 1, 1, 1, 3, 10, 30, 100, 300, 1000, 3000,
                                      10000, 30000, 100000, 300000, 1000000};
    return code >= 1 && code <= 17 ? ms[code] : 0;
}

int32_t lineBaud(int32_t stored)
{
    return stored == 9600 || stored == 19200 || stored == 57600 ? stored : 4800;
}

std::string portDevicePath(const std::string& name)
{
    if (isEmulatedPortName(name))
        return startEmulatedPort(name);
    if (name.size() > 3 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "com") == 0)) {
        int n = 0;
        if (std::sscanf(name.c_str() + 3, "%d", &n) == 1 && n >= 1)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    return "/dev/" + name;
}

int SerialInitInterface(COMM& link, const std::string& subkey, std::string& errorText)
{
    link.close();
    std::string port;
    if (RegReadString(subkey, "CommPortName", port, 10) != 0) {
        errorText = "Vorb Registry: Cannot find comm port name";
        return -1;
    }
    link.PortName = port;
    if (RegReadInteger(subkey, "CommBaudRate", link.BaudRate) != 0) {
        errorText = "Vorb Registry: Cannot find port " + port + " baud rate";
        return -1;
    }
    const std::string path = portDevicePath(port);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errorText = "Cannot open port " + port;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL); // not shared
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        errorText = "Cannot open port " + port;
        return -1;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (link.StopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speedOf(link.BaudRate));
    ::cfsetospeed(&t, speedOf(link.BaudRate));
    ::tcsetattr(fd, TCSANOW, &t);
    link.fd = fd;
    link.pending.clear();
    return 0;
}

int SerialWrite(COMM& link, const void* bytes, size_t count)
{
    if (link.fd < 0)
        return CodeInterfaceFail;
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(link.fd, p, count);
        if (n > 0) {
            p += n;
            count -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return CodeInterfaceFail;
        pollfd pfd{link.fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 1000) <= 0 || (pfd.revents & (POLLERR | POLLNVAL)))
            return CodeInterfaceFail;
    }
    return CodeOk;
}

void SerialDiscardInput(COMM& link)
{
    link.pending.clear();
    if (link.fd < 0)
        return;
    char buf[256];
    while (::read(link.fd, buf, sizeof buf) > 0) {
    }
}

int SerialRead(COMM& link, std::string& reply, int timeoutCode, std::optional<uint32_t> sentAtMs,
               const std::string& waitingFor)
{
    reply.clear();
    if (link.fd < 0)
        return CodeInterfaceFail;
    link.ReadWait = 1;
    // Whichever way the wait ends, the link is no longer waiting.
    struct EndOfWait {
        COMM& link;
        ~EndOfWait()
        {
            if (link.ReadWait == 1)
                link.ReadWait = -1;
        }
    } endOfWait{link};
    const uint32_t start = sentAtMs ? *sentAtMs : timeGetTime();
    InstrumentWait wait(waitingFor, start);
    const uint32_t length = ConvertTimeout(timeoutCode);
    const bool abortedBefore = instrumentAbortRequested();
    const unsigned endedBefore = instrumentWaitsEnded();
    // The deadline passed while the window's messages ran: the port gets one
    // last look. A reply already read in the same wait (one read with a late
    // answer that was dropped) came in time.
    bool lastLook = link.pending.find(link.EvtChar) != std::string::npos;
    bool firstTurn = true;
    for (;;) {
        // One look at the clock a turn: a test's clock that moves on with
        // each look would otherwise spend the wait in a few turns.
        const uint32_t elapsed = timeGetTime() - start;
        // A reply that completes after the deadline is too late, as it is
        // for a read timer that has already fired.
        const bool late = elapsed >= length;
        if (late && !lastLook)
            return CodeTimeout;
        const size_t end = link.pending.find(link.EvtChar);
        if (end != std::string::npos) {
            link.ReadWait = 0;
            std::string text = link.pending.substr(0, end);
            link.pending.erase(0, end + 1);
            if (text.size() >= ReplyBufferSize)
                return CodeInterfaceFail;
            reply = std::move(text);
            return reply.empty() ? CodeTimeout : CodeOk;
        }
        if (link.pending.size() >= ReplyBufferSize) {
            link.pending.clear();
            return CodeInterfaceFail;
        }
        if (late)
            return CodeTimeout;
        // The window stays responsive while the instrument takes its time,
        // and the operator's abort or stop ends the wait at once.
        if (elapsed >= PatientMs || (firstTurn && RunScope::everyWaitPumps())) {
            firstTurn = false;
            const bool aborted = wait.turn() && !abortedBefore;
            if (aborted || instrumentWaitsEnded() != endedBefore)
                return CodeAborted;
            // A box the operator kept open meanwhile (a question, a notice,
            // Save As) held the wait in its own loop, maybe past the
            // deadline: a reply that came while it was open answered in
            // time.
            if (timeGetTime() - start >= length) {
                readAvailable(link);
                lastLook = true;
                continue;
            }
        }
        const uint32_t left = elapsed < length ? length - elapsed : 0;
        const int waitMs = int(std::min<uint32_t>(left, onManualClock() ? PollSliceMs : MessageSliceMs));
        pollfd pfd{link.fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, waitMs);
        if (r < 0 && errno != EINTR)
            return CodeInterfaceFail;
        if (r > 0) {
            char buf[256];
            const ssize_t n = ::read(link.fd, buf, sizeof buf);
            if (n > 0)
                link.pending.append(buf, size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return CodeInterfaceFail;
            else if (n == 0 || (pfd.revents & (POLLHUP | POLLERR)))
                ::poll(nullptr, 0, int(PollSliceMs)); // far end closed: wait out the slice
        }
    }
}

} // namespace vexa::vorb
