// Plot and print options: defaults, registry round trips, and the option
// forms' OK, Apply and Cancel.
#include "plots/PlotRegistry.h"
#include "TypeText.h"
#include "platform/Registry.h"
#include "ScriptedUi.h"
#include "widgets/TFloSpEdit.h"
#include "plots/TFormPlotOptions.h"
#include "plots/TFormPrint.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa;

namespace {

// Each test starts from empty option keys.
class OptionsTest : public testing::Test {
protected:
    // Deleting both keys is what lets the "no such value" checks below prove that a form wrote
    // nothing. There is no matching clean-up afterwards, so what a test stores stays in the
    // registry until the next SetUp.
    void SetUp() override
    {
        Registry::instance().deleteKey(Hive::CurrentUser, kPlotOptionsKey);
        Registry::instance().deleteKey(Hive::CurrentUser, kPrintOptionsKey);
    }
    // Reads one raw value past the Load functions, so a test can check the stored name and type as
    // well as the content. An empty optional means that the value was not written.
    static std::optional<RegValue> stored(const char* key, const std::string& name)
    {
        return Registry::instance().readValue(Hive::CurrentUser, key, name);
    }
    // Answers are queued here before the click that raises the box, because the click returns only
    // after the box is answered. Google Test builds a new fixture for each test, so no answer or
    // recorded message carries over.
    test::ScriptedUi ui;
};

// Finds a widget at any depth by its type and exact object name. An ASSERT cannot stand in a
// function that returns a value, so a missing widget is reported by name and null is still
// returned.
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST_F(OptionsTest, PlotOptionsDefaultsFromAnEmptyKey)
{
    TPlot2dOptions o;
    // Set against the default, so the check after loading shows that the loader writes its
    // defaults over what the structure held rather than skipping absent values.
    o.DrawGrid = false;
    LoadPlot2dOptions(o);
    EXPECT_TRUE(o.DrawGrid);
    EXPECT_FALSE(o.ShowCursor);
    EXPECT_FALSE(o.ShowPeaks);
    EXPECT_EQ(o.FontName, "Arial");
    EXPECT_EQ(o.FontStyle, 0);
    for (int k = 1; k <= kPlotKinds; ++k) {
        SCOPED_TRACE(k);
        // Only kinds 2 and 5 start on a logarithmic Y axis, while scaling from zero is on for each
        // kind.
        EXPECT_EQ(o.Kind(k).YScale, (k == 2 || k == 5) ? 1 : 0);
        EXPECT_TRUE(o.Kind(k).ScaleFromZero);
    }
    EXPECT_EQ(o.Kind(9).YAxisLabel, "Residuals");
    EXPECT_EQ(o.Kind(4).XAxisLabel, "Wavelength");
    // Entry 0 is the background and plot n sits at index n + 2: plot 1 at 3, plot 2 at 4, plot 15
    // at 17.
    EXPECT_EQ(o.Colours[0], (TColourEntry{0xFFFFFF, 0, 1}));  // white background
    EXPECT_EQ(o.Colours[3].Colour, 0x808080u);                // plot 1 grey
    EXPECT_EQ(o.Colours[4].Colour, 0xFF0000u);                // plot 2 blue (0x00BBGGRR)
    EXPECT_EQ(o.Colours[17].Colour, 0xC0C0C0u);               // plot 15 silver
}

TEST_F(OptionsTest, PlotOptionsRegistryRoundTrip)
{
    TPlot2dOptions o;
    // Ten characters over the limit, so the save has something to cut.
    o.FontName = std::string(60, 'F');
    o.FontStyle = kFontBold | kFontItalic;
    o.DrawGrid = false;
    o.ShowPeaks = true;
    o.Colours[5] = {0x123456, 3, 1};
    o.Colours[2].LineWidth = 4;
    o.Kind(3) = {1, 1, false, "Channel", "Intensity"};
    SavePlot2dOptions(o);
    // Values as the stored configuration names them.
    EXPECT_EQ(stored(kPlotOptionsKey, "PlotColour6"), RegValue::fromDWord(0x123456));
    // The style flags are stored as one binary byte, not as a DWord: bold and italic together give
    // 3. Registry names count colours from 1, so Colours[5] above is PlotColour6, while kinds are
    // already counted from 1 and keep their number.
    EXPECT_EQ(stored(kPlotOptionsKey, "PlotFontStyle"), RegValue::fromBinary(std::string(1, '\x03')));
    EXPECT_EQ(stored(kPlotOptionsKey, "ScaleFromZero3"), RegValue::fromDWord(0));
    EXPECT_EQ(stored(kPlotOptionsKey, "XAxisLabel3"), RegValue::fromString("Channel"));

    TPlot2dOptions back;
    LoadPlot2dOptions(back);
    o.FontName.resize(50);  // a 60-character name is stored cut to 50
    EXPECT_EQ(back, o);
}

TEST_F(OptionsTest, PrintOptionsDefaultsAndRoundTrip)
{
    TPrintOptions o;
    o.PrintLogo = false;
    LoadPrintOptions(o);
    // Ties the two sources of defaults together: what the loader supplies for an empty key must
    // equal what the constructor sets. A default changed in one place only fails here.
    EXPECT_EQ(o, TPrintOptions());
    EXPECT_TRUE(o.PrintLogo && o.PrintTitle && o.PrintGrid);
    EXPECT_FALSE(o.PrintProperties || o.PrintFilename || o.UseScreenOptions);
    o.PrintFilename = true;
    o.UseScreenOptions = true;
    o.Colours[7] = {0xABCDEF, 2, 1};
    SavePrintOptions(o);
    TPrintOptions back;
    LoadPrintOptions(back);
    EXPECT_EQ(back, o);
    // A window's copy is all zero until its print form was shown.
    EXPECT_FALSE(TPrintOptions::zeroed().PrintLogo);
    // An all-zero copy differs from a default-constructed one, where PrintLogo is true, so the two
    // must not be used in place of each other.
    EXPECT_EQ(TPrintOptions::zeroed().Colours[0].LineWidth, 0);
}

TEST_F(OptionsTest, WindowFormShowsTheKindsPageOnly)
{
    // Tab 0 is common and tab k belongs to kind k, so kind 2 shows tabs 0 and 2. Kind -1 shows all
    // ten.
    struct Case { int kind; std::vector<bool> visible; } cases[] = {
        {2, {true, false, true, false, false, false, false, false, false, false}},
        {-1, std::vector<bool>(10, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TFormPlotOptions form(nullptr, c.kind, TPlot2dOptions(), {});
        auto* pages = child<QTabWidget>(&form, "PageControl");
        ASSERT_EQ(pages->count(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(pages->isTabVisible(i), c.visible[i]) << i;
        EXPECT_EQ(form.windowTitle(), "Current 2D Plot Options");
    }
}

TEST_F(OptionsTest, LineStyleForcesWidthOne)
{
    TFormPlotOptions form(nullptr, 1, TPlot2dOptions(), {});
    // The list runs in the order of the Colours array, so index 0 is the background and index 3 is
    // Plot 1.
    auto* entries = child<QComboBox>(&form, "ComboBoxColorObjects");
    auto* style = child<QComboBox>(&form, "ComboBoxLineStyle");
    auto* width = child<TFloSpEdit>(&form, "FloSpEditLineWidth");
    // "Background" is selected first: no line controls.
    EXPECT_EQ(entries->currentIndex(), 0);
    EXPECT_FALSE(style->isEnabled());
    EXPECT_FALSE(width->isEnabled());
    entries->setCurrentIndex(3);  // Plot 1
    EXPECT_TRUE(style->isEnabled());
    // A width other than 1 has to be set first, or the drop to 1 on choosing a dash would not
    // show.
    width->SetValue(5);
    style->setCurrentIndex(2);  // "Line, Dash"
    EXPECT_EQ(width->GetValueInt(), 1);
    EXPECT_FALSE(width->isEnabled());
    // Going back to a solid line unlocks the width but does not bring back the earlier 5.
    style->setCurrentIndex(0);  // "Line, Solid"
    EXPECT_TRUE(width->isEnabled());
    EXPECT_EQ(width->GetValueInt(), 1);
    entries->setCurrentIndex(0);
    EXPECT_FALSE(style->isEnabled());
    EXPECT_EQ(style->itemText(7), "Points, Cross");
}

TEST_F(OptionsTest, WindowFormApplyOkAndCancel)
{
    std::vector<TPlot2dOptions> applied;
    // Each form reports into the same list, so its size counts the hand-backs across both blocks:
    // one from Apply, then a second from OK.
    auto make = [&] {
        return std::make_unique<TFormPlotOptions>(nullptr, 2, TPlot2dOptions(),
                                                  [&](const TPlot2dOptions& o) { applied.push_back(o); });
    };
    {
        auto form = make();
        child<QCheckBox>(form.get(), "CheckBoxShowGrid")->setChecked(false);
        auto* channels = form->findChild<QGroupBox*>("RadioGroupLifetimeXAxis")->findChildren<QRadioButton*>()[1];
        // click() rather than setChecked(), so that the button's clicked signal is sent as it is
        // for an operator. The choice also rewrites the axis label at once, before Apply.
        channels->click();
        EXPECT_EQ(child<QLineEdit>(form.get(), "EditXAxisLabel2")->text(), "Channels");
        QTest::mouseClick(child<QPushButton>(form.get(), "ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_FALSE(applied[0].DrawGrid);
        EXPECT_EQ(applied[0].Kind(2).XScale, 1);
        EXPECT_EQ(applied[0].Kind(2).XAxisLabel, "Channels");
        // Cancel afterwards hands nothing more back.
        form->reject();
        EXPECT_EQ(applied.size(), 1u);
    }
    {
        auto form = make();
        child<QCheckBox>(form.get(), "CheckBoxShowCursor")->setChecked(true);
        form->accept();
        ASSERT_EQ(applied.size(), 2u);
        EXPECT_TRUE(applied[1].ShowCursor);
        // Kinds 1 and 8 have their pages hidden in a form for kind 2, yet OK hands back their X
        // scales too. The options travel as a whole, not just the visible kind.
        EXPECT_EQ(applied[1].Kind(1).XScale, 3);  // "Wavelength" stores 3
        EXPECT_EQ(applied[1].Kind(8).XScale, 2);  // "Temperature" stores 2
    }
    // OK in the window form leaves the stored defaults alone.
    EXPECT_FALSE(stored(kPlotOptionsKey, "ShowCursor").has_value());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(OptionsTest, SaveAsDefaultAsksFirst)
{
    TFormPlotOptions form(nullptr, 2, TPlot2dOptions(), {});
    child<QCheckBox>(&form, "CheckBoxShowCursor")->setChecked(true);
    auto* save = child<QPushButton>(&form, "ButtonSaveAsDefault");
    // No comes first, while the value is still absent. After a Yes, the check for an absent value
    // could no longer tell whether No had held the write back.
    ui.answerMessage(MrNo);
    save->click();
    EXPECT_FALSE(stored(kPlotOptionsKey, "ShowCursor").has_value());
    ui.answerMessage(MrYes);
    save->click();
    EXPECT_EQ(stored(kPlotOptionsKey, "ShowCursor"), RegValue::fromDWord(1));
    // Two messages for two clicks: the question is asked again each time and the earlier answer is
    // not remembered.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Are you sure you wish to overwrite the default plot options?");
    EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::YesNo);
}

TEST_F(OptionsTest, DefaultsFormWritesOnOkOnly)
{
    {
        auto form = TFormPlotOptions::CreateDefaults(nullptr);
        EXPECT_EQ(form->windowTitle(), "Default 2D Plot Options");
        EXPECT_TRUE(child<QPushButton>(form.get(), "ButtonApply")->isHidden());
        EXPECT_TRUE(child<QPushButton>(form.get(), "ButtonSaveAsDefault")->isHidden());
        child<QCheckBox>(form.get(), "CheckBoxShowGrid")->setChecked(false);
        // Cancel comes first, with a changed box, so that the absent value shows the change was
        // dropped. The second block then makes the same change and keeps it through OK.
        form->reject();
        EXPECT_FALSE(stored(kPlotOptionsKey, "DrawGrid").has_value());
    }
    {
        auto form = TFormPlotOptions::CreateDefaults(nullptr);
        child<QCheckBox>(form.get(), "CheckBoxShowGrid")->setChecked(false);
        // The colour answer waits until ButtonChangeColour is clicked and then goes to the entry
        // selected at that moment, here index 1.
        ui.answerColour(0x00FF00);
        child<QComboBox>(form.get(), "ComboBoxColorObjects")->setCurrentIndex(1);
        child<QPushButton>(form.get(), "ButtonChangeColour")->click();
        form->accept();
    }
    TPlot2dOptions o;
    LoadPlot2dOptions(o);
    EXPECT_FALSE(o.DrawGrid);
    EXPECT_EQ(o.Colours[1].Colour, 0x00FF00u);
}

TEST_F(OptionsTest, FontChoiceIsCutTo50Characters)
{
    std::vector<TPlot2dOptions> applied;
    TFormPlotOptions form(nullptr, 1, TPlot2dOptions(),
                          [&](const TPlot2dOptions& o) { applied.push_back(o); });
    FontChoice f;
    f.family = QString(60, 'X');
    f.bold = true;
    ui.answerFont(f);
    child<QPushButton>(&form, "ButtonChangeFont")->click();
    // The cut already shows in the preview, before OK, so the operator sees the name that will be
    // kept. It is the same limit of 50 that the registry save applies.
    EXPECT_EQ(child<QLabel>(&form, "PanelFontPreview")->text(), QString(50, 'X'));
    form.accept();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].FontName, std::string(50, 'X'));
    EXPECT_EQ(applied[0].FontStyle, kFontBold);
}

// The options keep their texts in Latin-1. An axis label typed beyond it,
// on any kind's page, stops Apply, OK and Save as Default with a box that
// names the label and the characters; nothing is handed back or stored, and
// the form stays open with the typing for the operator to mend. A font
// whose name Latin-1 cannot hold is refused the same way, the font before
// kept.
TEST_F(OptionsTest, TextLatin1CannotHoldIsRefusedByNameNotStoredAsQuestionMarks)
{
    // A Greek letter, three Cyrillic letters and the euro sign. The euro belongs here because
    // Latin-1 lacks it, although Windows-1252 has it.
    const QString typed = QString::fromUtf8("\u03a9\u0433\u0430\u0437\u20ac");
    std::vector<TPlot2dOptions> applied;
    // Set once for the whole test: the boxes are answered without a queued reply, and the clear()
    // calls below do not need to be followed by setting it again.
    ui.setAutoAnswerMessages(true);
    for (int kind = 1; kind <= kPlotKinds; ++kind)
        for (const char* axis : {"X", "Y"})
            for (const char* button : {"ButtonApply", "ButtonOk", "ButtonSaveAsDefault"}) {
                SCOPED_TRACE(testing::Message() << kind << " " << axis << " " << button);
                TFormPlotOptions form(nullptr, kind, TPlot2dOptions(),
                                      [&](const TPlot2dOptions& o) { applied.push_back(o); });
                form.show();
                auto* tabs = form.findChild<QTabWidget*>();
                // Builds names such as EditXAxisLabel2. The temporary byte array behind
                // constData() lives until the full expression ends, which is long enough for the
                // lookup.
                auto* edit = child<QLineEdit>(&form, QStringLiteral("Edit%1AxisLabel%2").arg(axis).arg(kind)
                                                         .toLatin1().constData());
                // setCurrentWidget takes the tab page itself, and the edit sits two levels below
                // it. Nesting the edit deeper or shallower in the form means changing this climb,
                // or the page would not come to the front for the mouse click.
                tabs->setCurrentWidget(edit->parentWidget()->parentWidget());
                QTest::mouseClick(edit, Qt::LeftButton);
                edit->selectAll();
                test::typeText(edit, typed);
                ASSERT_EQ(edit->text(), typed);
                ui.clear();
                QTest::mouseClick(child<QPushButton>(&form, button), Qt::LeftButton);
                // Exactly one box, and it is the refusal. For Save as Default this also shows that
                // the text is checked before the overwrite question is asked.
                ASSERT_EQ(ui.messages().size(), 1u);
                EXPECT_TRUE(ui.messages()[0].text.contains(
                    QStringLiteral("%1 %2 axis label").arg(QString::fromLatin1(kPlotKindCaptions[kind - 1]), axis)))
                    << ui.messages()[0].text.toStdString();
                EXPECT_TRUE(ui.messages()[0].text.contains(typed)) << ui.messages()[0].text.toStdString();
                EXPECT_TRUE(applied.empty());
                EXPECT_TRUE(form.isVisible());
                EXPECT_EQ(edit->text(), typed);
                // The font name is valid here, so its absence shows that one bad label holds back
                // the whole set rather than just its own value.
                EXPECT_FALSE(stored(kPlotOptionsKey, "FontName").has_value());
            }

    // The font is refused when it is picked, not at OK. The form therefore still holds a valid
    // name, and accept() goes through and hands back the old font.
    TFormPlotOptions form(nullptr, 1, TPlot2dOptions(), [&](const TPlot2dOptions& o) { applied.push_back(o); });
    const QString shown = child<QLabel>(&form, "PanelFontPreview")->text();
    FontChoice f;
    f.family = QString::fromUtf8("\u5b8b\u4f53");
    ui.clear();
    ui.answerFont(f);
    child<QPushButton>(&form, "ButtonChangeFont")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith("The Font name cannot store these characters: " + f.family))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(child<QLabel>(&form, "PanelFontPreview")->text(), shown);
    form.accept();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].FontName, TPlot2dOptions().FontName);
}

TEST_F(OptionsTest, PrintFormDefaultsAndScreenColours)
{
    QPrinter printer(QPrinter::HighResolution);
    TFormPrint form(nullptr, &printer);
    EXPECT_TRUE(child<QCheckBox>(&form, "CheckBoxPrintLogo")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&form, "CheckBoxPrintTitle")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&form, "CheckBoxPrintGrid")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&form, "CheckBoxPrintFilename")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&form, "CheckBoxPrintProperties")->isEnabled());
    auto* group = child<QGroupBox>(&form, "GroupBox3");
    auto* style = child<QComboBox>(&form, "ComboBoxLineStyle");
    auto* screen = child<QCheckBox>(&form, "CheckBoxUseScreenOptions");
    EXPECT_TRUE(group->isEnabled());
    screen->click();
    EXPECT_FALSE(group->isEnabled());
    screen->click();
    EXPECT_TRUE(group->isEnabled());
    // Enabling the group again must not enable the line style along with it: the style has its own
    // disabled state, which follows the selected entry.
    EXPECT_FALSE(style->isEnabled());  // "Background" still selected
    EXPECT_EQ(style->currentText(), "Line, Solid");

    // Without a printer the PDF printer says where its file goes.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    TFormPrint pdfForm(nullptr, &pdf);
    EXPECT_TRUE(child<QLabel>(&pdfForm, "LabelPrinterDetials")->text().startsWith("PDF file in "));
}

