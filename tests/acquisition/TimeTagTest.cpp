// The time-tagged measurement: event-word decoding, a run of a few seconds
// on a fake time-tagging card (banks of different fill, the last partial
// bank after the stop), the event-list and histogram files, failed reads
// and saving.

#include "FakeTimeTagCard.h"
#include "ScriptedUi.h"
#include "acquisition/TFormTT.h"
#include "acquisition/TTTMeas.h"
#include "TestSupport.h"
#include "acquisition/TimeTagDecoder.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace vexa::test {
namespace {

// Checks the decoding of 32-bit time-tag words in two layers. The decoder tests build words by
// hand and compare the text and clock ticks that come out; the run tests put such words on a fake
// card, let the measurement collect them bank by bank, and then look at the log, the message boxes
// and the two files. Expected event lists come from a separate walk over the same words, so
// decoder and test do not share arithmetic. Dialogs are answered from a script, so answers are
// queued before the run that uses them, in the order it asks.
constexpr double TickSeconds = 25e-9;

// Word builders for a channel field of c bits.
uint32_t photon(uint32_t deltaTicks, uint32_t channel, int c = 12, uint32_t kind = 0)
{
    // The kind sits in the top two bits, the channel in the low c bits and the delta between them:
    // photon(1, 3) is 0x1003. Nothing is masked, so the delta must fit 30 - c bits (18 for 4096
    // channels, 24 for 64), or it spills into the kind.
    return (kind << 30) | (deltaTicks << c) | channel;
}
// The 30-bit field counts whole periods, not ticks. A period is the range of the delta field, so
// the same word means 2^18 ticks with 4096 channels and 2^24 with 64.
uint32_t overflow(uint32_t periods) { return (2u << 30) | periods; }
// Here the field is in plain ticks whatever the channel count: 40 stands for 40 x 25 ns = 1 us.
uint32_t lostTime(uint32_t ticks) { return (3u << 30) | ticks; }

// The last column is the time since the previous photon, not since the previous word. Times pass
// through a double, so this helper suits only values that a double still holds to the nanosecond.
std::string eventLine(double absSeconds, int channel, double sinceSeconds)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%16.9f \t %4d \t%15.9f\r\n", absSeconds, channel, sinceSeconds);
    return buf;
}

