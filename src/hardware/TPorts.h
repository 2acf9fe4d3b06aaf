#pragma once
// What sits on each port: row 0 the lamps on the excitation arm's ports 0 to
// 2, rows 1 and 2 the detectors on the ports of emission arms 1 and 2. Ports
// are 0, 1 and 2; a lamp or detector with another port is not entered. The
// table refers to the lamps and detectors; it owns none of them.

#include <array>
#include <cstdint>
#include <string>

class TArmDevice;
class TBaseLamp;
class TMuxDetector;
class TShutteredLamp;

class TPorts {
public:
    // Builds both tables. Lamps and arms may be null (nothing to enter).
    TPorts(TBaseLamp* usLamp, TBaseLamp* nsLamp, TShutteredLamp* shutteredLamp,
           const TArmDevice* emission1, const TArmDevice* emission2);

    // The present lamps in the order microsecond, nanosecond, shuttered (a
    // later one on a port replaces an earlier); with none, the shuttered
    // lamp on port 0.
    void BuildLampTable(TBaseLamp* usLamp, TBaseLamp* nsLamp, TShutteredLamp* shutteredLamp);
    // The present detectors of each emission arm in order 0, 1, 2.
    void BuildDetectorTable(const TArmDevice* emission1, const TArmDevice* emission2);

    // A lamp named "Special" is entered on the port.
    bool IsSpecial(int port) const;
    // A lamp is entered there and it is present or special.
    bool IsLampInstalled(int port) const;
    // The name of the lamp installed there; name unchanged otherwise.
    void GetLampName(int port, std::string& name) const;
    // The lamp installed there; else vexa::Exception "No lamp installed on
    // that port".
    TBaseLamp& GetLamp(int port) const;
    // arm 1 or 2.
    bool IsDetectorInstalled(int arm, int port) const;
    // Else vexa::Exception "No detector installed on Arm <arm>, Port <A|B|C>".
    TMuxDetector& GetDetector(int arm, int port) const;

    int32_t LampCount = 0;
    bool Arm1HasDetector = false;
    bool Arm2HasDetector = false;

private:
    TBaseLamp* lampAt(int port) const;
    TMuxDetector* detectorAt(int arm, int port) const;

    std::array<TBaseLamp*, 3> lamps_{};
    std::array<std::array<TMuxDetector*, 3>, 2> detectors_{};
};
