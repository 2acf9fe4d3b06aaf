/*
 * Binds typed driver records to raw device requests. Construction works out the request codes,
 * opens the device and asks for its version. Afterwards each typed method hands its code, its
 * record and the record's size to request(), which sends them on. Answers come back in the
 * caller's own record.
 */
#include "cardlib/TWinDriver.h"

#include "cardlib/DriverDevice.h"
#include "platform/UiService.h"

#include <cstdio>

// The initializer list sets the codes because the body already needs one, through Version().
// Function 0x910, for example, gives 0x95380000 | 0x2440 | 3 = 0x95382443.
TWinDriver::TWinDriver()
    : codeDmaLock_(wdRequestCode(WD_FN_DMA_LOCK)),
      codeDmaUnlock_(wdRequestCode(WD_FN_DMA_UNLOCK)),
      codeCardRegister_(wdRequestCode(WD_FN_CARD_REGISTER)),
      codeCardUnregister_(wdRequestCode(WD_FN_CARD_UNREGISTER)),
      codePciScanCards_(wdRequestCode(WD_FN_PCI_SCAN_CARDS)),
      codePciGetCardInfo_(wdRequestCode(WD_FN_PCI_GET_CARD_INFO)),
      codeVersion_(wdRequestCode(WD_FN_VERSION)),
      codePciConfigDump_(wdRequestCode(WD_FN_PCI_CONFIG_DUMP))
{
    device_ = vexa::openDriverDevice("\\\\.\\WINDRVR");
    if (!device_) {
        vexa::messageBox(QStringLiteral("WinDriver not found"), QStringLiteral("WinDriver Error"),
                         vexa::MsgIcon::Error);
        return;
    }
    WD_VERSION version;
    Version(&version);
    if (version.version < WD_MIN_VERSION) {
        // Ends the text at its last byte before %s reads it, however much the driver filled in.
        version.text[sizeof version.text - 1] = 0;
        char text[256];
        std::snprintf(text, sizeof text,
                      "WinDriver V%.2f or later required.\n\nFound: %s, Please upgrade.",
                      WD_MIN_VERSION / 100.0, version.text);
        vexa::messageBox(QString::fromLatin1(text), QStringLiteral("WinDriver Error"),
                         vexa::MsgIcon::Error);
    }
}

TWinDriver::~TWinDriver() = default;

// With no device it returns false and leaves the record untouched, so the typed calls can still be
// made on a closed binding.
bool TWinDriver::request(uint32_t code, void* record, uint32_t size)
{
    if (!device_)
        return false;
    return device_->deviceIoControl(code, record, size, &bytesReturned_);
}

bool TWinDriver::DMALock(WD_DMA* dma) { return request(codeDmaLock_, dma, sizeof *dma); }
bool TWinDriver::DMAUnlock(WD_DMA* dma) { return request(codeDmaUnlock_, dma, sizeof *dma); }
bool TWinDriver::CardRegister(WD_CARD_REGISTER* card)
{
    return request(codeCardRegister_, card, sizeof *card);
}
bool TWinDriver::CardUnregister(WD_CARD_REGISTER* card)
{
    return request(codeCardUnregister_, card, sizeof *card);
}
bool TWinDriver::PciScanCards(WD_PCI_SCAN_CARDS* scan)
{
    return request(codePciScanCards_, scan, sizeof *scan);
}
bool TWinDriver::PciGetCardInfo(WD_PCI_CARD_INFO* info)
{
    return request(codePciGetCardInfo_, info, sizeof *info);
}
bool TWinDriver::Version(WD_VERSION* version)
{
    return request(codeVersion_, version, sizeof *version);
}
// Empty when the binding is closed, as well as when the device knows no holder.
std::optional<vexa::DriverLockHolder> TWinDriver::RegistrationHolder() const
{
    return device_ ? device_->registrationHolder() : std::nullopt;
}

bool TWinDriver::PciConfigDump(WD_PCI_CONFIG_DUMP* dump)
{
    return request(codePciConfigDump_, dump, sizeof *dump);
}
