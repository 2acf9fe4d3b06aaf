/*
 * Keeps lookup tables from port number to lamp and from emission arm and port to detector, filled
 * by the constructor and refilled when a Build method is called. Queries go through lampAt and
 * detectorAt, which turn an out-of-range arm or port into a null pointer. The tables hold bare
 * pointers, so the lamps and arms must outlive them.
 */
#include "hardware/TPorts.h"

#include "hardware/DeviceTexts.h"
#include "platform/Exceptions.h"
#include "hardware/TArmDevice.h"
#include "hardware/TBaseLamp.h"

namespace {
bool validPort(int port)
{
    return port >= 0 && port <= 2;
}
} // namespace

TPorts::TPorts(TBaseLamp* usLamp, TBaseLamp* nsLamp, TShutteredLamp* shutteredLamp,
               const TArmDevice* emission1, const TArmDevice* emission2)
{
    BuildLampTable(usLamp, nsLamp, shutteredLamp);
    BuildDetectorTable(emission1, emission2);
    // Worked out only here; a later BuildDetectorTable leaves the two flags as they are.
    auto any = [](const std::array<TMuxDetector*, 3>& row) {
        return row[0] || row[1] || row[2];
    };
    Arm1HasDetector = any(detectors_[0]);
    Arm2HasDetector = any(detectors_[1]);
}

void TPorts::BuildLampTable(TBaseLamp* usLamp, TBaseLamp* nsLamp, TShutteredLamp* shutteredLamp)
{
    lamps_.fill(nullptr);
    LampCount = 0;
    for (TBaseLamp* lamp : {usLamp, nsLamp, static_cast<TBaseLamp*>(shutteredLamp)}) {
        if (lamp && lamp->Present) {
            if (validPort(lamp->Port))
                lamps_[static_cast<size_t>(lamp->Port)] = lamp;
            // Counts present lamps, not filled ports: two lamps on port 1 give a count of 2 and
            // one entry.
            ++LampCount;
        }
    }
    // The fallback lamp is not Present at this point, so IsLampInstalled accepts it only when its
    // name is "Special".
    if (LampCount == 0 && shutteredLamp) {
        lamps_[0] = shutteredLamp;
        ++LampCount;
    }
}

void TPorts::BuildDetectorTable(const TArmDevice* emission1, const TArmDevice* emission2)
{
    const TArmDevice* arms[] = {emission1, emission2};
    for (size_t a = 0; a < 2; ++a) {
        detectors_[a].fill(nullptr);
        if (!arms[a])
            continue;
        // Detectors must hold no null pointer, as each entry is dereferenced; of two present
        // detectors on one port the later wins.
        for (const auto& d : arms[a]->Detectors) {
            if (d->Present && validPort(d->Port))
                detectors_[a][static_cast<size_t>(d->Port)] = d.get();
        }
    }
}

TBaseLamp* TPorts::lampAt(int port) const
{
    return validPort(port) ? lamps_[static_cast<size_t>(port)] : nullptr;
}

TMuxDetector* TPorts::detectorAt(int arm, int port) const
{
    if ((arm != 1 && arm != 2) || !validPort(port))
        return nullptr;
    // Arms count from 1 and rows from 0: arm 2, port 1 is detectors_[1][1].
    return detectors_[static_cast<size_t>(arm - 1)][static_cast<size_t>(port)];
}

bool TPorts::IsSpecial(int port) const
{
    const TBaseLamp* lamp = lampAt(port);
    return lamp && lamp->Name == "Special";
}

bool TPorts::IsLampInstalled(int port) const
{
    const TBaseLamp* lamp = lampAt(port);
    // Present is read at each call, so a change after the table was built takes effect at once.
    return lamp && (lamp->Present || IsSpecial(port));
}

void TPorts::GetLampName(int port, std::string& name) const
{
    if (IsLampInstalled(port))
        name = lampAt(port)->Name;
}

TBaseLamp& TPorts::GetLamp(int port) const
{
    if (!IsLampInstalled(port))
        throw vexa::Exception("No lamp installed on that port");
    return *lampAt(port);
}

bool TPorts::IsDetectorInstalled(int arm, int port) const
{
    const TMuxDetector* d = detectorAt(arm, port);
    return d && d->Present;
}

TMuxDetector& TPorts::GetDetector(int arm, int port) const
{
    if (!IsDetectorInstalled(arm, port)) {
        const std::string letter = validPort(port) ? std::string(1, static_cast<char>('A' + port)) : "?";
        throw vexa::Exception(vexa::format("No detector installed on Arm %d, Port %s", arm, letter.c_str()));
    }
    return *detectorAt(arm, port);
}
