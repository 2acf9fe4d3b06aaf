/*
 * Keeps the card options and the time ranges in memory and carries changes to them between
 * registry, FRAM, card and an attached view. Construction has a fixed order: options, delay list,
 * ranges, then the FRAM layout update, which may rewrite both options and ranges. Three positions
 * are kept apart: currentTimeRange_ is the range in use, selected_ the list entry, and shownRange_
 * the range displayed last, which can outlast the selection. The choosing methods change this
 * state first and then tell the view, so they also work while view_ is null.
 */
#include "cardlib/CardOptionsModel.h"

#include "cardlib/TFRAM.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/Registry.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// "TimeRange<n>" with n a whole number: n, else -1.
int32_t timeRangeNumber(const std::string& key)
{
    // Lower case, because each key character is lowered before the comparison: "TIMERANGE12" gives
    // 12.
    static const std::string prefix = "timerange";
    // At least one digit and at most nine: 999999999 still fits int32_t, so the sum below cannot
    // overflow. "TimeRange" alone gives -1.
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 9)
        return -1;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(key[i])) != prefix[i])
            return -1;
    int32_t n = 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return -1;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}

} // namespace

CardOptionsModel::CardOptionsModel(TTCSPCCard& card) : card_(card)
{
    TFRAM& fram = *card_.Fram();
    options_.Load(fram);
    options_.ApplyToCard(card_);
    ShowOptions();
    initialiseTimeRanges();
    updateFramLayout();
}

CardOptionsModel::~CardOptionsModel() = default;

void CardOptionsModel::SetView(CardOptionsView* view)
{
    view_ = view;
    if (!view_)
        return;
    view_->ShowInForm(options_);
    view_->ShowState();
    // Null until a range has been shown, as right after a construction that converted no old
    // layout.
    if (shownRange_)
        view_->ShowInForm(*shownRange_);
}

void CardOptionsModel::showState() const
{
    if (view_)
        view_->ShowState();
}

void CardOptionsModel::initialiseTimeRanges()
{
    TFRAM& fram = *card_.Fram();
    vexa::Registry& registry = vexa::Registry::instance();
    const std::string key = cardlib::RootKey + "\\TimeRanges";
    registry.createKey(vexa::Hive::LocalMachine, key);
    const std::vector<std::string> subKeys = registry.subKeys(vexa::Hive::LocalMachine, key);
    // TimeRange0 decides: when present, the stored ranges are read; when absent, the factory
    // ranges are created and saved, after a notice if other subkeys were found.
    if (registry.keyExists(vexa::Hive::LocalMachine, key + "\\TimeRange0")) {
        // Every numbered range present, in number order: a deleted range
        // leaves a gap that must not hide the ranges after it.
        std::vector<int32_t> numbers;
        for (const std::string& name : subKeys)
            if (const int32_t n = timeRangeNumber(name); n >= 0)
                numbers.push_back(n);
        std::sort(numbers.begin(), numbers.end());
        // "TimeRange7" and "TimeRange07" give the same number, which must yield one range. unique
        // removes neighbours only, hence the sort before it.
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (int32_t n : numbers) {
            auto range = std::make_unique<TTimeRangeObject>(n);
            try {
                range->Load();
            } catch (const vexa::ERegistryError&) {
                break;
            }
            range->LoadTACDAC(fram);
            ranges_.push_back(std::move(range));
        }
    } else {
        if (!subKeys.empty())
            vexa::messageBox(QStringLiteral("Darvo Time Range information from a previous version "
                                            "has been found.\nAll Time Range information will be "
                                            "reset to defaults."),
                             QStringLiteral("Darvo Warning"), vexa::MsgIcon::Warning);
        for (int32_t i = 0; i < TTimeRangeObject::FirstAddedIndex; ++i) {
            auto range = std::make_unique<TTimeRangeObject>(i);
            range->ImportDelayIndex();
            // Stays valid after the move below: the unique_ptr changes hands, the object keeps its
            // address.
            TTimeRangeObject& r = *range;
            ranges_.push_back(std::move(range));
            r.Save();
            r.LoadTACDAC(fram);
        }
    }
    fram.SetProgrammed(fram::MarkerTacDacs, true);
    // A list that gets its first entries selects the first of them.
    selected_ = ranges_.empty() ? -1 : 0;
}

