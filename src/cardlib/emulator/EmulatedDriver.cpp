/*
 * Answers the kernel driver's requests in user space for one emulated card. deviceIoControl()
 * checks the request code and the record size, then hands the typed record to one handler, which
 * writes its results back into it. The EmulatedCard is created when first needed and belongs to
 * the driver, as does the DMA buffer it borrows. A lock file keeps the card registered to one
 * holder at a time, also between processes.
 */
#include "cardlib/emulator/EmulatedDriver.h"

#include "cardlib/emulator/EmulatedCard.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vexa::emu {

namespace {

constexpr uint32_t VendorId = 0x10EE;
constexpr uint32_t DeviceId = 0x4028;
constexpr uint32_t CardHandle = 0x5A17;
constexpr uint32_t DmaHandle = 0xD3A1;

// Undoes the shift of the request code: 0x95382407 >> 2, cut to 12 bits, is 0x901.
uint32_t functionOf(uint32_t code)
{
    return (code >> 2) & 0xFFF;
}

// The process id a lock file holds: decimal digits and a line end; 0 when it
// holds none (a holder that has not written it yet).
int64_t lockHolderPid(int fd)
{
    // Zero-filled and read one byte short, so the text always ends in a NUL for strtoll.
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long long pid = std::strtoll(text, &end, 10);
    // Digits followed by anything but a line end or the end of the text count as no id.
    return end != text && (*end == '\n' || *end == '\0') && pid > 0 ? int64_t(pid) : 0;
}

} // namespace

EmulatedDriver::EmulatedDriver(const EmulatorSettings& settings) : settings_(settings) {}

EmulatedDriver::~EmulatedDriver()
{
    // The card goes before the buffer it points into; closing the descriptor also ends a
    // registration that was never undone.
    if (card_)
        card_->detachDmaBuffer();
    card_.reset();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

// Holders exclude each other only if they arrive at the same path, so the folder is chosen from
// the environment alone, not from the settings.
std::string EmulatedDriver::lockFilePath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = (runtime && *runtime && QDir(QString::fromLocal8Bit(runtime)).exists())
                                   ? std::string(runtime)
                                   : QDir::tempPath().toStdString();
    return folder + "/VexaEmulatedCard.lock";
}

EmulatedCard& EmulatedDriver::card()
{
    if (!card_)
        card_ = std::make_unique<EmulatedCard>(settings_);
    return *card_;
}

bool EmulatedDriver::isOurSlot(const WD_PCI_SLOT& slot) const
{
    return !settings_.flag(Setting::NoCard) && slot.bus == Slot.bus && slot.slot == Slot.slot
           && slot.function == Slot.function;
}

bool EmulatedDriver::deviceIoControl(uint32_t code, void* record, uint32_t size,
                                     uint32_t* bytesReturned)
{
    if ((code >> 16) != 0x9538 || (code & 3) != 3 || record == nullptr)
        return false;
    // The record is used only when its size matches the type exactly; otherwise the request is
    // refused with 0 bytes returned.
    auto as = [&](auto* typed) { return size == sizeof *typed ? typed : nullptr; };
    bool done = false;
    switch (functionOf(code)) {
    case 0x901:
        if (auto* r = as(static_cast<WD_DMA*>(record))) { lockDma(*r); done = true; }
        break;
    case 0x902:
        if (auto* r = as(static_cast<WD_DMA*>(record))) { unlockDma(*r); done = true; }
        break;
    case 0x90c:
        if (auto* r = as(static_cast<WD_CARD_REGISTER*>(record))) { registerCard(*r); done = true; }
        break;
    case 0x90d:
        if (auto* r = as(static_cast<WD_CARD_REGISTER*>(record))) { unregisterCard(*r); done = true; }
        break;
    case 0x90e:
        if (auto* r = as(static_cast<WD_PCI_SCAN_CARDS*>(record))) { scan(*r); done = true; }
        break;
    case 0x90f:
        if (auto* r = as(static_cast<WD_PCI_CARD_INFO*>(record))) { cardInfo(*r); done = true; }
        break;
    case 0x910:
        if (auto* r = as(static_cast<WD_VERSION*>(record))) { version(*r); done = true; }
        break;
    case 0x91a:
        if (auto* r = as(static_cast<WD_PCI_CONFIG_DUMP*>(record))) { configDump(*r); done = true; }
        break;
    default:
        break;
    }
    if (bytesReturned)
        *bytesReturned = done ? size : 0;
    // True means only that the request was handled. A refused registration or DMA lock still
    // returns true and shows as a zero handle in the record.
    return done;
}

void EmulatedDriver::version(WD_VERSION& r)
{
    r.version = settings_.integer(Setting::DriverVersion);
    // 504 becomes "5.04"; the two-digit remainder keeps the leading zero.
    std::snprintf(r.text, sizeof r.text, "%u.%02u", r.version / 100, r.version % 100);
}

