#pragma once
// The driver layer of the emulated card: answers the kernel driver's
// requests as the driver would for one Darvo card on the PCI bus.
//
// Version 5.04 (or the DriverVersion setting); one card at bus 1, slot 4,
// function 0 unless NoCard; one memory range whose mapping is the emulated
// card's register bus; registration takes an exclusive lock file in the
// runtime folder, so a second user (in this or another process) is refused
// (and always with CardLocked); the holder writes its process id into the
// lock file, so that a refused user can say who holds the card; one DMA buffer of the requested size at bus
// address DmaBusAddress (refused with DmaLockFails); PCI configuration
// space with the vendor and device ids and the firmware as revision byte.
// The emulated card is created at the first request that needs it.

#include "cardlib/DriverDevice.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "cardlib/WinDriverRecords.h"

#include <memory>
#include <vector>

namespace vexa::emu {

class EmulatedCard;

class EmulatedDriver : public DriverDevice {
public:
    static constexpr uint32_t DmaBusAddress = 0x1F000000;
    static constexpr uint64_t RegisterBusAddress = 0xFEB00000;
    static constexpr WD_PCI_SLOT Slot = {1, 4, 0};

    explicit EmulatedDriver(const EmulatorSettings& settings);
    ~EmulatedDriver() override;

    bool deviceIoControl(uint32_t code, void* record, uint32_t size,
                         uint32_t* bytesReturned) override;

    std::optional<DriverLockHolder> registrationHolder() const override { return holder_; }

    // Path of the registration lock file.
    static std::string lockFilePath();

private:
    EmulatedCard& card();
    bool isOurSlot(const WD_PCI_SLOT& slot) const;
    void scan(WD_PCI_SCAN_CARDS& r);
    void cardInfo(WD_PCI_CARD_INFO& r);
    void registerCard(WD_CARD_REGISTER& r);
    void unregisterCard(WD_CARD_REGISTER& r);
    void lockDma(WD_DMA& r);
    void unlockDma(WD_DMA& r);
    void version(WD_VERSION& r);
    void configDump(WD_PCI_CONFIG_DUMP& r);

    EmulatorSettings settings_;
    std::unique_ptr<EmulatedCard> card_;
    int lockFd_ = -1;
    std::optional<DriverLockHolder> holder_; // of the last refused registration
    std::vector<uint32_t> dmaBuffer_;
};

} // namespace vexa::emu
