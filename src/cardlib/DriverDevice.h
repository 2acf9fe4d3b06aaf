#pragma once
// The device behind the driver binding: the one place that decides which
// driver layer serves "\\.\WINDRVR". This system has no kernel driver; the
// device opened here is the emulated PCI card (unless its settings say that
// no driver is installed).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexa {

// Who holds a card whose registration was refused: the lock file the
// driver layer keeps for it and the holder's process id (0: not known).
struct DriverLockHolder {
    std::string lockFile;
    int64_t pid = 0;
};

class DriverDevice {
public:
    virtual ~DriverDevice() = default;
    // Carries out one device-control request on its record (in and out).
    // code: the request code; record: the request's record for that code
    // (WinDriverRecords.h); size: sizeof the record. False when the request
    // is unknown or the record is of the wrong size.
    virtual bool deviceIoControl(uint32_t code, void* record, uint32_t size,
                                 uint32_t* bytesReturned) = 0;
    // After a refused registration: who holds the card, when this driver
    // layer can tell; nothing otherwise.
    virtual std::optional<DriverLockHolder> registrationHolder() const { return std::nullopt; }
};

// Opens a driver device by name; nullptr when there is none.
std::unique_ptr<DriverDevice> openDriverDevice(const std::string& name);

} // namespace vexa