std::string eventList(uint32_t channels, const std::vector<uint32_t>& words)
{
    std::string out;
    // The writer hands its text to a callback, so the pieces are appended in case there are
    // several.
    WriteTimeTagEventList(words.data(), words.size(), channels,
                          [&out](const char* d, size_t n) { out.append(d, n); });
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A marker instead of an empty array keeps a file that was never written apart from one
    // written with no events.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(TimeTagDecoderTest, WordsToEventLines)
{
    const uint64_t period4096 = uint64_t(1) << 18; // 6.5536 ms
    const uint64_t period64 = uint64_t(1) << 24;   // 0.4194304 s
    struct Case {
        const char* what;
        uint32_t channels;
        std::vector<uint32_t> words;
        std::string expected;
    };
    // The first word is a literal, which pins the bit layout without relying on photon(). In the
    // router-error case both photons move the clock: 2 ticks give 50 ns, 3 more give 125 ns
    // absolute and 75 ns since the one before. In the two-overflow case the second photon lies 2 x
    // 262144 + 4 ticks after the first.
    const Case cases[] = {
        {"photon 25 ns after the start in channel 3", 4096, {0x00001003},
         eventLine(25e-9, 3, 25e-9)},
        {"overflow period with 64 channels", 64, {overflow(1), photon(0, 5, 6)},
         eventLine(0.4194304, 5, 0.4194304)},
        {"two overflows add to the time since the previous photon", 4096,
         {photon(1, 0), overflow(1), overflow(1), photon(4, 4095)},
         eventLine(25e-9, 0, 25e-9) + eventLine((1 + 2 * period4096 + 4) * TickSeconds, 4095,
                                                (2 * period4096 + 4) * TickSeconds)},
        {"router-error photon is listed", 4096, {photon(2, 7, 12, 1), photon(3, 8)},
         eventLine(50e-9, 7, 50e-9) + eventLine(125e-9, 8, 75e-9)},
        {"lost time counts in ticks", 4096, {lostTime(40), photon(0, 1)}, eventLine(1e-6, 1, 1e-6)},
        {"largest delta and channel of 64 channels", 64, {photon(0xFFFFFF, 63, 6)},
         eventLine(0xFFFFFF * TickSeconds, 63, 0xFFFFFF * TickSeconds)},
        {"many overflow periods", 64, {overflow(1000), photon(0, 0, 6)},
         eventLine(1000 * period64 * TickSeconds, 0, 1000 * period64 * TickSeconds)},
        {"no words", 4096, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventList(c.channels, c.words), c.expected);
    }

    TimeTagDecoder d(4096);
    EXPECT_EQ(d.ChannelBits(), 12);
    EXPECT_EQ(d.OverflowTicks(), period4096);
    // A word that is no photon has channel -1 but still reports how far it moves the clock, here 3
    // x 262144 = 786432 ticks.
    const TimeTagDecoder::Event e = d.Next(overflow(3));
    EXPECT_EQ(e.channel, -1);
    EXPECT_EQ(e.wordTicks, 3 * period4096);
    // The channel count must be a power of two with at least one channel bit; 1 would leave a
    // field of no bits, and 100 and 4097 fall between powers.
    for (uint32_t bad : {0u, 1u, 100u, 4097u})
        EXPECT_THROW(TimeTagDecoder{bad}, vexa::Exception) << bad;
}

// With 64 channels one overflow word adds at most (2^30 - 1) x 2^24 ticks:
// after the first photon (1 tick), 40 such words and a photon 2 ticks later
// the clock stands at 720575939708190723 ticks, 18014398492.704768075 s,
// still printable exactly; the 41st such word would pass 2^64 - 1 ns.
std::vector<uint32_t> corruptOverflows()
{
    // Indices matter to the tests: word 0 is a photon, 1 to 40 are overflows, 41 is the last good
    // photon, 42 breaks the range and 43 is an ordinary photon after the damage.
    std::vector<uint32_t> words{photon(1, 3, 6)};
    words.insert(words.end(), 40, overflow(0x3FFFFFFF));
    words.push_back(photon(2, 5, 6));
    words.push_back(overflow(0x3FFFFFFF)); // word 42: past the clock's range
    words.push_back(photon(1, 7, 6));
    return words;
}

TEST(TimeTagDecoderTest, CorruptOverflowsDamageTheDataFromThatWordOn)
{
    const std::vector<uint32_t> words = corruptOverflows();
    std::string out;
    const size_t good = WriteTimeTagEventList(words.data(), words.size(), 64,
                                              [&out](const char* d, size_t n) { out.append(d, n); });
    // The return value is the number of good words, which is also the index of the first damaged
    // one.
    EXPECT_EQ(good, 42u);
    // Written out as text because 720575939708190723 ticks exceed 2^53, so eventLine() would lose
    // the last digits.
    EXPECT_EQ(out, "     0.000000025 \t    3 \t    0.000000025\r\n"
                   "18014398492.704768075 \t    5 \t18014398492.704768050\r\n");

    TimeTagDecoder d(64);
    for (size_t i = 0; i < 42; ++i)
        EXPECT_FALSE(d.Next(words[i]).damaged) << i;
    // Kept for the comparison after the loop: damaged words must leave the clock where the last
    // good word put it.
    const uint64_t before = d.AbsoluteTicks();
    EXPECT_EQ(before, 720575939708190723u);
    EXPECT_EQ(d.DamageReport(), "");
    // Damage lasts. Word 43 would decode well by itself, but its time is unknown once word 42 is
    // lost, so it too gives no channel.
    for (size_t i = 42; i < words.size(); ++i) {
        const TimeTagDecoder::Event e = d.Next(words[i]);
        EXPECT_TRUE(e.damaged) << i;
        EXPECT_EQ(e.channel, -1) << i;
    }
    EXPECT_EQ(d.AbsoluteTicks(), before);
    EXPECT_TRUE(d.Damaged());
    EXPECT_EQ(d.GoodWords(), 42u);
    EXPECT_EQ(d.DamageReport(), "Data damaged from word 42 on: its time passes the range of the clock");
}

class TimeTagRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        card.clock = &clock;
        card.bind(dll);
    }
    // The card is a member and dies with the fixture after this call, so the static pointer is
    // cleared while the card still exists.
    void TearDown() override { FakeTimeTagCard::current() = nullptr; }

    // The stream of a run: photons with an overflow word now and then, one
    // router error and one lost stretch.
    static std::vector<uint32_t> stream(size_t count)
    {
        // One word is pushed per step, so a word's index equals i, and a shorter stream is the
        // beginning of a longer one. In 45 words the overflows fall at 3, 10, 17, 24, 31 and 38,
        // leaving 38 photons, the router error among them. The channel field is 12 bits wide, so
        // this stream is for 4096 channels.
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < count; ++i) {
            if (i % 7 == 3)
                words.push_back(overflow(1 + i % 2));
            else if (i == 11)
                words.push_back(photon(9, 4000, 12, 1));
            else if (i == 15)
                words.push_back(lostTime(400));
            else
                words.push_back(photon(i * 37 % 1000, i * 131 % 4096));
        }
        return words;
    }
    // The event list written by the test's own walk over the words.
    static std::string expectedEventList(const std::vector<uint32_t>& words)
    {
        std::string out;
        // Overflow and lost-time words move only now; previous changes at photons alone, so the
        // delta column spans whatever lies between two of them. Kinds 0 and 1 share the last
        // branch, as a router-error photon is listed like the others.
        uint64_t now = 0, previous = 0;
        for (uint32_t w : words) {
            const uint32_t kind = w >> 30, field = w & 0x3FFFFFFF;
            if (kind == 2) {
                now += uint64_t(field) * 262144;
            } else if (kind == 3) {
                now += field;
            } else {
                now += field >> 12;
                out += eventLine(now * TickSeconds, static_cast<int>(field & 4095),
                                 (now - previous) * TickSeconds);
                previous = now;
            }
        }
        return out;
    }
    QStringList log() const { return window.MemoTT()->toPlainText().split('\n'); }
    // Runs and returns the exception text ("" when none).
    std::string run(const QString& fileName)
    {
        // An empty name queues a cancelled file dialog. The answer goes behind those already
        // queued, so a test that needs an earlier dialog answered differently queues that answer
        // before calling this.
        ui.answerFile(fileName.isEmpty() ? std::nullopt : std::optional<QString>(fileName));
        try {
            meas.Run(dll, window);
        } catch (const vexa::Exception& e) {
            return e.message();
        }
        return {};
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    ScriptedUi ui;
    TLifetimeDLL dll{nullptr, "FakeCard.DLL", false};
    FakeTimeTagCard card;
    TFormTT window;
    TTTMeas meas{"TTMeas1", 0, "Time Tagged Measurement", 0};
    QTemporaryDir dir;
};

