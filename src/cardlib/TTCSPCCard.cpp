#include "cardlib/TTCSPCCard.h"

#include "platform/Clock.h"
#include "cardlib/RegisterBus.h"
#include "cardlib/TFRAM.h"
#include "cardlib/TIOPort.h"
#include "cardlib/TWinDriver.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"
#include "platform/RunScope.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr const char* CardErrorCaption = "Darvo Card Error";
constexpr const char* TimeTagErrorCaption = "Qorv TCSPC Card Error";
// How long a transfer is polled flat out before its wait lets the window's
// messages run and sleeps between looks.
constexpr uint32_t DmaPatientMs = 10;
// Words of one histogram page of the card memory.
constexpr uint32_t HistogramPageWords = 4096;

constexpr std::array<uint32_t, 16> TimeTagModeTable = {1, 4, 4, 2, 8, 2, 8, 2,
                                                       1, 4, 4, 2, 8, 2, 8, 2};
constexpr std::array<uint32_t, 16> HistogramModeTable = {1, 4, 4, 8, 8, 8, 8, 2,
                                                         1, 4, 4, 8, 8, 8, 8, 2};

// Registers in the order the card expects them to be set up, with the
// value each gets at once.
struct InitialRegister {
    int reg;
    uint32_t value;
};
constexpr InitialRegister InitialRegisters[] = {
    {0, 0x08000800}, {1, 0x080C080C}, {2, 0x08000800}, {3, 0x08000000}, {4, 0},  {5, 0},
    {6, 0},          {7, 0},          {8, 0},          {9, 0},          {10, 0}, {24, 0},
    {11, 0},         {12, 0},         {13, 0},         {14, 0},         {15, 0}, {16, 0},
    {17, 0},         {19, 0},         {23, 0},         {28, 0},         {29, 0}, {30, 0},
    {31, 0}};

void showError(const char* text, const char* caption, vexa::MsgIcon icon = vexa::MsgIcon::Error)
{
    vexa::messageBox(QString::fromLatin1(text), QString::fromLatin1(caption), icon);
}

// Rounds halves to even and limits to what a 32-bit register holds.
uint32_t toRegister(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > 0))
        return 0;
    if (r >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(r);
}

// DAC value 2048 - round(x), as the 12-bit field takes it.
uint32_t dac(double x)
{
    if (!std::isfinite(x))
        x = 0;
    x = std::clamp(x, -1e6, 1e6);
    return static_cast<uint32_t>(2048 - static_cast<int64_t>(std::nearbyint(x))) & 0xFFFu;
}

} // namespace

