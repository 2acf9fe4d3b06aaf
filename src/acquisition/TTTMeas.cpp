#include "acquisition/TTTMeas.h"

#include "core/CoreExceptions.h"
#include "cardlib/LifetimeRecords.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TLifetimeDLL.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TimeTagDecoder.h"
#include "core/FilePath.h"
#include "platform/FileWrite.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

const char* const ReadError = "Error Reading TT data";
const char* const NothingRecorded = "No events were recorded.";
const char* const DiscardQuestion = "Do you want to discard Time Tagged Measurement:\n'%1 events' without saving?";

// Words between two message pumps while decoding: the window stays
// responsive without a pump per word.
constexpr size_t PumpEveryWords = 65536;

std::string format(const char* fmt, long long a, long long b = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// "%8d \t %15.9f \t %4d \t %15.9f  %d"
std::string progressLine(long long index, uint64_t absoluteTicks, int channel, uint64_t wordTicks,
                         uint32_t kind)
{
    std::string line = format("%8lld \t ", index);
    vexa::TimeTagDecoder::AppendSeconds(line, absoluteTicks, 15);
    line += format(" \t %4lld \t ", channel);
    vexa::TimeTagDecoder::AppendSeconds(line, wordTicks, 15);
    line += format("  %lld", kind);
    return line;
}

// A failure to write one of the files, naming it: the run saves several.
[[noreturn]] void refuseWrite(const QSaveFile& file, const std::string& reason)
{
    throw EInOutError(reason + "\nFile: " + file.fileName().toLatin1().toStdString());
}

void writeAll(QSaveFile& file, const char* data, size_t size)
{
    // Through the descriptor: Qt's buffered write loses a failure (a full
    // disk) until the commit, which then keeps a cut file.
    if (const int err = vexa::writeFully(file, data, static_cast<int64_t>(size)))
        refuseWrite(file, std::strerror(err));
}

void commit(QSaveFile& file)
{
    if (!file.commit())
        refuseWrite(file, file.errorString().toStdString());
}

void openForWriting(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        refuseWrite(file, file.errorString().toStdString());
}

// Yes discards the run's events; No and Cancel (and Enter) go back to the
// Save As.
bool confirmDiscard(uint64_t events)
{
    const QString text = QString::fromLatin1(DiscardQuestion).arg(events);
    return vexa::messageBox(text, "Time Tagged Measurement", vexa::MsgIcon::Question,
                            vexa::MsgButtons::YesNoCancel, vexa::MrNo)
        == vexa::MrYes;
}

// The copy of a run's events while it counts, in the autosave folder: a
// header ("Name=<name>\nChannels=<N>\n\n") and the words read so far, each
// bank's appended as it is read, so that a crash loses no more than the
// bank being filled. It goes when the run returns (its events saved or
// discarded, or its failure told); a copy left behind is the next start's.
class EventsCopy {
public:
    static constexpr const char* Pattern = "TimeTagged??????.tt";

    EventsCopy(const std::string& name, uint32_t channels)
    {
        const std::string folder = vexa::AutosaveFolder();
        if (folder.empty())
            return;
        QTemporaryFile file(vexa::pathToQString(folder) + QStringLiteral("/TimeTaggedXXXXXX.tt"));
        file.setAutoRemove(false);
        if (!file.open())
            return;
        path_ = file.fileName();
        const std::string head = "Name=" + name + "\nChannels=" + std::to_string(channels) + "\n\n";
        if (file.write(head.data(), static_cast<qint64>(head.size())) != static_cast<qint64>(head.size()))
            drop();
    }
    ~EventsCopy() { drop(); }
    EventsCopy(const EventsCopy&) = delete;
    EventsCopy& operator=(const EventsCopy&) = delete;

    void Append(const uint32_t* words, size_t count)
    {
        if (path_.isEmpty() || count == 0)
            return;
        QFile file(path_);
        const auto bytes = static_cast<qint64>(count * sizeof(uint32_t));
        // A copy that cannot grow is no copy: the events are in memory.
        if (!file.open(QIODevice::Append) || file.write(reinterpret_cast<const char*>(words), bytes) != bytes)
            drop();
    }

private:
    void drop()
    {
        if (!path_.isEmpty())
            QFile::remove(path_);
        path_.clear();
    }

    QString path_;
};

// The photon words of each channel up to the first damaged word, as the
// run's histogram file counts them.
std::vector<uint64_t> countPhotons(const std::vector<uint32_t>& words, uint32_t channels)
{
    vexa::TimeTagDecoder decoder(channels);
    std::vector<uint64_t> histogram(decoder.ChannelCount(), 0);
    for (const uint32_t word : words) {
        const vexa::TimeTagDecoder::Event e = decoder.Next(word);
        if (e.damaged)
            break;
        if (e.channel >= 0)
            ++histogram[static_cast<size_t>(e.channel)];
    }
    return histogram;
}

} // namespace

TTTMeas::TTTMeas(const std::string& name, int32_t typeCode, const std::string& typeName,
                 int32_t plotKind)
    : TSingleMeas(name, typeCode, typeName, plotKind)
{
}