TEST_F(TimeTagRunTest, RunOfThreeSecondsWritesEventListAndHistogram)
{
    card.bankWords = 16;
    // The fills add up to 42, so 3 of the 45 words are still in the card when the run ends and
    // must come from the final check of the other bank.
    card.bankFills = {16, 10, 16}; // a bank may hold fewer words than its size
    card.stream = stream(45);
    const QString file = dir.filePath("TTData.txt");
    ASSERT_EQ(run(file), "");

    EXPECT_EQ(card.banksRead, (std::vector<int>{0, 1, 0, 1}));
    // A run that ends by itself makes no StopAcquisition call, unlike one that fails on a read.
    EXPECT_EQ(card.calls, (std::vector<std::string>{"GetBufferSize", "StartAcquisition"}));
    EXPECT_EQ(clock.nowMs(), 3000u);
    EXPECT_EQ(meas.GetPointCount(), 45);
    EXPECT_EQ(meas.Words(), card.stream);

    const std::string events = expectedEventList(card.stream);
    EXPECT_EQ(readFile(file).toStdString(), events);
    // The histogram file against one made here from the event list.
    std::vector<int> counts(4096, 0);
    // Splitting leaves an empty piece after the last line break; it has one field instead of three
    // and is skipped.
    for (const QByteArray& line : QByteArray::fromStdString(events).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3)
            ++counts[static_cast<size_t>(fields[1].trimmed().toInt())];
    }
    std::string histogram;
    for (int n : counts)
        histogram += std::to_string(n) + "\r\n";
    EXPECT_EQ(readFile(dir.filePath("TTDataH.txt")).toStdString(), histogram);

    const QStringList lines = log();
    const QStringList head = {"Starting Measurement. (Buffersize: 16)",
                              "", "Waiting for Buffer 0 to fill", "Buffer read, Actual No. points: 16, Total 16",
                              "", "Waiting for Buffer 1 to fill", "Buffer read, Actual No. points: 10, Total 26",
                              "", "Waiting for Buffer 0 to fill", "Buffer read, Actual No. points: 16, Total 42",
                              "", "Checking Buffer 1", "Buffer read, Actual No. points: 3, Total 45",
                              "Acquisition Complete.",
                              "", "Processing Data...", "",
                              "Word No. \t    Abs. Time    \tADC Ch.\t Delta Time   Err Code"};
    ASSERT_GT(lines.size(), head.size());
    EXPECT_EQ(lines.mid(0, head.size()), head);
    // Progress every 45 / 20 = 2 words, photon words only.
    QStringList progress;
    // A progress line starts with the word number right-aligned in eight characters, which the
    // three leading blanks tell from the summary lines.
    for (const QString& l : lines.mid(head.size()))
        if (l.startsWith("   "))
            progress << l.left(8).trimmed();
    QStringList expectedProgress;
    // A clear top bit selects kinds 0 and 1, so the overflows at 10, 24 and 38 give no line. Word
    // 44 is an even-numbered photon and is added here as well as below, so it is expected twice.
    for (int i = 0; i < 45; i += 2)
        if (card.stream[static_cast<size_t>(i)] >> 31 == 0)
            expectedProgress << QString::number(i);
    expectedProgress << "44"; // the last word, always
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_TRUE(lines.contains("Found 1 Router Errors"));
    // Overflow words are counted, not their periods: these six words carry nine.
    EXPECT_TRUE(lines.contains("Found 6 MacroTime Overflows"));
    EXPECT_TRUE(lines.contains("Found 1 Buffer Overflow Errors"));
}

