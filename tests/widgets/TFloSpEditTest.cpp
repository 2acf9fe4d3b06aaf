#include "widgets/TFloSpEdit.h"

#include "platform/Clock.h"
#include "ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QFocusEvent>
#include <QFontInfo>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using vexa::test::ScriptedUi;

class FloSpEditTest : public ::testing::Test {
protected:
    size_t beeps() const { return ui.beeps().size(); }
    void leaveField()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
    }

    // Shows the dialog and makes it the active window; false when it did
    // not become active.
    static bool shownActive(QDialog& dlg)
    {
        dlg.show();
        dlg.activateWindow();
        QCoreApplication::processEvents();
        return dlg.isActiveWindow();
    }

    // Counts the presses of Start that start, as the set-up dialogs'
    // buttons act: not when the edit it took the focus from refused what
    // was typed.
    static void countStarts(QPushButton* start, int& started)
    {
        QObject::connect(start, &QPushButton::clicked, [start, &started] {
            if (vexa::TakeFocusFromTyping(start))
                ++started;
        });
    }

    // Clicks into the edit and types over its text.
    static void typeOver(TFloSpEdit* e, const char* text)
    {
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    ScriptedUi ui;
    TFloSpEdit edit;
};

TEST_F(FloSpEditTest, RangeRulesAcceptInsideRefuseOutsideAndNeverClamp)
{
    struct Case {
        double min, max, start, offered, expected;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 0, 1, -1234.5, -1234.5, true},  // empty range: everything goes
        {0, 10, 5, 10, 10, true},           // bounds are inclusive
        {0, 10, 5, 0, 0, true},
        {0, 10, 5, 12, 5, false},           // refused, previous value kept
        {0, 10, 5, -0.01, 5, false},
        {0, 10, 5, nan, 5, false},          // NaN never compares inside
        {10, 0, 5, 99, 99, true},           // max below min: no range
        {0, 0, 5, std::numeric_limits<double>::infinity(), 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " offered " << c.offered);
        TFloSpEdit e;
        e.SetMinValue(c.min);
        e.SetMaxValue(c.max);
        e.SetValue(c.start);
        ui.clear();
        e.SetValue(c.offered);
        EXPECT_EQ(e.ValueAccepted(), c.accepted);
        EXPECT_EQ(e.GetValue(), c.expected);
        EXPECT_EQ(ui.beeps().size(), c.accepted ? 0u : 1u);
    }
}

TEST_F(FloSpEditTest, TypedOutOfRangeBeepsOnLeavingAndShowsPreviousValue)
{
    edit.SetMaxValue(10);
    edit.SetValue(3);
    edit.selectAll();
    QTest::keyClicks(&edit, "12");
    EXPECT_EQ(edit.text(), "12");
    EXPECT_EQ(beeps(), 0u);
    leaveField();
    EXPECT_EQ(beeps(), 1u);
    EXPECT_EQ(edit.text(), "3.00");

    // Unparsable text is replaced without a beep.
    edit.setText("-");
    leaveField();
    EXPECT_EQ(beeps(), 1u);
    EXPECT_EQ(edit.text(), "3.00");
}

// An edit that tells its range: the operator types a number outside it and
// clicks a button of the same window. The message comes once, the typing and
// the focus stay for mending; leaving for another window puts the previous
// value back after the message, as a window that is left cannot keep focus.
TEST_F(FloSpEditTest, RangeMessageKeepsRefusedTypingUntilMended)
{
    ui.setAutoAnswerMessages(true);
    QDialog dlg;
    auto* e = new TFloSpEdit(&dlg);
    auto* other = new QPushButton("Start", &dlg);
    auto* layout = new QHBoxLayout(&dlg);
    layout->addWidget(e);
    layout->addWidget(other);
    e->SetDecPlaces(3);
    e->SetMinValue(0.001);
    e->SetMaxValue(100);
    e->SetValue(10);
    e->RangeMessage = [e](double typed) { return e->OutOfRangeText("Stop time", typed); };
    int finished = 0;
    QObject::connect(e, &QLineEdit::editingFinished, [&] { ++finished; });
    ASSERT_TRUE(shownActive(dlg));

    struct Case {
        const char* typed;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"0", "Stop time (0.000) out of range 0.001 to 100.000"},
        {"-0", "Stop time (-0.000) out of range 0.001 to 100.000"},
        {"250", "Stop time (250.000) out of range 0.001 to 100.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::mouseClick(e, Qt::LeftButton);
        ASSERT_TRUE(e->hasFocus());
        e->selectAll();
        QTest::keyClicks(e, c.typed);
        ui.clear();
        finished = 0;
        QTest::mouseClick(other, Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_EQ(ui.messages()[0].caption, "Error: Out of range");
        EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(e->Number().Value(), 10.0);
        // Leaving again with the same text: a beep, not the message again.
        QTest::keyClick(e, Qt::Key_Tab);
        EXPECT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(beeps(), 1u);
        EXPECT_TRUE(e->hasFocus());
    }
    // Mended: the focus goes on and the value is taken.
    e->selectAll();
    QTest::keyClicks(e, "2.5");
    ui.clear();
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(e->GetValue(), 2.5);

    // Left for another window: told, and the previous value shows again.
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, "0");
    ui.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(e, &out);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Stop time (0.000) out of range 0.001 to 100.000");
    EXPECT_EQ(e->text(), "2.500");
}

