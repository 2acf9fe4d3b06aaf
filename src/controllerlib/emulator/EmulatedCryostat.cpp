/*
 * Bytes from the line collect in a buffer until a carriage return completes a command. Each
 * command is answered in order on the serving thread, reading or driving the shared instrument
 * world, and the reply goes back at line speed.
 */
#include "controllerlib/emulator/EmulatedCryostat.h"

#include "instrument/World.h"

#include <cstdio>
#include <cstdlib>

namespace vexa::vorb {

EmulatedCryostat::EmulatedCryostat()
{
    start();
}

EmulatedCryostat::~EmulatedCryostat()
{
    stop();
}

void EmulatedCryostat::received(const char* bytes, size_t count)
{
    input_.append(bytes, count);
    // One read may hold several commands or end inside one; what follows the last carriage return
    // waits for the next call.
    for (size_t end; (end = input_.find('\r')) != std::string::npos;) {
        const std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        send(answer(line) + '\r', end + 1, true);
    }
}

std::string EmulatedCryostat::answer(const std::string& c)
{
    auto& world = vexa::instrument::World::instance();
    if (c == "V")
        return "VEXA CRYO 1.00";
    if (c == "R1") {
        char buf[32];
        std::snprintf(buf, sizeof buf, "R%.2f", world.readCryostatK());
        return buf;
    }
    if (c.size() > 1 && c[0] == 'T') {
        char* end = nullptr;
        const double k = std::strtod(c.c_str() + 1, &end);
        // The whole text after T must parse as a number strictly between 0 and 500: "T0" and
        // "T20x" fall through to the "?" reply.
        if (end && *end == 0 && k > 0 && k < 500) {
            world.setCryostatTarget(k);
            return "T";
        }
    }
    if (c == "A0" || c == "A1") {
        world.setCryostatHeaterAuto(c == "A1");
        return "A";
    }
    if (c == "L0" || c == "L1")
        return "L";
    if (c == "C0" || c == "C3")
        return "C";
    return "?" + c;
}

} // namespace vexa::vorb
