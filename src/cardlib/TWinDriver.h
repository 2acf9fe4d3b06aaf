#pragma once
// The card library's binding of the kernel driver: opens the device, checks
// its version and offers one call per driver function the library uses.
// Each call issues the request synchronously; its boolean result is only
// whether the driver took the request: callers test the returned fields.

#include "cardlib/DriverDevice.h"
#include "cardlib/WinDriverRecords.h"

#include <cstdint>
#include <memory>
#include <optional>

// Driver function numbers and the request code built from one.
enum : uint32_t {
    WD_FN_DMA_LOCK = 0x901,
    WD_FN_DMA_UNLOCK = 0x902,
    WD_FN_CARD_REGISTER = 0x90c,
    WD_FN_CARD_UNREGISTER = 0x90d,
    WD_FN_PCI_SCAN_CARDS = 0x90e,
    WD_FN_PCI_GET_CARD_INFO = 0x90f,
    WD_FN_VERSION = 0x910,
    WD_FN_PCI_CONFIG_DUMP = 0x91a,
};

// (device type 0x9538 << 16) | (function x 4) | 3.
constexpr uint32_t wdRequestCode(uint32_t function)
{
    return (0x9538u << 16) | (function << 2) | 3u;
}

// Oldest driver version the library accepts (x 100).
inline constexpr uint32_t WD_MIN_VERSION = 504;

class TWinDriver {
public:
    // Opens the device and checks its version. A missing device shows
    // "WinDriver not found" and leaves the binding closed; an old driver
    // shows the upgrade message and stays open.
    TWinDriver();
    ~TWinDriver();
    TWinDriver(const TWinDriver&) = delete;
    TWinDriver& operator=(const TWinDriver&) = delete;

    bool IsOpen() const { return device_ != nullptr; }

    bool DMALock(WD_DMA* dma);
    bool DMAUnlock(WD_DMA* dma);
    bool CardRegister(WD_CARD_REGISTER* card);
    bool CardUnregister(WD_CARD_REGISTER* card);
    bool PciScanCards(WD_PCI_SCAN_CARDS* scan);
    bool PciGetCardInfo(WD_PCI_CARD_INFO* info);
    bool Version(WD_VERSION* version);
    bool PciConfigDump(WD_PCI_CONFIG_DUMP* dump);
    // After a refused CardRegister: the holder of the card's lock, when the
    // driver layer can tell.
    std::optional<vexa::DriverLockHolder> RegistrationHolder() const;

private:
    bool request(uint32_t code, void* record, uint32_t size);

    std::unique_ptr<vexa::DriverDevice> device_;
    uint32_t bytesReturned_ = 0;
    uint32_t codeDmaLock_, codeDmaUnlock_, codeCardRegister_, codeCardUnregister_,
        codePciScanCards_, codePciGetCardInfo_, codeVersion_, codePciConfigDump_;
};
