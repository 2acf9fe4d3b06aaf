#pragma once
// The time-tagged measurement: the card writes one event word per photon
// (and per timer overflow or lost stretch) into two on-card banks that it
// fills alternately. A run reads the banks as they fill, decodes the words
// (TimeTagDecoder.h), logs its progress in the time-tag window and saves two
// text files: the event list and a histogram with one line per channel
// holding the number of photon words of that channel. The histogram file
// takes the event list's name with its extension replaced by "H.txt".
//
// The card's own set-up decides when the acquisition stops; the manual
// window's Stop ends it early. The bank loop does not poll the abort state.

#include "core/TSingleMeas.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TLifetimeDLL;

namespace vexa {

// What a run needs of its window: the log and the choice of the file name.
class TimeTagWindow {
public:
    virtual ~TimeTagWindow() = default;
    virtual void ClearLog() = 0;
    virtual void AddLogLine(const std::string& line) = 0;
    // The event list's file name, nullopt when the operator cancels.
    virtual std::optional<QString> ChooseEventListFile() = 0;
    // A run writes into the window, from its start until it returns.
    virtual void SetFilledByRun(bool /*filled*/) {}
};

} // namespace vexa

class TTTMeas : public TSingleMeas {
public:
    TTTMeas(const std::string& name, int32_t typeCode, const std::string& typeName,
            int32_t plotKind);

    std::unique_ptr<TMeasurement> NewInstance() const override;

    // One run on a configured card binding (acquisition mode 2): start, read
    // the banks until the card stops, read the last (partly filled) bank,
    // decode, ask for the file name and save both files. Each bank is
    // appended after the words read so far. A run that read no word logs
    // and shows "No events were recorded." (a warning) before it goes on.
    // A cancelled file name asks before the events are discarded ("Do you
    // want to discard Time Tagged Measurement:\n'<n> events' without
    // saving?", n the photons decoded): Yes ends the run without a file, No
    // and Cancel ask for the name again.
    //
    // Errors: a card without time-tag banks raises vexa::Exception before the
    // card starts. A failed bank read stops the card and is told at once
    // ("Error Reading TT data"); the words of the banks read before it are
    // then decoded and offered for saving, and a run that read none offers
    // nothing. A file that cannot be written is reported ("Cannot Save
    // File") and the file name asked again.
    void Run(TLifetimeDLL& card, vexa::TimeTagWindow& window);

    // Decodes the words from firstIndex on with the card's channel count
    // (GetSetupParams): histogram, error counts and the thinned progress log.
    void DecodeTimeTags(TLifetimeDLL& card, size_t firstIndex, vexa::TimeTagWindow& window);

    // Writes the event list and the histogram (QSaveFile: a failed save
    // leaves an older file whole); EInOutError on failure.
    void SaveFiles(const QString& eventListFile) const;

    // At the program's start: the events of each time-tagged run the
    // program ended in (their copy in the autosave folder, written as the
    // banks were read) are written into `folder` as the run's own two files
    // would hold them, "<name> recovered <time>.txt" and its histogram, and
    // the copy goes. Returns the event lists written, oldest first.
    static std::vector<std::string> KeepLeftRuns(const std::string& folder);
    // "TTData.txt" -> "TTDataH.txt"; a name without extension gets "H.txt".
    static QString HistogramFileName(const QString& eventListFile);

    const std::vector<uint32_t>& Words() const { return words_; }
    // Photon words per channel, from the last decoding.
    const std::vector<uint64_t>& Histogram() const { return histogram_; }

private:
    bool readBank(TLifetimeDLL& card, int bank, size_t room, uint32_t& count);
    static void saveFiles(const QString& eventListFile, const std::vector<uint32_t>& words, uint32_t channels,
                          const std::vector<uint64_t>& histogram);

    std::vector<uint32_t> words_;
    std::vector<uint64_t> histogram_;
    uint32_t channels_ = 0;
};