void CardOptionsModel::updateFramLayout()
{
    TFRAM& fram = *card_.Fram();
    const uint16_t version = fram.ReadWord(fram::LayoutVersion);
    // Words 1 to 255 are accepted as they are; 0 and 256 to 65534 lead to the conversion question.
    if (version >= 1 && version <= 255) {
        layoutVersion_ = version;
        return;
    }
    // An unprogrammed word is a card without any layout: nothing to carry
    // over, the card simply takes this layout.
    if (version == 0xFFFF) {
        fram.WriteWord(fram::LayoutVersion, 1);
        layoutVersion_ = 1;
        return;
    }
    if (vexa::messageBox(QStringLiteral("FRAM will be updated for new software version,\nContinue?"),
                         QStringLiteral("Darvo Card Warning"), vexa::MsgIcon::Warning,
                         vexa::MsgButtons::YesNo)
        != vexa::MrYes) {
        // Nothing has been written, so the same word is found and the question asked again when
        // the next model is created.
        layoutVersion_ = 0;
        return;
    }
    // The old offset is a signed word: 0xFFEC reads as -20. Without the marker the word is not
    // read and 0 is used.
    int32_t b = fram.IsProgrammed(fram::MarkerThresholds)
                    ? static_cast<int16_t>(fram.ReadWord(fram::OldTacOffset))
                    : 0;
    if (b < -100 || b > 100)
        b = 0;
    // The signed offset is split into two magnitudes, of which at least one is 0: -20 gives 20 and
    // 0, 35 gives 0 and 35.
    options_.TACOffsetAdjust1 = uint16_t(b < 0 ? -b : 0);
    options_.TACOffsetAdjust2 = uint16_t(b < 0 ? 0 : b);
    for (auto& range : ranges_) {
        // Ranges added by the operator keep their offsets; the old table is read only for the
        // indexes below, in steps of 6 addresses.
        if (range->Index >= TTimeRangeObject::FirstAddedIndex)
            continue;
        const int32_t c = fram.ReadWord(uint16_t(fram::OldRangeOffsets + 6 * range->Index));
        if (range->Record.tacOffsetFixed == 0)
            range->Record.tacOffsetFixed = 100;
        // With TACOffsetAdjust1 20, fixed offset 100 and old offset 90 this gives 20 + 100 - 90 =
        // 30. The fixed offset enters the sum, so a 0 must be replaced before this line.
        range->Record.tacOffsetVar = options_.TACOffsetAdjust1 + range->Record.tacOffsetFixed - c;
        range->Save();
        range->SaveTACDAC(fram);
        ShowRange(*range);
    }
    // Written after the ranges: if a save in the loop throws, the old word stays and the
    // conversion is offered again.
    fram.WriteWord(fram::LayoutVersion, 1);
    layoutVersion_ = 1;
    ShowOptions();
    options_.Save(fram);
}

QStringList CardOptionsModel::TimeRangeNames() const
{
    // Names stand in the order of ranges_, so a position in this list is also a position in
    // ranges_.
    QStringList names;
    for (const auto& range : ranges_)
        names << QString::fromLatin1(range->Record.name.c_str());
    return names;
}

TTimeRangeObject* CardOptionsModel::SelectedRange() const
{
    return selected_ >= 0 && selected_ < static_cast<int32_t>(ranges_.size())
               ? ranges_[size_t(selected_)].get()
               : nullptr;
}

bool CardOptionsModel::DeleteEnabled() const
{
    const TTimeRangeObject* range = SelectedRange();
    return range && range->Index >= TTimeRangeObject::FirstAddedIndex;
}