void EmulatedDriver::scan(WD_PCI_SCAN_CARDS& r)
{
    r.cardCount = 0;
    // A zero id in the request matches any vendor or device.
    const bool match = (r.vendorId == 0 || r.vendorId == VendorId)
                       && (r.deviceId == 0 || r.deviceId == DeviceId);
    if (match && !settings_.flag(Setting::NoCard)) {
        r.cardSlots[0] = Slot;
        r.cardCount = 1;
    }
}

void EmulatedDriver::cardInfo(WD_PCI_CARD_INFO& r)
{
    // Cleared first, so a slot without the card reports no items.
    r.card = WD_CARD();
    if (!isOurSlot(r.slot))
        return;
    r.card.itemCount = 1;
    WD_ITEM& item = r.card.items[0];
    item.item = ITEM_MEMORY;
    item.physicalAddress = RegisterBusAddress;
    // 32 registers of 4 bytes each.
    item.bytes = 32 * 4;
    // Points at the card object itself, so it is valid only as long as this driver exists.
    item.userAddress = &card();
}

void EmulatedDriver::registerCard(WD_CARD_REGISTER& r)
{
    // Cleared up front, so every early return below reads as a refusal, and no holder from an
    // earlier refusal lingers.
    r.cardHandle = 0;
    holder_.reset();
    if (settings_.flag(Setting::CardLocked) || r.card.itemCount == 0 || lockFd_ >= 0)
        return;
    const std::string path = lockFilePath();
    // Opened without truncating, since the file may still hold the current holder's id. O_CLOEXEC
    // keeps a started program from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Does not wait for the lock. Each open has its own flock lock, so a second driver in the same
    // process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder_ = DriverLockHolder{path, lockHolderPid(fd)};
        ::close(fd);
        return;
    }
    // The holder's id for whoever is refused next (a flock lock is not
    // visible to fcntl's lock query). It only feeds that user's message: a
    // failed write leaves the id unknown.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
    (void)written;
    lockFd_ = fd;
    r.cardHandle = CardHandle;
}

void EmulatedDriver::unregisterCard(WD_CARD_REGISTER& r)
{
    // On a wrong handle or with no registration the record stays as it was; success shows as a
    // handle of 0.
    if (r.cardHandle != CardHandle || lockFd_ < 0)
        return;
    ::close(lockFd_); // closing the file ends the lock
    lockFd_ = -1;
    r.cardHandle = 0;
}

void EmulatedDriver::lockDma(WD_DMA& r)
{
    r.handle = 0;
    r.userAddress = nullptr;
    r.pageCount = 0;
    // Only one buffer can be locked at a time; a second request fails until unlockDma() has
    // emptied the first.
    if (settings_.flag(Setting::DmaLockFails) || r.bytes == 0 || !dmaBuffer_.empty())
        return;
    // Rounds up to whole words: 10 bytes allocate 3 words. The card is still told 10 bytes, so a
    // transfer of 3 words is refused.
    dmaBuffer_.assign((size_t(r.bytes) + 3) / 4, 0);
    r.handle = DmaHandle;
    r.userAddress = dmaBuffer_.data();
    r.pageCount = 1;
    r.pages[0].physicalAddress = DmaBusAddress;
    r.pages[0].bytes = r.bytes;
    card().attachDmaBuffer(dmaBuffer_.data(), r.bytes, DmaBusAddress);
}

void EmulatedDriver::unlockDma(WD_DMA& r)
{
    if (r.handle != DmaHandle || dmaBuffer_.empty())
        return;
    // Detached before the storage goes, so that the card never holds a dangling pointer.
    card().detachDmaBuffer();
    dmaBuffer_.clear();
    dmaBuffer_.shrink_to_fit();
    r.handle = 0;
    r.userAddress = nullptr;
}

void EmulatedDriver::configDump(WD_PCI_CONFIG_DUMP& r)
{
    // Failure until the copy is done; writes to configuration space are refused.
    r.result = 1;
    if (!isOurSlot(r.slot) || r.buffer == nullptr || !r.isRead)
        return;
    uint8_t space[256] = {};
    // The ids are stored low byte first, as PCI configuration space lays them out.
    space[0] = VendorId & 0xFF;
    space[1] = VendorId >> 8;
    space[2] = DeviceId & 0xFF;
    space[3] = DeviceId >> 8;
    space[8] = card().firmware();
    // Added in 64 bits, so a large offset cannot wrap round and pass the check.
    if (uint64_t(r.offset) + r.bytes > sizeof space)
        return;
    std::memcpy(r.buffer, space + r.offset, r.bytes);
    r.result = 0;
}

} // namespace vexa::emu