TEST_F(TimeTagRunTest, RunWithoutWordsWritesEmptyListAndZeroHistogram)
{
    card.runMs = 0;
    card.channels = 64;
    const QString file = dir.filePath("none.dat");
    ui.answerMessage(MrOk);
    ASSERT_EQ(run(file), "");
    // Said before the files are offered.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "No events were recorded.");
    EXPECT_EQ(ui.messages()[0].caption, "Time Tagged Measurement");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(readFile(file), "");
    QByteArray zeros;
    for (int i = 0; i < 64; ++i)
        zeros += "0\r\n";
    EXPECT_EQ(readFile(dir.filePath("noneH.txt")), zeros);
    const QStringList lines = log();
    EXPECT_EQ(lines.mid(1, 4), (QStringList{"", "Checking Buffer 0", "Acquisition Complete.",
                                            "No events were recorded."}));
    // With no last word to show, the closing line has -1 for both word number and channel.
    EXPECT_TRUE(lines.contains("      -1 \t     0.000000000 \t   -1 \t     0.000000000  0"));
    EXPECT_FALSE(lines.filter("Found").size());
}

TEST_F(TimeTagRunTest, DamagedWordsAreReportedAndWhatCameBeforeIsKept)
{
    card.channels = 64;
    card.bankWords = 64;
    card.stream = corruptOverflows();
    const QString file = dir.filePath("damaged.txt");
    ASSERT_EQ(run(file), "");
    EXPECT_EQ(readFile(file), "     0.000000025 \t    3 \t    0.000000025\r\n"
                              "18014398492.704768075 \t    5 \t18014398492.704768050\r\n");
    QByteArray histogram;
    // The photon in channel 7 comes after the damaged word, so it is missing from the histogram as
    // well as from the list.
    for (int channel = 0; channel < 64; ++channel)
        histogram += channel == 3 || channel == 5 ? "1\r\n" : "0\r\n";
    EXPECT_EQ(readFile(dir.filePath("damagedH.txt")), histogram);
    EXPECT_TRUE(log().contains("Data damaged from word 42 on: its time passes the range of the clock"));
}