// A named edit takes the number typed or refuses it naming the field, by a
// click on a button of its window and by Enter alike: never rounded to its
// decimals, never the value before put back. The button does not act, the
// typing stays; mended, the button acts on the number typed.
TEST_F(FloSpEditTest, ANamedEditTakesTheTypedNumberOrRefusesItByName)
{
    struct Case {
        int decimals;
        const char* typed;
        bool enter;
        const char* message; // nullptr: taken
        const char* caption;
    };
    const char* const fault = "Fault in entering parameter";
    const char* const range = "Error: Out of range";
    const Case cases[] = {
        {0, "2.5", false, "Threshold: '2.5' is not a valid integer value", fault},
        {0, "2.5", true, "Threshold: '2.5' is not a valid integer value", fault},
        {0, "-", false, "Threshold: '-' is not a valid integer value", fault},
        {0, "", true, "Threshold: '' is not a valid integer value", fault},
        {0, "3000", false, "Threshold (3000) out of range -2047 to 2048", range},
        {0, "-3", true, nullptr, ""},
        {2, "1.2.3", false, "Threshold: '1.2.3' is not a valid floating point value", fault},
        {2, "-3000", true, "Threshold (-3000.00) out of range -2047.00 to 2048.00", range},
        {2, "2.5", false, nullptr, ""},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " decimals, '" << c.typed << (c.enter ? "', Enter" : "', click"));
        QDialog dlg;
        auto* e = new TFloSpEdit(&dlg);
        auto* start = new QPushButton("Start", &dlg);
        start->setDefault(true);
        auto* layout = new QHBoxLayout(&dlg);
        layout->addWidget(e);
        layout->addWidget(start);
        e->SetDecPlaces(c.decimals);
        e->SetMinValue(-2047);
        e->SetMaxValue(2048);
        e->SetValue(-12);
        e->FieldName = QStringLiteral("Threshold");
        int started = 0;
        countStarts(start, started);
        ASSERT_TRUE(shownActive(dlg));
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, c.typed);
        ui.clear();
        if (c.enter)
            QTest::keyClick(e, Qt::Key_Return);
        else
            QTest::mouseClick(start, Qt::LeftButton);
        if (!c.message) {
            EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
            EXPECT_EQ(e->GetValue(), std::strtod(c.typed, nullptr));
            EXPECT_EQ(started, c.enter ? started : 1);
            continue;
        }
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        EXPECT_EQ(ui.messages()[0].caption.toStdString(), c.caption);
        EXPECT_EQ(started, 0);
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->text().toStdString(), c.typed);
        EXPECT_EQ(e->Number().Value(), -12.0);
        // Mended, one click starts with the number typed.
        e->selectAll();
        QTest::keyClicks(e, "7");
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(e->GetValue(), 7.0);
    }
}

