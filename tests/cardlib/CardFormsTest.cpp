// The card library's forms with their logic: the setup form's channel and
// time arithmetic and stop-condition switching, the options form's time
// range Save / Save As / Delete rules, its service keys, and the live
// setup form.

#include "CardTestSupport.h"

#include "platform/Registry.h"
#include "cardlib/TFRAM.h"
#include "widgets/TFloSpEdit.h"
#include "cardlib/TFormLifetime.h"
#include "cardlib/TFormLifetimeOptions.h"
#include "cardlib/LifetimeRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>

using namespace cardtest;
using vexa::Hive;

namespace {

// Key of parameter set 0, used with the LocalMachine hive. The set's indexes are DWORD values
// directly under it; the stop values are strings one level down in StopValues, named StopCond plus
// the index of the stop condition.
const std::string SetKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";

// Looks a control up by its object name, which must match to the letter: the forms use both
// "FloSpEdit..." and "FlospeditStopValue", both "ComboBox..." and "ComboboxTACSetting". A wrong
// name or class is recorded as a failure and null is returned, since ASSERT cannot be used in a
// function that returns a value.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Answers the modal dialogs opened while it lives, one action each, in turn.
class ModalScript {
public:
    ModalScript()
    {
        // The modal dialogs run their own event loop inside the click that opens them, so the
        // test's next line is not reached until they close. This timer also fires in that nested
        // loop and acts from within. The lambda holds this object's address, and its connection
        // ends with the timer.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The timer also fires while no dialog is up; the waiting action is then left for a
            // later tick.
            if (!dialog)
                return;
            // A dialog with no action left is a failure, but it must still be closed, or the call
            // that opened it would not return and the test would hang.
            if (actions_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog->objectName().toStdString();
                dialog->reject();
                return;
            }
            // Taken off the queue before it runs: an action can start a nested event loop in which
            // the timer fires again, and that tick must find the next action, not this one a
            // second time.
            auto action = std::move(actions_.front());
            actions_.pop_front();
            action(*dialog);
        });
        // An interval of 0 fires each time the event loop has handled its waiting events, so a
        // dialog is answered without a fixed delay.
        timer_.start(0);
    }
    // Queues an action. It has to be queued before the click that opens the dialog, because that
    // click does not return until the dialog is closed.
    void then(std::function<void(QDialog&)> action) { actions_.push_back(std::move(action)); }
    // Types a name into the name dialog and presses OK.
    void name(const QString& text)
    {
        // The text is captured by value, as the action runs after this method has returned. The
        // title check catches a different dialog in this place of the script. A disabled OK
        // ignores the click, so the dialog would stay open and meet the next action in the queue.
        then([text](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Save Time Range Settings");
            d.findChild<QLineEdit*>(QStringLiteral("EditName"))->setText(text);
            d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
        });
    }
    // True once the queued actions have been used up. Tests check it to prove that the expected
    // number of dialogs appeared, since a dialog that did not open leaves its action behind.
    bool done() const { return actions_.empty(); }

private:
    QTimer timer_;
    std::deque<std::function<void(QDialog&)>> actions_;
};