std::unique_ptr<TMeasurement> TTTMeas::NewInstance() const
{
    return std::make_unique<TTTMeas>("", 0, "", FPlotKind);
}

bool TTTMeas::readBank(TLifetimeDLL& card, int bank, size_t room, uint32_t& count)
{
    const size_t total = words_.size();
    words_.resize(total + room);
    count = 0;
    const uint8_t result = card.GetTTData(bank, &count, words_.data() + total);
    // More words than the room given cannot be trusted: count it as a
    // failed read.
    const bool ok = result == 0 && count <= room;
    words_.resize(ok ? total + count : total);
    return ok;
}

void TTTMeas::Run(TLifetimeDLL& card, vexa::TimeTagWindow& window)
{
    struct Filling {
        vexa::TimeTagWindow& window;
        explicit Filling(vexa::TimeTagWindow& w) : window(w) { window.SetFilledByRun(true); }
        ~Filling() { window.SetFilledByRun(false); }
    } filling(window);
    window.ClearLog();
    words_.clear();
    histogram_.clear();
    FPointCount = 0;

    int32_t bankWords = 0;
    if (!card.GetBufferSize || !card.GetTTData || card.GetBufferSize(&bankWords) != 0
        || bankWords <= 0)
        throw vexa::Exception("The data acquisition card cannot record time-tagged data");
    // The library writes at most one bank, and never more than its transfer
    // buffer; room for the larger of the two.
    const size_t room = std::max<size_t>(static_cast<size_t>(bankWords), LIFETIME_TT_BUFFER_WORDS);

    window.AddLogLine(format("Starting Measurement. (Buffersize: %lld)", bankWords));
    TLifetimeSetupParams params{};
    card.GetSetupParams(&params);
    card.StartAcquisition();
    EventsCopy copy(GetDescription(), params.ChannelsPerPage);

    int bank = 0;
    uint32_t count = 0;
    bool failed = false;
    while (card.CheckAcquiring()) {
        window.AddLogLine("");
        window.AddLogLine("Waiting for Buffer " + std::to_string(bank) + " to fill");
        if (!readBank(card, bank, room, count)) {
            failed = true;
            break;
        }
        window.AddLogLine(format("Buffer read, Actual No. points: %lld, Total %lld", count,
                                 static_cast<long long>(words_.size())));
        copy.Append(words_.data() + (words_.size() - count), count);
        vexa::statusDisplay().processMessages();
        bank = 1 - bank;
    }
    if (!failed) {
        // The bank being filled when the card stopped holds the last words.
        window.AddLogLine("");
        window.AddLogLine("Checking Buffer " + std::to_string(bank));
        if (!readBank(card, bank, room, count))
            failed = true;
        else
            copy.Append(words_.data() + (words_.size() - count), count);
        if (!failed && count != 0)
            window.AddLogLine(format("Buffer read, Actual No. points: %lld, Total %lld", count,
                                     static_cast<long long>(words_.size())));
    }
    FPointCount = static_cast<int32_t>(std::min<size_t>(words_.size(), INT32_MAX));
    if (failed) {
        card.StopAcquisition();
        window.AddLogLine("");
        window.AddLogLine(ReadError);
        // Told now, after what the card library said of the transfer and
        // before anything is offered for saving.
        vexa::messageBox(ReadError, "Time Tagged Measurement", vexa::MsgIcon::Error);
        // Only whole banks read before the failure can be saved; a run that
        // read none has nothing to offer.
        if (words_.empty())
            return;
    } else {
        window.AddLogLine("Acquisition Complete.");
        if (words_.empty()) {
            // An empty run is no result: the operator must not take it for
            // a dark sample without being told.
            window.AddLogLine(NothingRecorded);
            vexa::messageBox(NothingRecorded, "Time Tagged Measurement", vexa::MsgIcon::Warning);
        }
    }

    DecodeTimeTags(card, 0, window);

    // The events exist nowhere but here: a cancelled Save As asks before
    // they go, as a plot window asks before it closes unsaved.
    for (;;) {
        const std::optional<QString> file = window.ChooseEventListFile();
        if (!file) {
            if (confirmDiscard(std::accumulate(histogram_.begin(), histogram_.end(), uint64_t{0})))
                return;
            continue;
        }
        try {
            SaveFiles(*file);
            return;
        } catch (const EInOutError& e) {
            vexa::messageBox(QString::fromLatin1(e.message().c_str()), "Cannot Save File",
                             vexa::MsgIcon::Error);
        }
    }
}