// An edit refuses by the label the operator reads beside it, however the
// window places the two: a field joins the rule by having a label, with no
// name given in code. The press on OK does not act; Cancel always leaves.
TEST_F(FloSpEditTest, AnEditRefusesByItsOwnLabelAndCancelAlwaysLeaves)
{
    enum class Place { Grid, GridAbove, Form, Row, Buddy, CheckBox, Group, ByHand };
    struct Case {
        Place place;
        const char* label;
        const char* name; // as the refusal names it
    };
    const Case cases[] = {
        {Place::Grid, "Import Data from &column:", "Import Data from column"},
        {Place::GridAbove, "No. of Slices", "No. of Slices"},
        {Place::Form, "Line &Width :", "Line Width"},
        {Place::Row, "Recently used file list:", "Recently used file list"},
        {Place::Buddy, "Fit using background value", "Fit using background value"},
        {Place::CheckBox, "Read X-values from column:", "Read X-values from column"},
        {Place::Group, "Metafile Width", "Metafile Width"},
        {Place::ByHand, "Sides && edges", "Sides & edges"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases)
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (cancel ? ", Cancel" : ", OK"));
            QDialog dlg;
            auto* outer = new QVBoxLayout(&dlg);
            const QString label = QString::fromLatin1(c.label);
            auto* e = new TFloSpEdit;
            switch (c.place) {
            case Place::Grid:
            case Place::GridAbove: {
                auto* grid = new QGridLayout;
                grid->addWidget(new QLabel(QStringLiteral("unrelated")), 0, 1);
                grid->addWidget(new QLabel(label), c.place == Place::Grid ? 1 : 0, 0);
                grid->addWidget(e, 1, c.place == Place::Grid ? 1 : 0);
                outer->addLayout(grid);
                break;
            }
            case Place::Form: {
                auto* form = new QFormLayout;
                form->addRow(label, e);
                outer->addLayout(form);
                break;
            }
            case Place::Row:
            case Place::CheckBox: {
                auto* row = new QHBoxLayout;
                if (c.place == Place::Row)
                    row->addWidget(new QLabel(label));
                else
                    row->addWidget(new QCheckBox(label));
                row->addWidget(e);
                row->addWidget(new QLabel(QStringLiteral("entries.")));
                outer->addLayout(row);
                break;
            }
            case Place::Buddy: {
                auto* l = new QLabel(label);
                l->setBuddy(e);
                outer->addWidget(l);
                outer->addWidget(e);
                break;
            }
            case Place::Group: {
                auto* group = new QGroupBox(label);
                (new QVBoxLayout(group))->addWidget(e);
                outer->addWidget(group);
                break;
            }
            case Place::ByHand: {
                auto* panel = new QWidget;
                panel->setFixedSize(300, 40);
                auto* l = new QLabel(label, panel);
                l->setGeometry(5, 10, 100, 20);
                auto* far = new QLabel(QStringLiteral("far away"), panel);
                far->setGeometry(5, 200, 100, 20);
                e->setParent(panel);
                e->setGeometry(120, 5, 100, 30);
                outer->addWidget(panel);
                break;
            }
            }
            auto* ok = new QPushButton(QStringLiteral("OK"));
            auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"));
            ok->setDefault(true);
            outer->addWidget(ok);
            outer->addWidget(cancelButton);
            QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
            QObject::connect(cancelButton, &QPushButton::clicked, &dlg, &QDialog::reject);
            e->SetDecPlaces(0);
            e->SetMinValue(1);
            e->SetMaxValue(100);
            e->SetValue(1);
            ASSERT_TRUE(shownActive(dlg));
            typeOver(e, "2.5");
            ui.clear();
            QTest::mouseClick(cancel ? cancelButton : ok, Qt::LeftButton);
            if (cancel) {
                EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
                EXPECT_EQ(dlg.result(), QDialog::Rejected);
                EXPECT_FALSE(dlg.isVisible());
                continue;
            }
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(),
                      std::string(c.name) + ": '2.5' is not a valid integer value");
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(e->text(), "2.5");
            // Mended, OK takes the number typed.
            typeOver(e, "42");
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(e->GetValue(), 42.0);
        }
}

TEST_F(FloSpEditTest, StepBeyondMaximumBeepsAndStaysWithoutClamping)
{
    edit.SetMaxValue(10);
    edit.SetValue(9.5);
    edit.UpClick();
    EXPECT_EQ(beeps(), 1u);
    EXPECT_EQ(edit.GetValue(), 9.5);
    edit.SetValue(9);
    edit.UpClick();
    EXPECT_EQ(edit.GetValue(), 10.0);
    EXPECT_EQ(beeps(), 1u);
}