TEST_F(OptionsTest, PrintFormCancelWritesNothingPrintWritesAll)
{
    QPrinter printer(QPrinter::HighResolution);
    {
        TFormPrint form(nullptr, &printer);
        child<QComboBox>(&form, "ComboBoxColorObjects")->setCurrentIndex(4);
        ui.answerColour(0x0000FF);
        child<QPushButton>(&form, "ButtonChangeColor")->click();
        form.reject();
        TPrintOptions kept;
        // Settings are read after reject() on purpose: cancelling keeps the edit in the form
        // object and only skips the registry. List index 4 is Colours[4], stored as PlotColour5.
        form.GetSettings(kept);
        EXPECT_EQ(kept.Colours[4].Colour, 0x0000FFu);  // the edit stays in the form
        EXPECT_FALSE(stored(kPrintOptionsKey, "PlotColour5").has_value());
    }
    {
        TFormPrint form(nullptr, &printer);
        child<QCheckBox>(&form, "CheckBoxPrintFilename")->setChecked(true);
        form.accept();
    }
    EXPECT_EQ(stored(kPrintOptionsKey, "PrintFilename"), RegValue::fromDWord(1));
    // Nobody touched entry 17, yet its width is stored: accepting writes the full set, not only
    // the values that changed.
    EXPECT_EQ(stored(kPrintOptionsKey, "LineWidth18"), RegValue::fromDWord(1));
}