// A failed bank read is told at once, before anything is offered for
// saving; the whole banks read before it are offered, and a run that read
// none offers no file.
TEST_F(TimeTagRunTest, FailedReadIsToldFirstAndOnlyTheWordsReadBeforeItAreOffered)
{
    struct Case {
        const char* what;
        int failRead;
        uint32_t overrun;
        size_t kept;
    };
    // failRead is the index of the read that fails, and each bank holds 7 words, so failing at
    // read 2 keeps 14 and at read 3 keeps 21. With -1 no read fails, and the last case relies on
    // the excessive word count alone.
    const Case cases[] = {
        {"card error while running", 2, 0, 14},
        {"card error on the last bank", 3, 0, 21},
        {"card error on the first bank", 0, 0, 0},
        {"more words claimed than room given", -1, 200000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so clock, card and script start afresh each time, and the
        // new card needs its clock and binding again. The measurement is reused, so a point count
        // of 0 also shows that the previous case's words are gone.
        clock.set(0);
        card = FakeTimeTagCard{};
        card.clock = &clock;
        card.bind(dll);
        card.bankWords = 8;
        card.bankFills = {7, 7, 7};
        card.stream = stream(24);
        card.failRead = c.failRead;
        card.overrunWords = c.overrun;
        ui.clear();
        // A value no dialog count will reach, so the check for 0 below also fails if the message
        // was never shown.
        size_t dialogsWhenTold = 99;
        ui.whileMessageShown([&](const MessageBoxCall&) { dialogsWhenTold = ui.fileDialogs().size(); });
        ui.answerMessage(MrOk);
        const QString file = dir.filePath(QString("part%1.txt").arg(c.failRead));
        // Queued only when a dialog is due, since an answer left over would fail allAnswersUsed().
        if (c.kept != 0)
            ui.answerFile(file);
        EXPECT_NO_THROW(meas.Run(dll, window)); // told by the run itself, in its order
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Error Reading TT data");
        EXPECT_EQ(dialogsWhenTold, 0u);
        EXPECT_EQ(meas.GetPointCount(), static_cast<int32_t>(c.kept));
        EXPECT_EQ(card.calls.back(), "StopAcquisition");
        EXPECT_TRUE(log().contains("Error Reading TT data"));
        EXPECT_FALSE(log().contains("Acquisition Complete."));
        if (c.kept == 0) {
            EXPECT_TRUE(ui.fileDialogs().empty());
        } else {
            ASSERT_EQ(ui.fileDialogs().size(), 1u);
            const std::vector<uint32_t> kept(card.stream.begin(), card.stream.begin() + static_cast<long>(c.kept));
            EXPECT_EQ(readFile(file).toStdString(), expectedEventList(kept));
        }
        EXPECT_TRUE(ui.allAnswersUsed());
        // The hook holds a reference to this pass's dialogsWhenTold, so it must go before that
        // variable does.
        ui.whileMessageShown({});
    }
}

TEST_F(TimeTagRunTest, SavingChoicesAndFailures)
{
    card.stream = stream(5);
    card.runMs = 0;
    // Cancelled, and the events discarded: the log stays, no file.
    ui.answerMessage(MrYes);
    EXPECT_EQ(run(""), "");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(ui.fileDialogs().back().fileName, "TTData");
    EXPECT_EQ(ui.fileDialogs().back().defaultSuffix, "txt");
    EXPECT_EQ(ui.fileDialogs().back().filter, "Text Files (*.txt);;All Files (*.*)");

    // A folder that does not exist: reported, then asked again.
    card.delivered = 0;
    // This answer precedes the one run() queues, so the first dialog gets the missing folder and
    // the repeated one the usable name.
    ui.answerFile(dir.filePath("missing/TTData.txt"));
    ui.answerMessage(MrOk);
    EXPECT_EQ(run(dir.filePath("TTData.txt")), "");
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().caption, "Cannot Save File");
    EXPECT_EQ(readFile(dir.filePath("TTData.txt")).toStdString(), expectedEventList(card.stream));

    // Only a suffix after the last dot of the file name is replaced, and always by txt; a dot in a
    // folder name does not count.
    const std::pair<QString, QString> names[] = {
        {"/d/TTData.txt", "/d/TTDataH.txt"}, {"/d.x/TTData", "/d.x/TTDataH.txt"},
        {"a.tar.gz", "a.tarH.txt"}, {"plain", "plainH.txt"}};
    for (const auto& [events, histogram] : names)
        EXPECT_EQ(TTTMeas::HistogramFileName(events), histogram);
}

TEST_F(TimeTagRunTest, FailedWriteNamesTheSystemsErrorAndKeepsTheOlderFiles)
{
    card.stream = stream(5);
    card.runMs = 0;
    const QString file = dir.filePath("TTData.txt");
    // Both files exist beforehand, so the test can see that a failed save leaves their old
    // contents alone.
    for (const QString& f : {file, dir.filePath("TTDataH.txt")}) {
        QFile old(f);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ui.answerFile(file);
    ui.answerFile(std::nullopt); // asked again after the failure: cancelled
    ui.answerMessage(MrOk);
    ui.answerMessage(MrYes); // and the events discarded
    {
        // An event line takes 42 bytes and the stream has four photons, so the list needs 168
        // bytes and passes the limit. The inner scope lifts the limit before the results are
        // checked.
        const FileSizeLimit limit(64); // fails as a full disk would
        meas.Run(dll, window);
    }
    ASSERT_EQ(ui.messages().size(), 2u);
    // The reason, and the file of the several a run writes.
    EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1(std::strerror(EFBIG)) + "\nFile: " + file);
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(readFile(dir.filePath("TTDataH.txt")), "old");
}

TEST_F(TimeTagRunTest, CardWithoutTimeTagBanksIsRefusedBeforeStarting)
{
    card.bankWords = 0;
    // Run() is called directly because here the exception itself is expected. The refusal follows
    // the size query, so the card was never started and no stop call is due.
    EXPECT_THROW(meas.Run(dll, window), vexa::Exception);
    EXPECT_EQ(card.calls, std::vector<std::string>{"GetBufferSize"});
    EXPECT_TRUE(ui.fileDialogs().empty());
}

} // namespace
} // namespace vexa::test