QString CardOptionsModel::TACSettingText() const
{
    return shownTac_ >= 0 && shownTac_ < cardlib::TacSettingCount
               ? QString::fromLatin1(cardlib::TacSettingNames[shownTac_])
               : QString();
}

QStringList CardOptionsModel::DelayTexts() const
{
    if (shownDelay_ < 0)
        return {};
    // Entry 0 is the plain text "0"; the sums follow with one decimal. Delays of 5, 10 and 10 ns
    // start the list as "0", "5.0", "15.0", "25.0".
    QStringList texts{QStringLiteral("0")};
    for (size_t i = 1; i < delaySums_.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", double(delaySums_[i]));
        texts << QString::fromLatin1(text);
    }
    return texts;
}

QString CardOptionsModel::DelayText() const
{
    const QStringList texts = DelayTexts();
    return shownDelay_ >= 0 && shownDelay_ < texts.size() ? texts[shownDelay_] : QString();
}

void CardOptionsModel::SelectTimeRange(int32_t position)
{
    if (position < 0 || position >= static_cast<int32_t>(ranges_.size()))
        return;
    // selected_ and shownRange_ stay as they are: the card can change its range without the
    // options page following until SelectCurrentTimeRange.
    currentTimeRange_ = position;
    ranges_[size_t(position)]->Apply(card_, options_.TACOffsetAdjust1, options_.TACOffsetAdjust2);
}

void CardOptionsModel::SelectCurrentTimeRange()
{
    // A position outside the list selects nothing, as in the list itself.
    selected_ = currentTimeRange_ >= 0 && currentTimeRange_ < static_cast<int32_t>(ranges_.size())
                    ? currentTimeRange_
                    : -1;
    timeRangeChange();
    if (view_)
        view_->RebuildCardInfo();
}

void CardOptionsModel::timeRangeChange()
{
    // With nothing selected, shownRange_ keeps the range shown last and only the view's state is
    // refreshed.
    if (const TTimeRangeObject* range = SelectedRange())
        ShowRange(*range);
    showState();
}

void CardOptionsModel::ChooseTimeRange(int32_t position)
{
    selected_ = position;
    timeRangeChange();
}

void CardOptionsModel::ChooseTACSetting(int32_t tacIndex)
{
    shownTac_ = tacIndex;
    // shownRange_ is kept, so that NewRange can still derive a range from it.
    selected_ = -1;
    showState();
}

void CardOptionsModel::ChooseDelay(int32_t entry)
{
    shownDelay_ = entry;
    showState();
}

void CardOptionsModel::ShowRange(const TTimeRangeObject& range)
{
    // Showing a range's TAC setting is no operator's change: the list
    // selection stays.
    shownTac_ = range.Record.tacIndex;
    // An empty delay list has no entry to select, so -1 stays until RebuildDelayList has run.
    shownDelay_ = shownDelay_ < 0 ? -1 : range.Record.delayIndex;
    // Not owned. The pointer survives growth of ranges_, which moves only the unique_ptrs, but not
    // the erasing of its range; DeleteSelectedRange clears it for that reason.
    shownRange_ = &range;
    if (view_) {
        view_->ShowState();
        view_->ShowInForm(range);
    }
}

void CardOptionsModel::SaveRange(TTimeRangeObject& range)
{
    ShowRange(range);
    range.Save();
    range.SaveTACDAC(*card_.Fram());
}

bool CardOptionsModel::NameTaken(const QString& name) const
{
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) {
        return QString::fromLatin1(r->Record.name.c_str()).compare(name, Qt::CaseInsensitive) == 0;
    });
}

int32_t CardOptionsModel::FirstUnusedIndex() const
{
    // Gaps are filled first: with indexes 0, 1 and 3 in use the result is 2.
    int32_t index = 0;
    while (std::any_of(ranges_.begin(), ranges_.end(),
                       [index](const auto& r) { return r->Index == index; }))
        ++index;
    return index;
}