TTCSPCCard::TTCSPCCard()
{
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

TTCSPCCard::~TTCSPCCard()
{
    close();
}

uint32_t TTCSPCCard::memorySizeFor(uint8_t firmware, uint32_t memoryCode)
{
    if (firmware <= 45 || memoryCode == 0)
        return 0;
    return static_cast<uint32_t>(std::nearbyint(std::pow(2.0, memoryCode + 5.0))) * 1024u;
}

void TTCSPCCard::open()
{
    driver_ = std::make_unique<TWinDriver>();
    if (!driver_->IsOpen()) {
        failureShown_ = true; // the driver said it is missing
        return;
    }

    WD_PCI_SCAN_CARDS scan;
    scan.vendorId = DarvoVendorId;
    scan.deviceId = DarvoDeviceId;
    driver_->PciScanCards(&scan);
    if (scan.cardCount == 0)
        throw ECardError("No Darvo Card detected");

    slot_ = scan.cardSlots[0];
    WD_PCI_CARD_INFO info;
    info.slot = slot_;
    driver_->PciGetCardInfo(&info);
    cardRegister_.card = info.card;
    cardRegister_.checkOnly = 0;
    cardRegister_.cardHandle = 0;
    driver_->CardRegister(&cardRegister_);
    if (cardRegister_.cardHandle == 0) {
        QString text = QStringLiteral("Card locked (WD_CardRegister)\nCard may already be in use.");
        // Where the driver layer knows the holder, the operator learns which
        // program to close.
        if (const auto holder = driver_->RegistrationHolder()) {
            const QString file = QString::fromLocal8Bit(holder->lockFile.c_str());
            if (holder->pid > 0)
                text += QStringLiteral("\n\nThe lock file %1 is held by process %2.")
                            .arg(file)
                            .arg(holder->pid);
            else
                text += QStringLiteral("\n\nThe lock file %1 is held by a process that has not "
                                       "recorded its id.")
                            .arg(file);
        }
        vexa::messageBox(text, QString::fromLatin1(CardErrorCaption), vexa::MsgIcon::Error);
        failureShown_ = true;
        return;
    }

    // Only the first memory range is the register window; a second one
    // would otherwise rebuild the map over the first and lock a second
    // buffer.
    const uint32_t items = std::min<uint32_t>(cardRegister_.card.itemCount, WD_CARD_ITEMS);
    for (uint32_t i = 0; i < items; ++i) {
        const WD_ITEM& item = cardRegister_.card.items[i];
        if (item.item != ITEM_MEMORY || item.userAddress == nullptr)
            continue;
        registers_ = item.userAddress;
        buildRegisterMap();
        fram_ = std::make_unique<TFRAM>(port(29));
        framLists_[0] = std::make_unique<TFRAMListSmallInt>(fram_.get(), fram::OffsetAdjust1, 2, 2);
        framLists_[1] = std::make_unique<TFRAMList>(fram_.get(), fram::Delays, 11, 4);
        framLists_[2] = std::make_unique<TFRAMListWord>(fram_.get(), fram::TacDacs, 14, 6);
        framLists_[3] = std::make_unique<TFRAMList>(fram_.get(), fram::StartThresholdOffset, 2, 4);

        dma_ = WD_DMA();
        dma_.bytes = DmaBufferBytes;
        dma_.options = 1;
        driver_->DMALock(&dma_);
        if (dma_.handle == 0 || dma_.userAddress == nullptr) {
            dma_.handle = 0;
            showError("Cannot Lock DMA (DMALock)", CardErrorCaption);
            failureShown_ = true;
            return;
        }
        uint8_t firmware = 0;
        WD_PCI_CONFIG_DUMP config;
        config.slot = slot_;
        config.buffer = &firmware;
        config.offset = 8;
        config.bytes = 1;
        config.isRead = 1;
        driver_->PciConfigDump(&config);
        firmware_ = firmware;
        memorySize_ = memorySizeFor(firmware_, memoryCode_->Read());
        bankSize_ = memorySize_ / 2;
        ready_ = true;
        ClearMemory();
        if (!fram_->IsProgrammed(fram::MarkerDelays) || !fram_->IsProgrammed(fram::MarkerTacDacs))
            showError("Darvo Card's NV memory has not been programmed.\n\n"
                      "TAC Calibration settings must be entered\nand Delay values checked",
                      "Darvo Warning", vexa::MsgIcon::Warning);
        break;
    }
}

void TTCSPCCard::close()
{
    if (ports_[17]) {
        try {
            SetTimeTagMode(false);
        } catch (...) {
            // Closing goes on: the buffer and the registration must be freed.
        }
    }
    if (dma_.handle != 0 && driver_) {
        driver_->DMAUnlock(&dma_);
        dma_ = WD_DMA();
    }
    for (auto& list : framLists_)
        list.reset();
    fram_.reset();
    tacOffsetA_.reset(); tacOffsetB_.reset(); tacDac_.reset();
    bit0_.reset(); bit1_.reset(); startPrescale_.reset(); stopPrescale_.reset(); delayIndex_.reset();
    startDivider_.reset(); stopDivider_.reset(); tacCode_.reset(); channelDivider_.reset();
    stopMode_.reset(); runBit_.reset(); testData_.reset(); timeAveragingOff_.reset();
    adcAOff_.reset(); adcBOff_.reset(); reverse_.reset(); acqMode_.reset(); memoryCode_.reset();
    for (int b = 0; b < 2; ++b) {
        bankFull_[b].reset();
        bankCount_[b].reset();
    }
    dither_.reset(); qStopDelay_.reset(); resetLength_.reset(); reg31_.reset();
    for (auto& p : ports_)
        p.reset();
    if (cardRegister_.cardHandle != 0 && driver_) {
        driver_->CardUnregister(&cardRegister_);
        cardRegister_.cardHandle = 0;
    }
    ready_ = false;
    driver_.reset();
}

void TTCSPCCard::buildRegisterMap()
{
    for (const InitialRegister& r : InitialRegisters)
        ports_[r.reg] = std::make_unique<TIOPort>(registers_, r.reg, r.value);
    auto section = [this](int reg, uint32_t mask, uint32_t shift) {
        return std::make_unique<TIOPortSection>(port(reg), mask, shift);
    };
    tacOffsetA_ = section(2, 0x0FFF0000, 16);
    tacOffsetB_ = section(2, 0x00000FFF, 0);
    tacDac_ = section(3, 0x0FFF0000, 16);
    bit0_ = section(4, 0x1, 0);
    bit1_ = section(4, 0x2, 1);
    startPrescale_ = section(4, 0x4, 2);
    stopPrescale_ = section(4, 0x8, 3);
    delayIndex_ = section(4, 0xFF0, 4);
    startDivider_ = section(5, 0x3, 0);
    stopDivider_ = section(5, 0xC, 2);
    tacCode_ = section(5, 0xFF0, 4);
    channelDivider_ = section(5, 0xF000, 12);
    stopMode_ = section(17, 0xF, 0);
    runBit_ = section(17, 0x20, 5);
    testData_ = section(17, 0x40, 6);
    timeAveragingOff_ = section(17, 0x80, 7);
    adcAOff_ = section(17, 0x100, 8);
    adcBOff_ = section(17, 0x200, 9);
    reverse_ = section(17, 0x800, 11);
    acqMode_ = section(17, 0x3000, 12);
    memoryCode_ = section(17, 0xE0000, 17);
    bankFull_[0] = section(23, 0x80000000, 31);
    bankCount_[0] = section(23, 0x7FFFFFFF, 0);
    bankFull_[1] = section(30, 0x80000000, 31);
    bankCount_[1] = section(30, 0x7FFFFFFF, 0);
    dither_ = section(28, 0xFF, 0);
    qStopDelay_ = section(28, 0xF0000, 16);
    resetLength_ = section(28, 0xF00000, 20);
    reg31_ = section(31, 0x7, 0);
}

void TTCSPCCard::requireReady() const
{
    if (!ports_[17])
        throw ECardError("Darvo Card not ready");
}

void TTCSPCCard::SetTimeTagMode(bool on)
{
    requireReady();
    acqMode_->SetValue(on ? 2 : 0);
    const auto& table = on ? TimeTagModeTable : HistogramModeTable;
    auto modeTable = std::make_unique<TIOPort>(registers_, 22, table[0]);
    for (size_t i = 1; i < table.size(); ++i)
        modeTable->SetValue(table[i]);
    timeTagMode_ = on;
}

void TTCSPCCard::ApplyTimeRange(const TTimeRangeRecord& range, uint16_t offsetAdjust1,
                                uint16_t offsetAdjust2)
{
    requireReady();
    if (range.tacIndex < 0 || range.tacIndex >= static_cast<int32_t>(TacCodes.size()))
        throw ECardError("TAC setting out of range");
    tacCode_->SetValue(TacCodes[range.tacIndex]);
    const int32_t offset = range.tacOffsetFixed - range.tacOffsetVar;
    tacOffsetA_->SetValue(static_cast<uint32_t>(offset + offsetAdjust1));
    tacOffsetB_->SetValue(static_cast<uint32_t>(offset + offsetAdjust2));
    tacDac_->SetValue(static_cast<uint32_t>(range.tacDAC));
    bit0_->SetValue(0);
    bit1_->SetValue(0);
    delayIndex_->SetValue(static_cast<uint32_t>(range.delayIndex));
}

void TTCSPCCard::SetChannelDivider(int32_t index)
{
    requireReady();
    channelDivider_->SetValue(static_cast<uint32_t>(index));
}

void TTCSPCCard::SetStopCondition(const TStopRecord& stop)
{
    requireReady();
    uint32_t mode;
    switch (stop.conditionIndex) {
    case StopPeakCounts:
        port(14)->SetValue((static_cast<uint32_t>(stop.stopPage) << 12)
                           + (static_cast<uint32_t>(stop.stopChan) & 0xFFFu));
        port(13)->SetValue(toRegister(stop.stopValue));
        mode = (uint32_t(stop.stopAtChan) + 2u * uint32_t(stop.stopOnPage) + 3u) & 0xFu;
        break;
    case StopTime:
        // Milliseconds; a time that would not fit the register is limited.
        port(14)->SetValue(toRegister(double(stop.stopValue) * 1000.0));
        mode = 7;
        break;
    case StopExternal:
        mode = 2;
        break;
    default:
        mode = 1;
        break;
    }
    port(17)->ClearBits(0xF);
    port(17)->SetBits(mode);
}

void TTCSPCCard::SetCFD(const TCFDRecord& start, const TCFDRecord& stop)
{
    requireReady();
    startDivider_->SetValue(static_cast<uint32_t>(start.dividerIndex));
    stopDivider_->SetValue(static_cast<uint32_t>(stop.dividerIndex));
    port(0)->SetValue(dac(stop.zeroCross / 0.05) + (dac(start.zeroCross / 0.05) << 16));
    port(1)->SetValue(dac(double(stop.threshold) + stop.thresholdOffset)
                      + (dac(double(start.threshold) + start.thresholdOffset) << 16));
}

void TTCSPCCard::SetRateUnits(int32_t startUnit, int32_t stopUnit)
{
    requireReady();
    startPrescale_->SetValue(startUnit <= 0 ? 1 : 0);
    stopPrescale_->SetValue(stopUnit <= 0 ? 1 : 0);
}

void TTCSPCCard::SetADCs(bool useA, bool useB)
{
    requireReady();
    useAdcA_ = useA;
    useAdcB_ = useB;
    adcAOff_->SetValue(useA ? 0 : 1);
    adcBOff_->SetValue(useB ? 0 : 1);
}

bool TTCSPCCard::showsPage(uint32_t address) const
{
    const int32_t pages = std::clamp<int32_t>(pages_.count, 0, 256);
    return std::find(pages_.addresses, pages_.addresses + pages, address) != pages_.addresses + pages;
}

void TTCSPCCard::SetReverse(uint8_t on)
{
    requireReady();
    reverse_->SetValue(on);
}

void TTCSPCCard::SetTestData(uint8_t on)
{
    requireReady();
    testData_->SetValue(on);
}

void TTCSPCCard::SetTimeAveraging(bool on)
{
    requireReady();
    timeAveragingOff_->SetValue(on ? 0 : 1);
}

void TTCSPCCard::SetDither(bool on)
{
    requireReady();
    dither_->SetValue(on ? 255 : 0);
}

void TTCSPCCard::SetTACTiming(int32_t qStopDelay, int32_t resetLength)
{
    requireReady();
    qStopDelay_->SetValue(static_cast<uint32_t>(qStopDelay));
    resetLength_->SetValue(static_cast<uint32_t>(resetLength));
}

uint32_t TTCSPCCard::ReadStartRate()
{
    requireReady();
    return port(15)->Read();
}

uint32_t TTCSPCCard::ReadStopRate()
{
    requireReady();
    return port(16)->Read();
}

uint32_t TTCSPCCard::ReadADCClock()
{
    requireReady();
    return port(28)->Read() & 0xFFFFu;
}

void TTCSPCCard::ClearMemory()
{
    requireReady();
    Stop();
    port(24)->SetValue(0);
    if (timeTagMode_) {
        // Time-tag mode has no histogram pages: both banks are cleared, which
        // also restarts the card's run clock (else a run with a time stop
        // after an earlier one ends at once, recording nothing).
        port(11)->SetValue(0);
        port(12)->SetValue(2 * bankSize_);
    } else {
        const int32_t pages = std::clamp<int32_t>(pages_.count, 0, 256);
        for (int32_t i = 0; i < pages; ++i) {
            port(11)->SetValue(pages_.addresses[i]);
            port(12)->SetValue(HistogramPageWords);
        }
    }
    const uint32_t start = vexa::timeGetTime();
    while (vexa::timeGetTime() - start < 1) {
    }
}

void TTCSPCCard::Start()
{
    requireReady();
    transferFailed_ = false;
    // In histogram mode ADC A counts into the memory page at 0 and ADC B
    // into the one at 4096. An ADC whose page the measurement neither shows
    // nor stores is left off for the run: its counts would fire the peak
    // stop on a histogram nobody sees and stay in memory the clear does not
    // reach, stopping the next run at once.
    uint32_t adcsOff = 0;
    if (!timeTagMode_) {
        if (!(useAdcA_ && showsPage(0)))
            adcsOff |= 0x100;
        if (!(useAdcB_ && showsPage(HistogramPageWords)))
            adcsOff |= 0x200;
    } else {
        adcsOff = (useAdcA_ ? 0 : 0x100) | (useAdcB_ ? 0 : 0x200);
    }
    port(17)->ClearShadowBits(0x300);
    port(17)->SetBits(adcsOff | 0x20);
    const uint32_t start = vexa::timeGetTime();
    while (vexa::timeGetTime() == start) {
    }
}

void TTCSPCCard::Stop()
{
    requireReady();
    port(17)->ClearBits(0x20);
}

bool TTCSPCCard::IsRunning()
{
    requireReady();
    const bool running = (port(17)->Read() & 0x20u) != 0;
    if (!running)
        Stop();
    return running;
}

void TTCSPCCard::waitDma(uint32_t mask, uint32_t startMs, const char* caption)
{
    const bool abortedBefore = vexa::instrumentAbortRequested();
    const unsigned endedBefore = vexa::instrumentWaitsEnded();
    vexa::InstrumentWait wait("the card's data transfer", startMs);
    while ((port(10)->Read() & mask) != 0) {
        const uint32_t elapsed = vexa::timeGetTime() - startMs;
        if (elapsed >= DmaTimeoutMs) {
            transferFailed_ = true;
            // Within a run the host's operation, once: the run reports no
            // second box about the same transfer, and says here what the
            // failed transfer leaves it.
            if (vexa::instrumentFaultToShow(vexa::FaultSource::Card))
                showError(vexa::withFaultOutcome("DMA Transfer Time out.").c_str(), caption,
                          vexa::MsgIcon::Warning);
            Stop();
            throw ECardError("DMA Transfer Time out.");
        }
        // A transfer ends within microseconds; one that does not is waited
        // for with the window answering, and the operator may end it: with
        // an abort, or with the run's Stop, which has nothing to wait for
        // once the card is stopped.
        if (elapsed >= DmaPatientMs) {
            if ((wait.turn() && !abortedBefore) || vexa::instrumentWaitsEnded() != endedBefore) {
                transferFailed_ = true;
                Stop();
                throw ECardError("DMA Transfer aborted.");
            }
            if (!vexa::installedClock())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void TTCSPCCard::refuseAfterTimeOut() const
{
    if (transferFailed_)
        throw ECardError("DMA Transfer failed earlier in this run.");
}

void TTCSPCCard::ReadHistogram(int32_t channels, uint32_t* const buffers[256])
{
    requireReady();
    if (dma_.handle == 0) {
        showError("Cannot Lock DMA (DMALock,ReadData)", CardErrorCaption);
        return;
    }
    if (channels < 2 || channels > 4096)
        throw ECardError("Invalid channel count");
    refuseAfterTimeOut();
    const uint32_t target = static_cast<uint32_t>(dma_.pages[0].physicalAddress);
    const auto* source = static_cast<const uint32_t*>(dma_.userAddress);
    const int32_t pages = std::clamp<int32_t>(pages_.count, 0, 256);
    for (int32_t i = 0; i < pages; ++i) {
        uint32_t* buffer = buffers[i];
        if (!buffer)
            continue;
        const uint32_t start = vexa::timeGetTime();
        port(9)->SetValue(target);
        port(8)->SetValue(pages_.addresses[i]);
        port(10)->SetValue(static_cast<uint32_t>(channels));
        waitDma(0x3FFFF, start, CardErrorCaption);
        std::memcpy(buffer, source, size_t(channels) * 4);
        buffer[0] = buffer[1];
    }
}

void TTCSPCCard::ReadTimeTagBank(int32_t bank, uint32_t* wordCount, uint32_t* buffer)
{
    requireReady();
    if (dma_.handle == 0) {
        showError("Cannot Lock DMA (DMALock)", TimeTagErrorCaption);
        return;
    }
    if (!buffer)
        return;
    if (bank != 0 && bank != 1)
        throw ECardError("Invalid time-tag bank");
    refuseAfterTimeOut();
    *wordCount = 0;

    // The wait also ends when the run has ended: the card then marks a
    // partly filled bank as full, and the last read gets it.
    if (IsRunning()) {
        while (bankFull_[bank]->Read() != 1) {
            vexa::RunScope::pumping();
            QCoreApplication::processEvents();
            if (!IsRunning())
                break;
        }
    }
    if (bankFull_[bank]->Read() != 1)
        return;

    const uint32_t count = bankCount_[bank]->Read() + 1;
    // The host's buffer holds one bank, and the DMA buffer 0x20001 words.
    const uint32_t limit = std::min(bankSize_, DmaBufferWords);
    if (count > limit) {
        char text[128];
        std::snprintf(text, sizeof text, "DMA Words (%d) exceeds buffer size (%d)",
                      static_cast<int>(count), static_cast<int>(limit));
        showError(text, TimeTagErrorCaption);
        Stop();
        throw ECardError("DMA Words exceeds buffer size");
    }
    const uint32_t start = vexa::timeGetTime();
    port(9)->SetValue(static_cast<uint32_t>(dma_.pages[0].physicalAddress));
    port(8)->SetValue(static_cast<uint32_t>(bank) * bankSize_);
    port(10)->SetValue(count);
    // The whole remaining count: a mask of bank size - 1 would read a
    // transfer of exactly one bank as finished before it started.
    waitDma(0xFFFFFFFFu, start, TimeTagErrorCaption);
    std::memcpy(buffer, dma_.userAddress, size_t(count) * 4);
    *wordCount = count;
    bankFull_[bank]->SetValue(0);
}

float TTCSPCCard::DriverVersion()
{
    if (!driver_ || !driver_->IsOpen())
        return 0.0f;
    WD_VERSION version;
    driver_->Version(&version);
    return version.version / 100.0f;
}