// The picture's sides are taken as typed or refused naming the side: never
// the screen's size or the nearest bound put in their place. The screen's
// size shows until the operator types another.
TEST_F(OptionsTest, MetafileSizesTakeWhatIsTypedOrRefuseIt)
{
    ui.setAutoAnswerMessages(true);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    struct Case {
        const char* field;
        const char* typed;
        const char* refusal; // nullptr: taken
    };
    // 10000 is the upper bound itself and is taken. 99999999999 does not fit a 32-bit int, so it
    // is refused as no valid integer, whereas 20000 can be read and is refused by the range.
    const Case cases[] = {
        {"edWidth", "640", nullptr},
        {"edHeight", "480", nullptr},
        {"edWidth", "10000", nullptr},
        {"edWidth", "abc", "Width: 'abc' is not a valid integer value"},
        {"edWidth", "12.5", "Width: '12.5' is not a valid integer value"},
        {"edHeight", "99999999999", "Height: '99999999999' is not a valid integer value"},
        {"edWidth", "20000", "Width (20000) out of range 1 to 10000"},
        {"edHeight", "0", "Height (0) out of range 1 to 10000"},
        {"edWidth", "-3", "Width (-3) out of range 1 to 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " '" << c.typed << "'");
        TFormMetaFileProperties form(nullptr);
        form.show();
        form.activateWindow();
        QCoreApplication::processEvents();
        auto* w = child<QLineEdit>(&form, "edWidth");
        auto* h = child<QLineEdit>(&form, "edHeight");
        ASSERT_TRUE(w && h);
        // On a screen larger than 10000 in one direction the form starts at the bound, so its
        // first value is one it would accept.
        EXPECT_EQ(w->text().toInt(), std::min(screen.width(), 10000));
        EXPECT_EQ(h->text().toInt(), std::min(screen.height(), 10000));
        auto* edit = child<QLineEdit>(&form, c.field);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        // Letters do not pass the field's keys: the operator pastes them.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Stops the case if the paste did not arrive whole, since the button would then be judged
        // on some other text.
        ASSERT_EQ(edit->text(), QString::fromLatin1(c.typed));
        ui.clear();
        QTest::mouseClick(child<QPushButton>(&form, "Button1"), Qt::LeftButton);
        if (!c.refusal) {
            // Google Test evaluates the streamed text only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(edit == w ? form.GetWidth() : form.GetHeight(), QString::fromLatin1(c.typed).toInt());
            continue;
        }
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.refusal);
        EXPECT_TRUE(form.isVisible());
        // A dialog's result is Rejected from the start, so this alone cannot tell a refusal from a
        // cancel. The visible form in the check before it does that.
        EXPECT_NE(form.result(), QDialog::Accepted);
        // Cancel leaves without a word.
        ui.clear();
        // The refused text is still in the field, so this shows that Cancel does not check it.
        QTest::mouseClick(child<QPushButton>(&form, "Button2"), Qt::LeftButton);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

} // namespace