void TTTMeas::DecodeTimeTags(TLifetimeDLL& card, size_t firstIndex, vexa::TimeTagWindow& window)
{
    TLifetimeSetupParams params{};
    card.GetSetupParams(&params);
    vexa::TimeTagDecoder decoder(params.ChannelsPerPage);
    channels_ = decoder.ChannelCount();
    histogram_.assign(channels_, 0);
    uint64_t errors[4] = {0, 0, 0, 0};

    window.AddLogLine("");
    window.AddLogLine("Processing Data...");
    window.AddLogLine("");
    window.AddLogLine("Word No. \t    Abs. Time    \tADC Ch.\t Delta Time   Err Code");

    const size_t count = words_.size();
    const size_t logEvery = count >= 20 ? count / 20 : 0;
    vexa::TimeTagDecoder::Event last;
    for (size_t i = firstIndex; i < count; ++i) {
        const vexa::TimeTagDecoder::Event e = decoder.Next(words_[i]);
        if (e.damaged)
            break; // the words before it stay counted
        last = e;
        if (last.channel >= 0) {
            if (logEvery != 0 && i % logEvery == 0)
                window.AddLogLine(progressLine(static_cast<long long>(i), decoder.AbsoluteTicks(),
                                               last.channel, last.wordTicks, last.kind));
            ++histogram_[static_cast<size_t>(last.channel)];
        }
        ++errors[last.kind];
        if ((i + 1) % PumpEveryWords == 0)
            vexa::statusDisplay().processMessages();
    }

    window.AddLogLine(progressLine(static_cast<long long>(count) - 1, decoder.AbsoluteTicks(),
                                   last.channel, last.wordTicks, last.kind));
    window.AddLogLine("");
    const char* const errorTexts[4] = {nullptr, "Found %lld Router Errors",
                                       "Found %lld MacroTime Overflows",
                                       "Found %lld Buffer Overflow Errors"};
    for (int kind = 1; kind < 4; ++kind) {
        if (errors[kind] != 0)
            window.AddLogLine(format(errorTexts[kind], static_cast<long long>(errors[kind])));
    }
    if (decoder.Damaged())
        window.AddLogLine(decoder.DamageReport());
    window.AddLogLine("");
}

QString TTTMeas::HistogramFileName(const QString& eventListFile)
{
    const qsizetype slash = eventListFile.lastIndexOf('/');
    const qsizetype dot = eventListFile.lastIndexOf('.');
    const QString base = dot > slash ? eventListFile.left(dot) : eventListFile;
    return base + "H.txt";
}

void TTTMeas::SaveFiles(const QString& eventListFile) const
{
    saveFiles(eventListFile, words_, channels_, histogram_);
}

void TTTMeas::saveFiles(const QString& eventListFile, const std::vector<uint32_t>& words, uint32_t channels,
                        const std::vector<uint64_t>& histogram)
{
    QSaveFile events(eventListFile);
    openForWriting(events);
    vexa::WriteTimeTagEventList(
        words.data(), words.size(), channels,
        [&events](const char* data, size_t size) { writeAll(events, data, size); },
        [] { vexa::statusDisplay().processMessages(); });

    QSaveFile counts(HistogramFileName(eventListFile));
    openForWriting(counts);
    std::string text;
    for (uint64_t n : histogram)
        text += std::to_string(n) + "\r\n";
    writeAll(counts, text.data(), text.size());
    commit(events);
    commit(counts);
}

std::vector<std::string> TTTMeas::KeepLeftRuns(const std::string& folder)
{
    std::vector<std::string> kept;
    const std::string autosave = vexa::AutosaveFolder();
    if (autosave.empty())
        return kept;
    const QDir from(vexa::pathToQString(autosave));
    const QDir into(vexa::pathToQString(folder));
    for (const QFileInfo& info :
         from.entryInfoList({QString::fromLatin1(EventsCopy::Pattern)}, QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        file.close();
        const qsizetype head = bytes.indexOf("\n\n");
        QString name;
        uint32_t channels = 0;
        for (const QByteArray& line : bytes.left(std::max<qsizetype>(head, 0)).split('\n')) {
            if (line.startsWith("Name="))
                name = QString::fromLatin1(line.mid(5));
            else if (line.startsWith("Channels="))
                channels = line.mid(9).toUInt();
        }
        // The name goes into a file name: the run's own form ("TTMeas1")
        // or none.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
        if (!plain.match(name).hasMatch())
            name = QStringLiteral("TTMeas");
        const size_t count = head < 0 ? 0 : size_t(bytes.size() - head - 2) / sizeof(uint32_t);
        std::vector<uint32_t> words(count);
        if (count > 0)
            std::memcpy(words.data(), bytes.constData() + head + 2, count * sizeof(uint32_t));
        std::vector<uint64_t> histogram;
        try {
            histogram = countPhotons(words, channels);
        } catch (const vexa::Exception&) {
            continue; // not a copy this program wrote: left as it is
        }
        // A run killed before its first bank was read left no event.
        if (words.empty()) {
            QFile::remove(info.filePath());
            continue;
        }
        const QString stem =
            name + QStringLiteral(" recovered ") + info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
        QString to = into.filePath(stem + QStringLiteral(".txt"));
        for (int n = 2; QFileInfo::exists(to) || QFileInfo::exists(HistogramFileName(to)); ++n)
            to = into.filePath(stem + QStringLiteral(" (%1).txt").arg(n));
        try {
            saveFiles(to, words, channels, histogram);
        } catch (const EInOutError&) {
            continue; // the copy stays for the next start
        }
        QFile::remove(info.filePath());
        kept.push_back(vexa::pathFromQString(to));
    }
    return kept;
}