TEST_F(FloSpEditTest, MovingABoundPastTheValueMovesTheValue)
{
    edit.SetMaxValue(100);
    edit.SetValue(50);
    edit.SetMaxValue(20);
    EXPECT_EQ(edit.GetValue(), 20.0);
    edit.SetMinValue(5);
    EXPECT_EQ(edit.GetValue(), 20.0); // inside: untouched
    edit.SetMinValue(15);
    edit.SetMaxValue(18);
    EXPECT_EQ(edit.GetValue(), 18.0);
    edit.SetMinValue(-5);
    edit.SetMaxValue(0);
    EXPECT_EQ(edit.GetValue(), 0.0);
    EXPECT_EQ(edit.text(), "0.00");
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(FloSpEditTest, EveryReadReparsesAndReformatsTheText)
{
    edit.SetValue(1.234);
    EXPECT_EQ(edit.text(), "1.23");
    EXPECT_EQ(edit.GetValue(), 1.23);

    struct Case {
        const char* typed;
        int decPlaces;
        const char* shown;
        double value;
    };
    const Case cases[] = {
        {"7.777", 2, "7.78", 7.78}, {"1e2", 1, "100.0", 100.0}, {" 2.5 ", 0, "2", 2.0},
        {".5", 3, "0.500", 0.5},   {"-3.", 2, "-3.00", -3.0},  {"nan", 2, "-3.00", -3.0},
        {"inf", 2, "-3.00", -3.0}, {"0x10", 2, "-3.00", -3.0}, {"1e999", 2, "-3.00", -3.0},
        {"4abc", 2, "-3.00", -3.0}, {"", 2, "-3.00", -3.0},    {"1,5", 2, "-3.00", -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit.SetDecPlaces(c.decPlaces);
        edit.setText(c.typed);
        EXPECT_EQ(edit.GetText(), c.shown);
        EXPECT_DOUBLE_EQ(edit.GetValue(), c.value);
    }
    // A value with hundreds of digits survives the text.
    edit.SetDecPlaces(2);
    edit.SetValue(1e300);
    EXPECT_EQ(edit.text().size(), 304);
    EXPECT_EQ(edit.GetValue(), 1e300);
    // Text written through the control is parsed at once.
    edit.SetText("42");
    EXPECT_EQ(edit.text(), "42.00");
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(FloSpEditTest, NumberKeptElsewhereComesAndGoesWithoutTouchingTyping)
{
    int changes = 0;
    QObject::connect(&edit, &TFloSpEdit::numberChanged, [&] { ++changes; });
    // Whether the edit announced its number since the last look.
    int seen = 0;
    const auto announced = [&] {
        const bool any = changes > seen;
        seen = changes;
        return any;
    };
    edit.SetDecPlaces(1);
    edit.SetValue(2);
    EXPECT_TRUE(announced());
    edit.SetText("7"); // read at once
    EXPECT_TRUE(announced());
    edit.UpClick(); // a step
    EXPECT_TRUE(announced());
    EXPECT_EQ(edit.Number().Value(), 8.0);
    edit.SetMaxValue(5); // the value moves to the new bound
    EXPECT_TRUE(announced());
    edit.SetMaxValue(9); // it does not move
    EXPECT_FALSE(announced());
    // Reading an unchanged number is silent, so a handler may read the edit.
    edit.GetValue();
    edit.GetText();
    edit.SetValue(5);
    EXPECT_FALSE(announced());

    // A number from elsewhere: its range and value; the text only with it.
    edit.setText("3.2"); // typed, not read yet
    vexa::FloSpValue kept(2, 0, 100, 42);
    edit.SetNumber(kept, false);
    EXPECT_EQ(edit.text(), "3.2");
    EXPECT_EQ(edit.MaxValue(), 100.0);
    EXPECT_EQ(edit.DecPlaces(), 2);
    edit.SetNumber(kept, true);
    EXPECT_EQ(edit.text(), "42.00");
    EXPECT_FALSE(announced()); // neither announces a change of its own
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(FloSpEditTest, ValueIntRoundsHalvesToEven)
{
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49, 0},
                                            {-0.51, -1}, {1e12, INT_MAX}, {-1e12, INT_MIN}};
    edit.SetDecPlaces(2);
    for (auto [v, expected] : cases) {
        SCOPED_TRACE(v);
        edit.SetValue(v);
        EXPECT_EQ(edit.GetValueInt(), expected);
    }
}

TEST_F(FloSpEditTest, KeyFilterLetsOnlyNumberCharactersThrough)
{
    edit.setText("");
    QTest::keyClicks(&edit, "a1b-.+2e");
    EXPECT_EQ(edit.text(), "1-.+2");
    EXPECT_EQ(beeps(), 3u);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1-.+");
    EXPECT_EQ(beeps(), 3u);
}

TEST_F(FloSpEditTest, EditorDisabledRefusesTypingAndClipboardButSpinsStillStep)
{
    QApplication::clipboard()->setText("987");
    edit.SetValue(5);
    edit.SetEditorEnabled(false);
    edit.setCursorPosition(4);
    QTest::keyClicks(&edit, "12");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(beeps(), 4u);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "5.00");
    EXPECT_EQ(QApplication::clipboard()->text(), "987");

    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.text(), "6.00");
    QTest::mouseClick(edit.Button()->DownButton(), Qt::LeftButton);
    QTest::mouseClick(edit.Button()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(edit.GetValue(), 4.0);

    // With the editor on, pasted text that is no number is replaced on the
    // next read.
    edit.SetEditorEnabled(true);
    QApplication::clipboard()->setText("abc");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(edit.GetValue(), 4.0);
    EXPECT_EQ(edit.text(), "4.00");
}

TEST_F(FloSpEditTest, OnChangeFiresForSpinStepsOnly)
{
    int calls = 0;
    edit.OnChange = [&](TFloSpEdit* sender) {
        EXPECT_EQ(sender, &edit);
        EXPECT_TRUE(edit.Paused());
        ++calls;
        edit.UpClick(); // a step asked for inside the handler is ignored
    };
    edit.selectAll();
    QTest::keyClicks(&edit, "7");
    edit.SetValue(8);
    edit.SetText("9");
    EXPECT_EQ(calls, 0);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(edit.GetValue(), 8.0);
    EXPECT_FALSE(edit.Paused());
    QTest::mouseClick(edit.Button()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(edit.GetValue(), 9.0);
}

TEST_F(FloSpEditTest, UndoStepTakesAnAcceptedStepBackWithoutSecondEvent)
{
    int calls = 0;
    edit.SetIncrement(0.5);
    edit.SetValue(2);
    edit.OnChange = [&](TFloSpEdit* e) {
        ++calls;
        e->UndoStep = true;
    };
    edit.UpClick();
    EXPECT_EQ(edit.GetValue(), 2.0);
    EXPECT_EQ(calls, 1);
    edit.DownClick();
    EXPECT_EQ(edit.GetValue(), 2.0);
    EXPECT_EQ(calls, 2);

    // A refused step is not taken back a second time.
    edit.SetMaxValue(2.2);
    edit.UpClick();
    EXPECT_EQ(edit.GetValue(), 2.0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(beeps(), 1u);
}

TEST_F(FloSpEditTest, ReadOnlyAndDisabledControlsDoNotStep)
{
    int calls = 0;
    edit.OnChange = [&](TFloSpEdit*) { ++calls; };
    edit.SetValue(1);
    edit.setReadOnly(true);
    edit.UpClick();
    EXPECT_EQ(beeps(), 1u);
    edit.setReadOnly(false);

    edit.SetEnabled(false);
    EXPECT_TRUE(edit.Paused());
    EXPECT_FALSE(edit.EditorEnabled());
    EXPECT_FALSE(edit.Button()->UpButton()->isEnabled());
    edit.UpClick();
    edit.DownClick();
    EXPECT_EQ(edit.GetValue(), 1.0);
    EXPECT_EQ(calls, 0);

    edit.SetEnabled(true);
    EXPECT_FALSE(edit.Paused());
    EXPECT_TRUE(edit.EditorEnabled());
    edit.UpClick();
    EXPECT_EQ(edit.GetValue(), 2.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(FloSpEditTest, HoldingAHalfRepeatsAfter300ThenEvery100Ms)
{
    vexa::ManualClock clock(5000);
    vexa::ScopedClock scoped(clock);
    edit.SetDecPlaces(0);
    edit.SetValue(0);
    TTimerSpeedButton* up = edit.Button()->UpButton();
    edit.Button()->resize(15, 20);
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(5, 4));
    ASSERT_NE(up->RepeatTimer(), nullptr);
    EXPECT_TRUE(up->RepeatTimer()->isActive());

    clock.advance(299);
    up->RepeatTimerTick(); // not yet due
    EXPECT_EQ(edit.GetValue(), 0.0);
    // Held for 1.05 s: repeats at 300, 400, ..., 1000 ms.
    for (uint32_t t = 300; t <= 1050; t += 50) {
        clock.set(5000 + t);
        up->RepeatTimerTick();
    }
    EXPECT_EQ(edit.GetValue(), 8.0);
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(5, 4));
    EXPECT_EQ(edit.GetValue(), 9.0);
    EXPECT_FALSE(up->RepeatTimer()->isActive());
    clock.advance(500);
    up->RepeatTimerTick();
    EXPECT_EQ(edit.GetValue(), 9.0);
}

TEST_F(FloSpEditTest, ExceptionInARepeatedClickStopsTheRepeat)
{
    vexa::ManualClock clock;
    vexa::ScopedClock scoped(clock);
    edit.OnChange = [](TFloSpEdit*) { throw std::runtime_error("controller busy"); };
    TTimerSpeedButton* down = edit.Button()->DownButton();
    edit.Button()->resize(15, 20);
    QTest::mousePress(down, Qt::LeftButton, {}, QPoint(5, 4));
    clock.advance(300);
    EXPECT_THROW(down->RepeatTimerTick(), std::runtime_error);
    EXPECT_FALSE(down->RepeatTimer()->isActive());
    EXPECT_FALSE(edit.Paused());
}

TEST_F(FloSpEditTest, EnterAndEscapeReachTheDialogsButtons)
{
    QDialog dlg;
    auto* e = new TFloSpEdit(&dlg);
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    dlg.show();
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(beeps(), 0u);
}

// A typed number the range refuses stops the dialog's default button,
// whether Enter presses it or a click does: with a range message the
// operator is told and the typing stays; without, the edit beeps and shows
// its value again, and that press does nothing more. A value in range
// reaches the button either way.
TEST_F(FloSpEditTest, RefusedTypingStopsTheButtonByEnterAndByClick)
{
    ui.setAutoAnswerMessages(true);
    for (const bool withMessage : {true, false})
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(testing::Message() << (withMessage ? "range message" : "beep") << (enter ? ", Enter" : ", click"));
            QDialog dlg;
            auto* e = new TFloSpEdit(&dlg);
            auto* start = new QPushButton("Start", &dlg);
            auto* layout = new QHBoxLayout(&dlg);
            layout->addWidget(e);
            layout->addWidget(start);
            start->setDefault(true);
            e->SetMinValue(400);
            e->SetMaxValue(900);
            e->SetValue(540);
            if (withMessage)
                e->RangeMessage = [e](double typed) { return e->OutOfRangeText("Scan stop", typed); };
            int started = 0;
            countStarts(start, started);
            ASSERT_TRUE(shownActive(dlg));
            const auto press = [&] {
                if (enter)
                    QTest::keyClick(e, Qt::Key_Return);
                else
                    QTest::mouseClick(start, Qt::LeftButton);
            };
            typeOver(e, "300");
            ui.clear();
            press();
            EXPECT_EQ(started, 0);
            if (withMessage) {
                ASSERT_EQ(ui.messages().size(), 1u);
                EXPECT_EQ(ui.messages()[0].text, "Scan stop (300.00) out of range 400.00 to 900.00");
                EXPECT_EQ(e->text(), "300");
                EXPECT_TRUE(e->hasFocus());
            } else {
                EXPECT_TRUE(ui.messages().empty());
                EXPECT_EQ(beeps(), 1u);
                EXPECT_EQ(e->text(), "540.00");
            }
            typeOver(e, "480");
            press();
            EXPECT_EQ(started, 1);
            EXPECT_EQ(e->GetValue(), 480.0);
        }
}

// A refusal stops the one press that took the focus from the edit, and no
// later one: once the focus has gone to a check box, a radio button, a
// button that acts on its own (Save), or back to the edit, or the operator
// tabbed away and heard the beep, the next single press on Start starts.
TEST_F(FloSpEditTest, ARefusalDealtWithSwallowsNoLaterPress)
{
    enum class Leave { CheckBox, Radio, OtherButton, BackToEdit, TabThenSpace };
    const std::pair<Leave, const char*> ways[] = {
        {Leave::CheckBox, "check box"},         {Leave::Radio, "radio button"},
        {Leave::OtherButton, "Save"},           {Leave::BackToEdit, "back to the edit"},
        {Leave::TabThenSpace, "Tab, then Space on Start"},
    };
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        QDialog dlg;
        auto* e = new TFloSpEdit(&dlg);
        auto* check = new QCheckBox("Use shutter", &dlg);
        auto* radio = new QRadioButton("Sample 2", &dlg);
        auto* save = new QPushButton("Save", &dlg);
        auto* start = new QPushButton("Start", &dlg);
        auto* layout = new QHBoxLayout(&dlg);
        for (QWidget* w : std::initializer_list<QWidget*>{e, check, radio, save, start})
            layout->addWidget(w);
        start->setDefault(true);
        e->SetMaxValue(100);
        e->SetValue(40);
        int saved = 0;
        int started = 0;
        QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
        countStarts(start, started);
        ASSERT_TRUE(shownActive(dlg));
        typeOver(e, "99999");
        ui.clear();
        switch (way) {
        case Leave::CheckBox:
            QTest::mouseClick(check, Qt::LeftButton);
            EXPECT_TRUE(check->isChecked());
            break;
        case Leave::Radio:
            QTest::mouseClick(radio, Qt::LeftButton);
            EXPECT_TRUE(radio->isChecked());
            break;
        case Leave::OtherButton:
            QTest::mouseClick(save, Qt::LeftButton);
            EXPECT_EQ(saved, 1);
            break;
        case Leave::BackToEdit:
            QTest::mouseClick(check, Qt::LeftButton);
            QTest::mouseClick(e, Qt::LeftButton);
            EXPECT_TRUE(e->hasFocus());
            break;
        case Leave::TabThenSpace:
            QWidget::setTabOrder(e, start);
            QTest::keyClick(e, Qt::Key_Tab);
            EXPECT_TRUE(start->hasFocus());
            break;
        }
        EXPECT_EQ(beeps(), 1u);
        EXPECT_EQ(e->text(), "40.00");
        if (way == Leave::TabThenSpace)
            QTest::keyClick(start, Qt::Key_Space);
        else
            QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(e->GetValue(), 40.0);
        // And the press that refused stops only itself.
        typeOver(e, "99999");
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(started, 1);
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(started, 2);
    }
}

TEST_F(FloSpEditTest, HeightIsRaisedToFontHeightPlusEleven)
{
    edit.show();
    const int minH = std::abs(QFontInfo(edit.font()).pixelSize()) + 11;
    edit.resize(80, 4);
    EXPECT_EQ(edit.height(), minH);
    edit.resize(80, minH + 10);
    EXPECT_EQ(edit.height(), minH + 10);
    // The buttons sit at the right edge over the full height.
    EXPECT_EQ(edit.Button()->geometry(), QRect(80 - 15, 0, 15, minH + 10));

    // Also inside a layout, which must not squeeze it below the minimum.
    QWidget form;
    auto* lay = new QHBoxLayout(&form);
    auto* inLayout = new TFloSpEdit(&form);
    lay->addWidget(inLayout);
    form.show();
    EXPECT_GE(inLayout->height(), minH);
    EXPECT_EQ(inLayout->Button()->geometry(), QRect(inLayout->width() - 15, 0, 15, inLayout->height()));
}

} // namespace

namespace {

TEST(SpinButtonTest, KeysClickAndMoveTheFocusedHalf)
{
    TSpinButton spin;
    spin.setFocusPolicy(Qt::TabFocus);
    std::string clicks;
    spin.OnUpClick = [&] { clicks += 'u'; };
    spin.OnDownClick = [&] { clicks += 'd'; };
    spin.show();
    spin.setFocus();
    EXPECT_EQ(spin.FocusedButton(), spin.UpButton());
    QTest::keyClick(&spin, Qt::Key_Space);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.FocusedButton(), spin.DownButton());
    QTest::keyClick(&spin, Qt::Key_Space);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(clicks, "uddu");
    EXPECT_EQ(spin.FocusedButton(), spin.UpButton());

    // The halves share the height; the width is at least 15 pixels.
    spin.resize(10, 25);
    EXPECT_EQ(spin.width(), 15);
    EXPECT_EQ(spin.UpButton()->geometry(), QRect(0, 0, 15, 12));
    EXPECT_EQ(spin.DownButton()->geometry(), QRect(0, 12, 15, 13));
}

} // namespace