std::unique_ptr<TTimeRangeObject> CardOptionsModel::NewRange(int32_t index,
                                                             const std::string& name) const
{
    auto range = std::make_unique<TTimeRangeObject>(index);
    // A shown setting of -1 counts as setting 0.
    const int32_t tac = std::max(shownTac_, 0);
    // A range derived from the one shown keeps its offsets and, for the same
    // TAC setting, its calibration; otherwise the TAC setting's own.
    double calibration = cardlib::factoryTimeRange(tac).tacCalibration;
    if (shownRange_) {
        // Copies the whole record, name and calibration included, so both are set again
        // afterwards. Index lies outside the record and keeps the number given.
        range->Record = shownRange_->Record;
        if (shownRange_->Record.tacIndex == tac && shownRange_->Record.tacCalibration > 0)
            calibration = shownRange_->Record.tacCalibration;
    }
    range->Record.name = name;
    range->SetCalibration(calibration);
    return range;
}

void CardOptionsModel::AddRange(std::unique_ptr<TTimeRangeObject> range)
{
    // Taken before the move, which leaves range null; the caller must not pass null.
    TTimeRangeObject& added = *range;
    ranges_.push_back(std::move(range));
    selected_ = static_cast<int32_t>(ranges_.size()) - 1;
    timeRangeChange();
    added.Save();
    added.SaveTACDAC(*card_.Fram());
}

void CardOptionsModel::DeleteSelectedRange()
{
    const TTimeRangeObject* range = SelectedRange();
    if (!range || range->Index < TTimeRangeObject::FirstAddedIndex)
        return;
    const int32_t position = selected_;
    // The key goes first: if deleting it throws, the list and the positions are unchanged.
    ranges_[size_t(position)]->DeleteKey();
    // The erase below frees the range, so the pointer to it has to go before that.
    if (shownRange_ == range)
        shownRange_ = nullptr;
    ranges_.erase(ranges_.begin() + position);
    // Entries behind the erased one move down: with position 15 erased, a current 17 becomes 16
    // and a current 15 becomes 14.
    if (currentTimeRange_ > position)
        --currentTimeRange_;
    else if (currentTimeRange_ == position)
        currentTimeRange_ = std::max(position - 1, 0);
    // The entry before it, or the first; none when the list is empty.
    selected_ = ranges_.empty() ? -1 : std::max(position - 1, 0);
    timeRangeChange();
}

void CardOptionsModel::ApplyRange(const TTimeRangeObject& range) const
{
    // Unlike SelectTimeRange this leaves currentTimeRange_ alone, and the range need not be in the
    // list.
    range.Apply(card_, options_.TACOffsetAdjust1, options_.TACOffsetAdjust2);
}

void CardOptionsModel::ShowOptions()
{
    if (view_)
        view_->ShowInForm(options_);
    RebuildDelayList();
}

void CardOptionsModel::RebuildDelayList()
{
    delaySums_ = options_.DelaySums();
    // The first rebuild turns -1 into entry 0; an entry chosen earlier stays.
    shownDelay_ = std::max(shownDelay_, 0);
    showState();
}

void CardOptionsModel::ApplyOptions()
{
    options_.ApplyToCard(card_);
    options_.Save(*card_.Fram());
}

void CardOptionsModel::ResetDelays()
{
    TFRAM& fram = *card_.Fram();
    // The offset adjusts share the delays' marker but are the card's TAC
    // calibration, not delays: they survive the reset.
    const uint16_t adjust1 = options_.TACOffsetAdjust1, adjust2 = options_.TACOffsetAdjust2;
    // With the marker off, Load takes the default delays instead of those in FRAM. It would
    // replace the offset adjusts too, hence the copies above.
    fram.SetProgrammed(fram::MarkerDelays, false);
    options_.Load(fram);
    options_.TACOffsetAdjust1 = adjust1;
    options_.TACOffsetAdjust2 = adjust2;
    options_.ApplyToCard(card_);
    ShowOptions();
}
