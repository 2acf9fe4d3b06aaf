// The FRAM protocol as the register sees it, typed reads and writes, the
// float checks, the busy time-out, and the image kept across card objects.

#include "CardTestSupport.h"

#include "cardlib/emulator/FramChip.h"
#include "cardlib/TFRAM.h"
#include "cardlib/TFormFRAM.h"

#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <cstring>

using namespace cardtest;

namespace {

// Drives the FRAM through the card object's TFRAM and compares the result at several levels: the
// values written to the register, the typed values returned, the bytes in the image file and the
// cells of the editing form. The fixture picks the FRAM register's traffic out of the emulated
// card's write log. Opening a card already uses the FRAM for its marker check, so the protocol
// test clears the log before each access it inspects. Card objects opened in one test share that
// test's image file, which lets a later one see what an earlier one wrote.
class Fram : public CardTest {
protected:
    // Keeps the order of the log and drops writes to other registers, so a whole exchange can be
    // compared with one list. It dereferences the current emulated card, so one must exist when
    // this is called.
    std::vector<uint32_t> framWrites() const
    {
        std::vector<uint32_t> values;
        for (const auto& w : EmulatedCard::current()->writes())
            if (w.reg == 29)
                values.push_back(w.value);
        return values;
    }
};

TEST_F(Fram, CommandBytesCarryAddressBits8To10)
{
    auto card = openCard();
    emulated().clearWrites();
    card->Fram()->WriteByte(0x5A3, 0x42);
    // Address 0x5A3 has 5 in bits 8 to 10, which becomes 5 << 3 = 0x28 in the command byte; with
    // the write code 2 that gives 0x2A, and 0xA3 follows as the low address byte. The 6 goes out
    // first in a frame of its own, and the 256 between the frames ends one and begins the next.
    EXPECT_EQ(framWrites(),
              (std::vector<uint32_t>{256, 0, 6, 256, 0, 0x2A, 0xA3, 0x42, 256}));
    emulated().clearWrites();
    EXPECT_EQ(card->Fram()->ReadByte(0x5A3), 0x42);
    // A read uses code 3, so the command is 0x28 | 3 = 0x2B. It needs no preceding 6, and a 0 is
    // sent in the place where a write would send its data byte.
    EXPECT_EQ(framWrites(), (std::vector<uint32_t>{256, 0, 0x2B, 0xA3, 0, 256}));
    emulated().clearWrites();
    // A word is one exchange with two data bytes, low byte first, not two byte writes. At 0x7FE it
    // fills the last two bytes of the memory, and the command is 7 << 3 | 2 = 0x3A.
    card->Fram()->WriteWord(0x7FE, 0xBEEF);
    EXPECT_EQ(framWrites(),
              (std::vector<uint32_t>{256, 0, 6, 256, 0, 0x3A, 0xFE, 0xEF, 0xBE, 256}));
    EXPECT_EQ(card->Fram()->ReadWord(0x7FE), 0xBEEF);
}

TEST_F(Fram, FloatsAreCheckedForInfinityAndNotANumber)
{
    auto card = openCard();
    TFRAM& fram = *card->Fram();
    // The refused patterns have all exponent bits set: a NaN, which is also what four blank 0xFF
    // bytes give, and both infinities. Zero and negative numbers must still pass.
    const struct {
        uint32_t bits;
        bool valid;
        float value;
    } cases[] = {{0xFFFFFFFF, false, 0}, {0x7F800000, false, 0}, {0xFF800000, false, 0},
                 {0x40A00000, true, 5.0f}, {0xC2C80000, true, -100.0f}, {0, true, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits);
        fram.WriteLong(1536, c.bits);
        EXPECT_EQ(fram.ReadByte(1536), c.bits & 0xFF); // least significant byte first
        if (c.valid) {
            EXPECT_EQ(fram.ReadFloat(1536), c.value);
        } else {
            try {
                fram.ReadFloat(1536);
                FAIL() << "accepted";
            } catch (const EFRAMError& e) {
                EXPECT_STREQ(e.what(), "Incorrect FRAM value read.\nMay be due to old issue "
                                       "B/C Darvo card.\nThis DLL requires issue D or later.");
            }
        }
    }
}

TEST_F(Fram, ProgrammedMarkersAreExactly0xAA)
{
    auto card = openCard();
    TFRAM& fram = *card->Fram();
    EXPECT_TRUE(fram.IsProgrammed(2047));
    // 0xAB differs from the marker in one bit, so a test for "not zero" or for the top bit would
    // wrongly accept it.
    fram.WriteByte(2047, 0xAB);
    EXPECT_FALSE(fram.IsProgrammed(2047));
    fram.SetProgrammed(2047, true);
    EXPECT_EQ(fram.ReadByte(2047), 0xAA);
    fram.SetProgrammed(2047, false);
    EXPECT_EQ(fram.ReadByte(2047), 0);
}

TEST_F(Fram, ABusyInterfaceIsWaitedForAndAStuckOneTimesOut)
{
    settings().set(Setting::FramBusy, 20);
    {
        auto card = openCard();
        card->Fram()->WriteByte(700, 0x5C);
        EXPECT_EQ(card->Fram()->ReadByte(700), 0x5C);
    }
    settings().set(Setting::FramStuck, 1);
    // The marker check at opening already meets the stuck interface.
    try {
        // When the constructor throws, the destructor of TTCSPCCard does not run, so the card has
        // to be released on the way out of the constructor. The second open below depends on that.
        TTCSPCCard card;
        FAIL() << "opened";
    } catch (const EFRAMError& e) {
        EXPECT_STREQ(e.what(), "FRAM Busy Time out.");
    }
    settings().set(Setting::FramStuck, 0);
    TTCSPCCard again; // the failed open released the card
    EXPECT_TRUE(again.Ready());
}

TEST_F(Fram, ImageSurvivesTheCardObjectInItsFile)
{
    // The temporary card is destroyed at the end of this statement, so the value read next comes
    // through a new card object. 0x41200000 is 10.0f, stored low byte first as 00 00 20 41.
    openCard()->Fram()->WriteLong(10, 0x41200000); // delay 1 := 10 ns
    auto card = openCard();
    EXPECT_EQ(card->Fram()->ReadFloat(10), 10.0f);
    QFile file(QString::fromStdString(settings().framPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 2048);
    EXPECT_EQ(bytes.mid(10, 4), QByteArray::fromHex("00002041"));
}

TEST(FramImages, ProgrammedBlankAndOldLayout)
{
    using vexa::emu::FramChip;
    const auto word = [](const FramChip::Image& im, int a) { return im[a] | (im[a + 1] << 8); };
    // Copies the bytes instead of casting the pointer, because the offsets, such as 10, need not
    // be aligned for a float.
    const auto real = [](const FramChip::Image& im, int a) {
        float f;
        std::memcpy(&f, &im[a], 4);
        return f;
    };
    const auto programmed = FramChip::makeImage(vexa::emu::FramProgrammed);
    const float delays[11] = {5, 10, 10, 30, 30, 30, 30, 30, 30, 100, 100};
    // The eleven delays are consecutive four-byte floats, at bytes 10, 14 and so on up to 50.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(real(programmed, 10 + 4 * i), delays[i]);
    // Fourteen records of six bytes start at 100, the last at 178; only the first word of each is
    // compared here.
    for (int n = 0; n < 14; ++n)
        EXPECT_EQ(word(programmed, 100 + 6 * n), 2048);
    EXPECT_EQ(word(programmed, 2032), 1);
    EXPECT_EQ(programmed[2045], 0xAA);
    EXPECT_EQ(programmed[2046], 0xAA);
    EXPECT_EQ(programmed[2047], 0xAA);

    const auto blank = FramChip::makeImage(vexa::emu::FramBlank);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t b) { return b == 0xFF; }));

    const auto old = FramChip::makeImage(vexa::emu::FramOldLayout);
    EXPECT_EQ(word(old, 2032), 0);
    EXPECT_EQ(word(old, 102), 100);
    // The old layout carries the same marker at 2047 as the programmed image, so that marker
    // cannot tell them apart; the word at 2032 differs, 0 against 1.
    EXPECT_EQ(old[2047], 0xAA);
}

} // namespace

