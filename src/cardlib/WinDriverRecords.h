#pragma once
// The kernel driver's request records, with the fields the card library
// fills in or relies on. Results come back in the same record. Where the
// driver hands out an address it is held pointer-sized; the mapped register
// range is handed out as the bus through which it is reached.

#include <cstdint>

namespace vexa {
class RegisterBus;
}

// Item type of a memory range in a card's resource record.
inline constexpr uint32_t ITEM_MEMORY = 2;
inline constexpr int WD_CARD_ITEMS = 20;
inline constexpr int WD_DMA_PAGES = 256;
inline constexpr int WD_PCI_CARDS = 30;

struct WD_PCI_SLOT {
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t function = 0;
};

struct WD_ITEM {
    uint32_t item = 0;             // item type (ITEM_MEMORY)
    uint64_t physicalAddress = 0;  // start of the range on the bus
    uint32_t bytes = 0;            // length of the range
    vexa::RegisterBus* userAddress = nullptr; // where the range is mapped
};

struct WD_CARD {
    uint32_t itemCount = 0;        // at most WD_CARD_ITEMS are valid
    WD_ITEM items[WD_CARD_ITEMS];
};

// Register and unregister the card.
struct WD_CARD_REGISTER {
    WD_CARD card;
    uint32_t checkOnly = 0;
    uint32_t cardHandle = 0;       // out: 0 = in use or cannot be registered
};

// Scan the PCI bus for a vendor and device id.
struct WD_PCI_SCAN_CARDS {
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t cardCount = 0;        // out
    WD_PCI_SLOT cardSlots[WD_PCI_CARDS]; // out: one per card found
};

// Read a card's resources.
struct WD_PCI_CARD_INFO {
    WD_PCI_SLOT slot;
    WD_CARD card;                  // out
};

struct WD_DMA_PAGE {
    uint64_t physicalAddress = 0;
    uint32_t bytes = 0;
};

// Lock and unlock a DMA buffer.
struct WD_DMA {
    uint32_t handle = 0;           // out: 0 = not locked
    void* userAddress = nullptr;   // out: the buffer in this process
    uint32_t bytes = 0;
    uint32_t options = 0;          // 1: one contiguous buffer
    uint32_t pageCount = 0;        // out
    WD_DMA_PAGE pages[WD_DMA_PAGES]; // out: page 0 holds the bus address
};

// Driver version.
struct WD_VERSION {
    uint32_t version = 0;          // out: version x 100 (504 = 5.04)
    char text[101] = {};           // out: NUL-terminated
};

// PCI configuration space access.
struct WD_PCI_CONFIG_DUMP {
    WD_PCI_SLOT slot;
    void* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t bytes = 0;
    uint32_t isRead = 1;
    uint32_t result = 0;           // out: 0 = done
};