// Parameter set 0's stop values: peak counts and seconds.
vexa::Registry& saveStopValues(const char* peakCounts, const char* seconds)
{
    // Both values are stored as text, index 0 for peak counts and 1 for seconds.
    // StopConditionIndex is not touched, so the condition a form opens with does not come from
    // here. The registry is returned so that a test can read back what OK saved.
    vexa::Registry& r = vexa::Registry::instance();
    r.writeString(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond0", peakCounts);
    r.writeString(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1", seconds);
    return r;
}

using CardForms = CardTest;

TEST_F(CardForms, ChannelsAndTimeRangeGiveTheTimePerChannel)
{
    // The stored index is a power of two dividing 4096: 0 gives 4096, 3 gives 512, 6 gives 64.
    // Firmware 45 offers nothing below 512, so a stored 6, which would mean 64, shows the smallest
    // count on its list instead.
    const struct {
        uint32_t firmware;
        int32_t savedDivIndex;
        QStringList entries;
        const char* shown;
    } cases[] = {
        {46, 0, {"64", "128", "256", "512", "1024", "2048", "4096"}, "4096"},
        {45, 0, {"512", "1024", "2048", "4096"}, "4096"},
        {45, 6, {"512", "1024", "2048", "4096"}, "512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware " << c.firmware << " set " << c.savedDivIndex);
        // Firmware and stored index are set before the card is opened and the model built, as the
        // list and its selection are checked on the new form with nothing chosen by hand.
        settings().set(Setting::Firmware, c.firmware);
        vexa::Registry::instance().writeDWord(Hive::LocalMachine, SetKey, "NumChansDivIndex",
                                              uint32_t(c.savedDivIndex));
        auto card = openCard();
        CardSetupModel model(*card, 3);
        TFormLifetime form(model);
        auto* channels = child<QComboBox>(form, "ComboBoxChannels");
        QStringList items;
        for (int i = 0; i < channels->count(); ++i)
            items << channels->itemText(i);
        EXPECT_EQ(items, c.entries);
        EXPECT_EQ(channels->currentText(), c.shown);
        // The card records the channel count the form shows.
        const uint32_t divider = (emulated().read32(5) >> 12) & 0xF;
        EXPECT_EQ(4096u >> divider, channels->currentText().toUInt());

        auto* ranges = child<QComboBox>(form, "ComboBoxTimeRange");
        ranges->setCurrentIndex(4); // "50ns": 50/1024 ns per channel at 1024
        for (int i = 0; i < channels->count(); ++i) {
            // Choosing a count must refresh the model, the label and the limit of the stop channel
            // together. At 64 channels that is 50/64 = 0.78125 ns, shown with four significant
            // digits as "0.7812 ns", and a highest stop channel of 63.
            channels->setCurrentIndex(i);
            const int n = channels->currentText().toInt();
            EXPECT_EQ(model.ChannelCount(), n);
            EXPECT_DOUBLE_EQ(model.TimePerChannel(), 50.0 / n);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.4g ns", 50.0 / n);
            EXPECT_EQ(child<QLabel>(form, "PanelTimeCal")->text(), expected);
            // Channels are numbered from 0, so the last one that can be chosen is the count less
            // one.
            EXPECT_EQ(child<TFloSpEdit>(form, "FloSpEditStopChan")->MaxValue(), n - 1);
        }
        // With no range selected there is no width to work out: the model answers 0 and the label
        // shows question marks rather than the width of the last range.
        ranges->setCurrentIndex(-1);
        EXPECT_EQ(model.TimePerChannel(), 0.0);
        EXPECT_EQ(child<QLabel>(form, "PanelTimeCal")->text(), "???");
    }
}

// A first run, with no parameter set stored (nor one of the previous
// version): the set-up form shows a stop after a short time, and OK keeps
// it; the other stop condition that takes a value starts at a short decay
// too.
TEST_F(CardForms, AFirstRunStopsAfterAShortTime)
{
    vexa::Registry& r = vexa::Registry::instance();
    // Both places are emptied before the model is built; a set left in either would supply stored
    // values in place of the first-run ones checked here.
    r.deleteKey(Hive::LocalMachine, SetKey);
    r.deleteKey(Hive::CurrentUser, "\\Software\\QAZ");
    auto card = openCard();
    CardSetupModel model(*card, 3);
    TFormLifetime form(model);
    form.show();
    auto* condition = child<QComboBox>(form, "ComboBoxStopCondition");
    auto* value = child<TFloSpEdit>(form, "FlospeditStopValue");
    EXPECT_EQ(condition->currentText(), "Time (s)");
    EXPECT_EQ(value->text(), "10.000");
    EXPECT_EQ(model.Params().Stop.stopValue, 10.0f);
    // The first-run value of the other condition is 10000 counts, shown without decimals. The
    // switch back before OK makes the time stop the one that is accepted.
    condition->setCurrentText("Peak Counts");
    EXPECT_EQ(value->text(), "10000");
    condition->setCurrentText("Time (s)");
    child<QPushButton>(form, "ButtonOK")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(model.Params().Stop.stopValue, 10.0f);
    // The value is stored as the text the field shows, with its three decimals, and not as a bare
    // number.
    const auto saved = r.readValue(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->data, "10.000");
}

TEST_F(CardForms, EachStopConditionKeepsItsOwnValue)
{
    vexa::Registry& r = saveStopValues("10000", "60");
    auto card = openCard();
    CardSetupModel model(*card, 3);
    TFormLifetime form(model);
    form.show();
    auto* condition = child<QComboBox>(form, "ComboBoxStopCondition");
    auto* value = child<TFloSpEdit>(form, "FlospeditStopValue");
    auto* units = child<QLabel>(form, "LabelUnits");
    auto* atChan = child<QCheckBox>(form, "CheckBoxAtChan");
    auto* onPage = child<QCheckBox>(form, "CheckBoxOnPage");
    auto* stopChan = child<TFloSpEdit>(form, "FloSpEditStopChan");
    EXPECT_EQ(condition->currentText(), "Time (s)");
    EXPECT_EQ(value->text(), "60.000");
    // The box is ticked while the time stop is selected, where it is disabled. It stays ticked
    // through the steps below, so the stop channel field depends there on the condition alone.
    atChan->setChecked(true); // the channel field follows the box where it counts

    // The steps run in this order on one form, so each also tests the switch away from the one
    // before. Manual and External take no value: the field shows 0, has no unit and is disabled.
    // The two boxes and the stop channel are usable with Peak Counts alone, and the last step must
    // bring the 60 seconds back.
    const struct {
        const char* condition;
        const char* value;
        const char* units;
        bool valueEnabled, flagsEnabled;
    } steps[] = {
        {"Peak Counts", "10000", "counts", true, true},
        {"Manual", "0", "", false, false},
        {"External", "0", "", false, false},
        {"Time (s)", "60.000", "seconds", true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.condition);
        condition->setCurrentText(s.condition);
        EXPECT_EQ(value->text(), s.value);
        EXPECT_EQ(units->text(), s.units);
        EXPECT_EQ(value->Enabled(), s.valueEnabled);
        EXPECT_EQ(atChan->isEnabled(), s.flagsEnabled);
        EXPECT_EQ(onPage->isEnabled(), s.flagsEnabled);
        EXPECT_EQ(stopChan->Enabled(), s.flagsEnabled);
    }
    // A typed value stays with its condition across a switch, and OK saves it.
    value->SetText("75");
    condition->setCurrentText("Peak Counts");
    EXPECT_EQ(value->text(), "10000");
    condition->setCurrentText("Time (s)");
    EXPECT_EQ(value->text(), "75.000");
    child<QPushButton>(form, "ButtonOK")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const auto saved = r.readValue(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->data, "75.000");
    EXPECT_EQ(model.Params().Stop.stopValue, 75.0f);
    EXPECT_EQ(model.Params().Stop.stopAtChan, 0); // disabled boxes do not count

    // Time-tag mode has no peak stop; histogram mode puts it back on top.
    condition->setCurrentText("Peak Counts");
    model.SetAcqMode(true);
    EXPECT_EQ(form.windowTitle(), "Darvo TT Mode");
    EXPECT_EQ(condition->findText("Peak Counts"), -1);
    EXPECT_EQ(condition->currentText(), "Time (s)");
    EXPECT_EQ(value->text(), "75.000");
    model.SetAcqMode(false);
    EXPECT_EQ(form.windowTitle(), "Darvo");
    // The place matters: index 0 is also the number by which a stored set names Peak Counts.
    EXPECT_EQ(condition->itemText(0), "Peak Counts");
}

// A stop at no time or no counts would give an empty decay: typed into the
// stop value and taken with a click on OK, it is refused with the field's
// range message, the typing stays for mending and nothing is saved; the
// mended value is.
TEST_F(CardForms, AStopOfNothingIsRefusedByItsRange)
{
    saveStopValues("10000", "60");
    auto card = openCard();
    CardSetupModel model(*card, 3);
    // The limits follow the condition: 0.001 with three decimals for seconds, 1 without decimals
    // for counts. "-0" is below the range too, and its message keeps the sign. The mended values
    // 0.001 and 1 are the lower limits themselves, so the limits are accepted.
    const struct {
        const char* condition;
        const char* typed;
        const char* message;
        const char* mended;
        float saved;
    } cases[] = {
        {"Time (s)", "0", "Stop value (0.000) out of range 0.001 to 16777216.000", "2.5", 2.5f},
        {"Time (s)", "-0", "Stop value (-0.000) out of range 0.001 to 16777216.000", "0.001", 0.001f},
        {"Peak Counts", "0", "Stop value (0) out of range 1 to 16777216", "1", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.condition) + " " + c.typed);
        // Each case opens a new form on the same model, which still holds what the case before
        // saved.
        TFormLifetime form(model);
        form.show();
        form.activateWindow();
        QCoreApplication::processEvents();
        // Clicks and typing move the focus as they would for an operator only in an active window;
        // without one the focus check further down would mean nothing.
        ASSERT_TRUE(form.isActiveWindow());
        child<QComboBox>(form, "ComboBoxStopCondition")->setCurrentText(c.condition);
        auto* value = child<TFloSpEdit>(form, "FlospeditStopValue");
        auto* ok = child<QPushButton>(form, "ButtonOK");
        // Read after the condition has been chosen, so that the later comparison is about the
        // refused number and not about the switch of condition.
        const float before = model.Params().Stop.stopValue;
        QTest::mouseClick(value, Qt::LeftButton);
        value->selectAll();
        QTest::keyClicks(value, c.typed);
        ui_.clear();
        // A real mouse click, unlike click(), can take the focus from the field as well as press
        // the button. Leaving the field and pressing OK must together give one message, not two.
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(ui_.messages().size(), 1u);
        EXPECT_EQ(ui_.messages()[0].text, c.message);
        EXPECT_EQ(ui_.messages()[0].caption, "Error: Out of range");
        EXPECT_TRUE(form.isVisible());
        // The focus is back in the field, so the operator can mend the number at once.
        EXPECT_TRUE(value->hasFocus());
        EXPECT_EQ(value->text(), c.typed);
        EXPECT_EQ(model.Params().Stop.stopValue, before);

        value->selectAll();
        QTest::keyClicks(value, c.mended);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(model.Params().Stop.stopValue, c.saved);
    }
}

TEST_F(CardForms, AFormCreatedLaterShowsWhatTheModelHolds)
{
    // Set 1 differs from the set the other tests use, so what the form shows must come from the
    // model's SelectParamSet. Channel index 6 means 4096 >> 6 = 64 channels, and condition index 0
    // is Peak Counts.
    const std::string set1 = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet1";
    vexa::Registry& r = vexa::Registry::instance();
    r.writeDWord(Hive::LocalMachine, set1, "TimeRangeIndex", 4);
    r.writeDWord(Hive::LocalMachine, set1, "NumChansDivIndex", 6);
    r.writeDWord(Hive::LocalMachine, set1, "StopConditionIndex", 0);
    r.writeString(Hive::LocalMachine, set1 + "\\StopValues", "StopCond0", "2500");
    r.writeString(Hive::LocalMachine, set1 + "\\StopValues", "StopCond1", "12.5");
    r.writeDWord(Hive::LocalMachine, set1, "StoppingAtChan", 1);
    r.writeDWord(Hive::LocalMachine, set1, "StopChan", 17);
    auto card = openCard();
    CardSetupModel model(*card, 3);
    // Both calls are made while no form exists. The model has to hold their results until a form
    // is built from it.
    model.SelectParamSet(1);
    model.SetStopPageMax(1);

    // Peak Counts, as the set says, on a form that did not exist then.
    {
        // The form lives in its own block, so that it is gone before the mode changes and the next
        // form has to find the new mode in the model.
        TFormLifetime form(model);
        EXPECT_EQ(form.windowTitle(), "Darvo");
        EXPECT_EQ(child<QComboBox>(form, "ComboBoxTimeRange")->currentText(), "50ns");
        EXPECT_EQ(child<QComboBox>(form, "ComboBoxChannels")->currentText(), "64");
        EXPECT_EQ(child<QLabel>(form, "PanelTimeCal")->text(), "0.7812 ns"); // 50 ns / 64
        EXPECT_EQ(child<QComboBox>(form, "ComboBoxStopCondition")->currentText(), "Peak Counts");
        auto* value = child<TFloSpEdit>(form, "FlospeditStopValue");
        EXPECT_EQ(value->text(), "2500");
        EXPECT_TRUE(value->Enabled());
        EXPECT_EQ(child<QLabel>(form, "LabelUnits")->text(), "counts");
        EXPECT_TRUE(child<QCheckBox>(form, "CheckBoxAtChan")->isChecked());
        auto* stopChan = child<TFloSpEdit>(form, "FloSpEditStopChan");
        EXPECT_EQ(stopChan->text(), "17");
        // 64 channels give 63 as the highest stop channel; the highest stop page is the 1 passed
        // to SetStopPageMax.
        EXPECT_EQ(stopChan->MaxValue(), 63);
        EXPECT_TRUE(stopChan->Enabled());
        EXPECT_EQ(child<TFloSpEdit>(form, "FloSpEditStopPage")->MaxValue(), 1);
    }
    // Time-tag mode, chosen with no form: no peak stop; the time stop shows
    // its own text with its three decimals.
    model.SetAcqMode(true);
    TFormLifetime form(model);
    EXPECT_EQ(form.windowTitle(), "Darvo TT Mode");
    auto* condition = child<QComboBox>(form, "ComboBoxStopCondition");
    // Time, Manual and External are left once Peak Counts is gone.
    EXPECT_EQ(condition->count(), 3);
    EXPECT_EQ(condition->currentText(), "Time (s)");
    EXPECT_EQ(child<TFloSpEdit>(form, "FlospeditStopValue")->text(), "12.500");
    EXPECT_EQ(child<QLabel>(form, "LabelUnits")->text(), "seconds");
    // The stored set asks for a stop at a channel, but the time stop does not use one, so its
    // field is disabled.
    EXPECT_FALSE(child<TFloSpEdit>(form, "FloSpEditStopChan")->Enabled());
}

TEST_F(CardForms, TypedAndSteppedNumbersAreTheModels)
{
    auto card = openCard();
    CardSetupModel model(*card, 3);
    TFormLifetime form(model);
    form.show();
    auto* condition = child<QComboBox>(form, "ComboBoxStopCondition");
    auto* value = child<TFloSpEdit>(form, "FlospeditStopValue");
    auto* stopChan = child<TFloSpEdit>(form, "FloSpEditStopChan");
    condition->setCurrentText("Peak Counts");
    // Ticked so that the stop channel counts; with the box off it would not be in use when OK
    // takes the values.
    child<QCheckBox>(form, "CheckBoxAtChan")->setChecked(true);

    // Typed and not yet left: read where the record is filled, as typed.
    value->clear();
    // The keys go to the field without a change of focus afterwards, so nothing has yet made the
    // field take its number. FillSetupParams must read the pending text and leave it as it stands,
    // without reformatting.
    QTest::keyClicks(value, "4321");
    TLifetimeSetupParams setup{};
    model.FillSetupParams(setup, 1);
    EXPECT_EQ(float(setup.StopValue), 4321.0f);
    EXPECT_EQ(value->text(), "4321");

    // A channel number the field took by itself is the one the smaller
    // channel count limits; a larger count leaves it.
    auto* channels = child<QComboBox>(form, "ComboBoxChannels");
    channels->setCurrentText("4096");
    stopChan->SetText("100");
    // The arrow moves 100 to 101 inside the field, without the test telling the model. The limit
    // for 1024 channels is 1023 and leaves 101 alone; the limit for 64 channels is 63 and pulls it
    // down, in the field and in the model.
    stopChan->UpClick();
    channels->setCurrentText("1024");
    EXPECT_EQ(stopChan->text(), "101");
    channels->setCurrentText("64");
    EXPECT_EQ(stopChan->text(), "63");
    EXPECT_EQ(model.Field(SetupField::StopChan).Value(), 63.0);
    child<QPushButton>(form, "ButtonOK")->click();
    // The parameters are read after OK: they hold the limited channel 63 and the 4321 typed at the
    // start.
    EXPECT_EQ(model.Params().Stop.stopChan, 63);
    EXPECT_EQ(model.Params().Stop.stopValue, 4321.0f);
}

TEST_F(CardForms, TimeRangeSaveSaveAsAndDeleteRules)
{
    auto card = openCard();
    // Model and form are held by pointer so that both can be destroyed in the middle of the test
    // and loaded afresh. The form works on the model by reference, so it has to go first.
    auto model = std::make_unique<CardOptionsModel>(*card);
    auto options = std::make_unique<TFormLifetimeOptions>(*model);
    TFormLifetimeOptions& form = *options;
    model->SetCurrentTimeRange(4);
    form.show();
    auto* list = child<QComboBox>(form, "ComboBoxTimeRange");
    auto* tac = child<QComboBox>(form, "ComboboxTACSetting");
    auto* save = child<QPushButton>(form, "ButtonSave");
    auto* del = child<QPushButton>(form, "ButtonDelete");
    auto* saveAs = child<QPushButton>(form, "ButtonSaveAs");
    EXPECT_EQ(list->currentText(), "50ns");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(del->isEnabled()); // factory ranges stay

    // Another TAC setting no longer matches a saved range.
    tac->setCurrentIndex(6);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(del->isEnabled());

    {
        // One click on Save As uses all three answers, because the name dialog comes back after a
        // refused name. The first name is refused although its case differs from "50ns". The block
        // ends the script, so it cannot answer dialogs opened later.
        ModalScript script;
        script.name("50NS"); // taken: asked again
        script.name(QStringLiteral("Mine \u2192 2")); // not Latin-1: asked again, never stored as "?"
        script.name("Mine");
        saveAs->click();
        EXPECT_TRUE(script.done());
    }
    ASSERT_EQ(ui_.messages().size(), 2u);
    EXPECT_EQ(ui_.messages()[0].text, "'50NS' already exists. Please choose a different name.");
    EXPECT_EQ(ui_.messages()[0].caption, "Error");
    EXPECT_EQ(ui_.messages()[1].text.toStdString(),
              QStringLiteral("The time range name cannot store these characters: \u2192\n"
                             "Only the characters of the Latin-1 set are kept with a measurement.")
                  .toStdString());
    // Fourteen factory ranges, numbered 0 to 13, and the new one, which takes the next number.
    ASSERT_EQ(model->TimeRanges().size(), 15u);
    // This refers to an object in the model's list and must not be used after "Mine" is deleted
    // below.
    const TTimeRangeObject& mine = *model->TimeRanges().back();
    EXPECT_EQ(mine.Index, 14);
    EXPECT_EQ(mine.Record.tacIndex, 6);
    // Another TAC setting than the range it came from: that setting's own
    // calibration, so the offset step is never 0.
    EXPECT_DOUBLE_EQ(mine.Record.tacCalibration, 200.0 / 1024);
    EXPECT_GT(mine.TimePerOffsetStep, 0.0f);
    EXPECT_EQ(list->currentText(), "Mine");
    EXPECT_TRUE(del->isEnabled());
    vexa::Registry& r = vexa::Registry::instance();
    const auto name = r.readValue(Hive::LocalMachine, TTimeRangeObject::KeyPath(14), "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->data, "Mine");

    {
        ModalScript script;
        script.then([](QDialog& d) { d.reject(); });
        saveAs->click();
    }
    EXPECT_EQ(model->TimeRanges().size(), 15u);
    {
        // A blank name cannot be confirmed; blanks around a name are dropped,
        // so they do not slip a taken name past the check either.
        ModalScript script;
        // Three actions serve two clicks on Save As. The first click meets the blank names and a
        // cancel; the second meets " mine ", which is refused, and then a cancel when the dialog
        // comes back.
        script.then([](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("EditName"));
            auto* ok = d.findChild<QPushButton*>(QStringLiteral("ButtonOK"));
            for (const char* blank : {"", "   "}) {
                edit->setText(QString::fromLatin1(blank));
                EXPECT_FALSE(ok->isEnabled()) << "'" << blank << "'";
            }
            // Enter must not get round the disabled OK button, so the dialog has to be still open
            // afterwards.
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            d.reject();
        });
        script.name(" mine ");
        script.then([](QDialog& d) { d.reject(); });
        saveAs->click();
        saveAs->click();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(model->TimeRanges().size(), 15u);
    // The messages are not cleared in this test: two came from the first script and this is the
    // third. It quotes the name without its blanks, and "mine" counts as the same name as "Mine".
    ASSERT_EQ(ui_.messages().size(), 3u);
    EXPECT_EQ(ui_.messages()[2].text, "'mine' already exists. Please choose a different name.");
    {
        ModalScript script;
        script.name("Second");
        saveAs->click();
    }
    EXPECT_EQ(model->TimeRanges().back()->Index, 15);

    // Deleting "Mine" selects the entry before it; its number is free again.
    list->setCurrentText("Mine");
    del->click();
    // Deleting removes the stored key as well. "Second" keeps its number 15 and is not moved down
    // into the gap at 14.
    EXPECT_FALSE(r.keyExists(Hive::LocalMachine, TTimeRangeObject::KeyPath(14)));
    // The entry before "Mine" is the last factory range, written here as UTF-8 bytes, so Delete is
    // disabled again.
    EXPECT_EQ(list->currentText(), "50\xC2\xB5s");
    EXPECT_FALSE(del->isEnabled());
    ASSERT_EQ(model->TimeRanges().size(), 15u);
    EXPECT_EQ(model->TimeRanges().back()->Record.name, "Second");

    // A reload finds the range after the gap.
    options.reset();
    model.reset();
    CardOptionsModel reloadedModel(*card);
    TFormLifetimeOptions reloaded(reloadedModel);
    // Fourteen factory ranges and "Second". Loading must not stop at the missing number 14, or the
    // range at 15 would be lost.
    ASSERT_EQ(reloadedModel.TimeRanges().size(), 15u);
    EXPECT_EQ(reloadedModel.TimeRanges().back()->Index, 15);
    EXPECT_EQ(reloadedModel.TimeRanges().back()->Record.name, "Second");
    {
        ModalScript script;
        script.name("Third");
        reloaded.show();
        child<QPushButton>(reloaded, "ButtonSaveAs")->click();
    }
    // The new range goes to the end of the list although its number is lower than the one before
    // it, so place in the list and Index are two different things.
    EXPECT_EQ(reloadedModel.TimeRanges().back()->Index, 14); // first unused, never 15
}

TEST_F(CardForms, SaveTakesTheFormsValues)
{
    auto card = openCard();
    CardOptionsModel model(*card);
    TFormLifetimeOptions form(model);
    model.SetCurrentTimeRange(4);
    form.show();
    child<TFloSpEdit>(form, "FloSpEditTACDAC")->SetValue(2100);
    child<QComboBox>(form, "ComboBoxDelay")->setCurrentIndex(2); // 5 + 10 ns
    auto* offset = child<TFloSpEdit>(form, "FloSpEditTACOffset");
    // One step is 0.0745 ns, so 1.49 ns is 20 steps. The offset is taken off the delay: 5 + 10 -
    // 1.49 = 13.51 ns. For the same reason the record holds it as -20.
    offset->SetText("1.49"); // 20 steps of 50/1024 x 0.00149 x 1024 ns
    form.UpdateTotals();
    EXPECT_EQ(child<QLabel>(form, "LabelTotalDelay")->text(), "Total: 13.51 ns ");
    EXPECT_EQ(child<QLabel>(form, "LabelOffset")->text(), "(TAC Offset: 20)");
    child<QPushButton>(form, "ButtonSave")->click();
    const TTimeRangeRecord& saved = model.TimeRanges()[4]->Record;
    EXPECT_EQ(saved.tacDAC, 2100);
    EXPECT_EQ(saved.delayIndex, 2);
    EXPECT_EQ(saved.tacOffsetVar, -20);
    // The DAC value is kept on the card too. Range 4 has its word at 100 + 6 x 4 = 124, so the
    // ranges lie six addresses apart.
    EXPECT_EQ(card->Fram()->ReadWord(100 + 6 * 4), 2100);
    const auto var = vexa::Registry::instance().readValue(Hive::LocalMachine,
                                                          TTimeRangeObject::KeyPath(4), "TACOffsetVar");
    ASSERT_TRUE(var);
    // The registry value is an unsigned DWORD; the cast turns its bits back into the negative
    // number.
    EXPECT_EQ(int32_t(var->dword), -20);

    // Delays taken with OK show at once in the delay list and the total.
    child<TFloSpEdit>(form, "FloSpEditDelay2")->SetValue(12);
    child<QPushButton>(form, "ButtonOK")->click();
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxDelay")->itemText(2), "17.0");
    EXPECT_EQ(child<QLabel>(form, "LabelTotalDelay")->text(), "Total: 15.51 ns ");
}

// A number typed into a field of the card options is taken as typed or
// refused naming the field, by a click on Save or OK and by Enter: never
// rounded to the field's decimals, never the value before put back. The
// form stays open with the typing and nothing is saved; mended, one click
// on OK closes the form with the number typed.
TEST_F(CardForms, OptionsTakeTypedNumbersAsTypedOrRefuseThemByName)
{
    struct Case {
        const char* tab;
        const char* edit;
        const char* typed;
        const char* press; // a button, or "Enter"
        const char* message;
        const char* mended;
        // Reads the mended number back from the accepted options. It is null for the TAC DAC
        // cases, whose number belongs to the time range record and not to the options.
        std::function<double(const TOptionsParameters&)> read;
    };
    // The cases cover a fraction in a whole-number field, a number out of range and text that is
    // no number. The message gives a badly formed entry as typed, in quotes, but an out-of-range
    // one with the field's decimals: 200 becomes 200.00.
    const Case cases[] = {
        {"CFD", "FloSpEditStartThreshold", "2.5", "ButtonOK", "Start Threshold: '2.5' is not a valid integer value",
         "7", [](const TOptionsParameters& o) { return double(o.StartCFD.threshold); }},
        {"CFD", "FloSpEditStopThreshold", "2.5", "Enter", "Stop Threshold: '2.5' is not a valid integer value",
         "-3", [](const TOptionsParameters& o) { return double(o.StopCFD.threshold); }},
        {"CFD", "FloSpEditStopZeroC", "200", "ButtonOK", "Stop Zero C. (200.00) out of range -102.35 to 102.40",
         "1.25", [](const TOptionsParameters& o) { return double(o.StopCFD.zeroCross); }},
        {"Delays", "FloSpEditDelay1", "-", "ButtonOK", "Delay 1: '-' is not a valid floating point value", "2.5",
         [](const TOptionsParameters& o) { return double(o.Delays[0]); }},
        {"Time Ranges", "FloSpEditTACDAC", "5000", "ButtonSave", "TAC DAC (5000) out of range 0 to 4095", "2100",
         nullptr},
        {"Time Ranges", "FloSpEditTACDAC", "2.5", "ButtonSave", "TAC DAC: '2.5' is not a valid integer value", "2100",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " " << c.typed << " " << c.press);
        auto card = openCard();
        CardOptionsModel model(*card);
        TFormLifetimeOptions form(model);
        model.SetCurrentTimeRange(4);
        // A copy and not a reference, so that it still holds the old values if the record changes.
        const TTimeRangeRecord before = model.TimeRanges()[4]->Record;
        form.show();
        form.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.isActiveWindow());
        // The delays and the TAC DAC are service controls.
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        auto* tabs = child<QTabWidget>(form, "PageControl");
        // The page is found by its title, so the cases do not depend on the order of the tabs.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == c.tab)
                tabs->setCurrentIndex(i);
        auto* edit = child<TFloSpEdit>(form, c.edit);
        ASSERT_TRUE(edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        ui_.clear();
        if (std::string(c.press) == "Enter")
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>(form, c.press), Qt::LeftButton);
        ASSERT_EQ(ui_.messages().size(), 1u);
        EXPECT_EQ(ui_.messages()[0].text.toStdString(), c.message);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        // A refused number must reach neither the record nor the card's memory, so both are
        // compared with the value before.
        EXPECT_EQ(model.TimeRanges()[4]->Record.tacDAC, before.tacDAC);
        EXPECT_EQ(card->Fram()->ReadWord(100 + 6 * 4), before.tacDAC);

        edit->selectAll();
        QTest::keyClicks(edit, c.mended);
        ui_.clear();
        // The time range is stored by Save, so those cases press it first. OK then closes the form
        // in both kinds of case.
        if (!c.read)
            QTest::mouseClick(child<QPushButton>(form, "ButtonSave"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(form, "ButtonOK"), Qt::LeftButton);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(ui_.messages().empty()) << ui_.messages().front().text.toStdString();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // An exact comparison works here because 7, -3, 1.25 and 2.5 have exact binary values,
        // even as float.
        if (c.read)
            EXPECT_EQ(c.read(model.Options()), std::strtod(c.mended, nullptr));
        else
            EXPECT_EQ(model.TimeRanges()[4]->Record.tacDAC, 2100);
    }
}

TEST_F(CardForms, ControlsCarryTheHelpFilesTopics)
{
    auto card = openCard();
    CardSetupModel model(*card, 3);
    TFormLifetime setup(model);
    QWidget& options = setup.OptionsForm();
    // The form is part of each case because ComboBoxTimeRange exists on both forms with different
    // topics, 3 and 10. Save and Save As share topic 15.
    const struct {
        QWidget* form;
        const char* control;
        int topic;
    } cases[] = {
        {&setup, "ComboBoxTimeRange", 3},    {&setup, "ComboBoxChannels", 4},
        {&setup, "PanelTimeCal", 5},         {&setup, "ButtonOptions", 6},
        {&options, "ComboBoxTimeRange", 10}, {&options, "ComboboxTACSetting", 12},
        {&options, "ButtonSaveAs", 15},      {&options, "ButtonSave", 15},
        {&options, "ButtonDelete", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // QWidget as the class matches a control of whatever kind, as the topic is a property that
        // is not tied to one class.
        QWidget* control = child<QWidget>(*c.form, c.control);
        ASSERT_NE(control, nullptr);
        // A control without the property would read as 0, which is not among the topics, so a
        // missing entry fails too.
        EXPECT_EQ(control->property("helpContext").toInt(), c.topic);
    }
}

TEST_F(CardForms, ServiceKeysOpenTheFramWindowOnlyWhenShown)
{
    auto card = openCard();
    CardOptionsModel model(*card);
    TFormLifetimeOptions form(model);
    form.show();
    auto* tabs = child<QTabWidget>(form, "PageControl");
    const auto delaysShown = [&] { return tabs->isTabVisible(3); };
    // Empty at first: a window opened by the first F12, while the service controls are hidden,
    // would be closed and recorded as unexpected.
    ModalScript script;
    QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(delaysShown());
    // The same key shows the service controls and hides them again, as the last lines of the test
    // check.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(delaysShown());
    EXPECT_TRUE(form.ServiceControlsShown());
    for (Qt::KeyboardModifiers m : {Qt::ControlModifier | Qt::AltModifier,
                                    Qt::ControlModifier | Qt::ShiftModifier}) {
        bool opened = false;
        // The action writes to a local by reference. That works because the key press does not
        // return until the modal window has been closed.
        script.then([&](QDialog& d) {
            opened = d.objectName() == "FormFRAM";
            d.reject();
        });
        // Sent to a control: the form sees the key first.
        QTest::keyClick(child<QComboBox>(form, "ComboBoxTimeRange"), Qt::Key_F12, m);
        EXPECT_TRUE(opened);
    }
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(delaysShown());
}

TEST_F(CardForms, LiveFormShowsRatesAndLocksItsControlsWhileRunning)
{
    // Numbers are rounded to whole ones and then grouped: 999.4 stays below the first comma, and
    // 1234567.6 rounds up to 1,234,568.
    const struct {
        double value;
        const char* text;
    } numbers[] = {{0, "0"}, {999.4, "999"}, {1000, "1,000"}, {1234567.6, "1,234,568"}};
    for (const auto& n : numbers)
        EXPECT_EQ(cardlib::formatThousands(n.value), n.text);

    auto card = openCard();
    CardSetupModel model(*card, 3);
    TFormLifetimeLive form(model);
    auto* channels = child<QComboBox>(form, "ComboBoxChannels");
    form.SetControlsEnabled(false); // hidden: nothing happens
    EXPECT_TRUE(channels->isEnabled());
    form.show();
    const char* unitNames[] = {"Hz.", "kHz.", "MHz."};
    for (int unit : {0, 1, 2}) {
        // The index is put straight into the options, so the label does not change until
        // UpdateRates reads it.
        model.Options().Options().StartUnitIndex = unit;
        form.UpdateRates();
        EXPECT_EQ(child<QLabel>(form, "LabelCPSStart")->text(), unitNames[unit]);
    }
    form.SetControlsEnabled(false);
    EXPECT_FALSE(channels->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "ButtonOK")->isEnabled());
    form.SetControlsEnabled(true);
    EXPECT_TRUE(channels->isEnabled());
    // close() returns false when the form refuses the close event, and the form must then still be
    // visible.
    EXPECT_FALSE(form.close()); // the operator cannot close it
    EXPECT_TRUE(form.isVisible());

    // A channel change reaches the card at once.
    channels->setCurrentText("256");
    // 4096 >> 4 is 256. No OK was pressed, so the new count went to the card from the list itself.
    EXPECT_EQ((emulated().read32(5) >> 12) & 0xF, 4u);
}

} // namespace