namespace {

TEST_F(Fram, FormShowsEveryByteAndSavesOnlyAWholeValidGrid)
{
    auto card = openCard();
    TFRAM& fram = *card->Fram();
    fram.WriteByte(0x7FF, 0x3C);
    TFormFRAM form(&fram);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FRAM Contents"));
    EXPECT_EQ(form.width(), 658);
    form.FillGrid();
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGridFRAM"));
    ASSERT_NE(grid, nullptr);
    // 128 rows of 16 bytes cover the 2048 bytes; column 0 holds the row address, so a byte's
    // column is its low hex digit plus 1.
    EXPECT_EQ(grid->rowCount(), 128);
    EXPECT_EQ(grid->columnCount(), 17);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("000"));
    EXPECT_EQ(grid->item(127, 0)->text(), QStringLiteral("7f0"));
    EXPECT_EQ(grid->item(127, 16)->text(), QStringLiteral("3c"));
    EXPECT_EQ(grid->item(127, 15)->text(), QStringLiteral("aa")); // marker 2046
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);

    // 700 = row 0x2b, column 0xc + 1.
    grid->item(0x2b, 13)->setText(QStringLiteral("5C"));
    // One bad cell must block the whole save, including the valid edit at 700, and the cursor
    // moves to the bad cell.
    grid->item(0x10, 1)->setText(QStringLiteral("zz"));
    EXPECT_FALSE(form.SaveClick());
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].caption, QStringLiteral("FRAM Contents"));
    EXPECT_EQ(grid->currentRow(), 0x10);
    EXPECT_NE(fram.ReadByte(700), 0x5C); // nothing written

    // A single digit is accepted as 0x07. The edit at 700 is still in the grid after the refused
    // save and is written by this one.
    grid->item(0x10, 1)->setText(QStringLiteral("7"));
    // Goes through the button, so its connection to the save is tested as well.
    form.findChild<QPushButton*>(QStringLiteral("ButtonSave"))->click();
    EXPECT_EQ(fram.ReadByte(700), 0x5C);
    EXPECT_EQ(fram.ReadByte(0x100), 0x07);
    EXPECT_EQ(grid->item(0x2b, 13)->text(), QStringLiteral("5c")); // read back
}

TEST_F(Fram, FormOpensCentredOnTheScreenNotOnItsOwner)
{
    auto card = openCard();
    QWidget owner;
    // A small owner in the corner keeps its centre far from the screen's, so centring on the wrong
    // one would show.
    owner.setGeometry(0, 0, 120, 90);
    owner.show();
    TFormFRAM form(card->Fram(), &owner);
    form.show();
    const QScreen* screen = form.screen();
    ASSERT_NE(screen, nullptr);
    const QPoint offset = form.frameGeometry().center() - screen->availableGeometry().center();
    // Allows for rounding when a width or height is odd.
    EXPECT_LE(offset.manhattanLength(), 2);
    // FillGrid() is not called here, so showing the form must have filled the grid.
    EXPECT_EQ(form.findChild<QTableWidget*>()->item(127, 15)->text(), QStringLiteral("aa"));
}

} // namespace
