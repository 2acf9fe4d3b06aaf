// Every field of every dialog the operator can open follows the typed-value
// rules. The program is started with the shipped configuration and every
// item of the main window's menu bar is chosen, then, with a plot window of
// each kind made by the model's own factory, every item that window brings;
// each dialog it opens (and each dialog that a "..." button of it opens, or
// that comes up modal while it is tried) is searched for its fields:
// - a field that takes a number is the float spin edit; each one is given
//   the table of texts it must refuse and must refuse each, naming itself,
//   with the dialog left open;
// - every other field the operator types into is given pasted text that
//   Latin-1 cannot hold, and must refuse it naming itself;
// - a field of any other kind (a spin box, an edit with a validator or a
//   mask, a text area) fails;
// - Cancel leaves, also with a refused text in a field.
// No field is named here: one that a dialog gains joins the table.
#include "core/TAnisoContainer.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/PlotWindow.h"
#include "core/TTimeScan.h"
#include "platform/Clock.h"
#include "platform/StorableText.h"
#include "ScriptedUi.h"
#include "ShellTestSupport.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "widgets/TFloSpEdit.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>

namespace {

using vexa::test::decay;
using vexa::test::spectrum;

// An operator who opens an ASCII file where one is asked for and leaves
// every other file, printer, colour and font dialog with Cancel; message
// boxes are answered with their first button.
class WalkingUi : public vexa::test::ScriptedUi {
public:
    QString asciiFile;
    std::optional<QString> openFileName(const vexa::FileDialogCall&) override { return std::nullopt; }
    std::optional<QStringList> openFileNames(const vexa::FileDialogCall& call) override
    {
        if (call.filter.contains(QLatin1String("*.txt")))
            return QStringList{asciiFile};
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const vexa::FileDialogCall&) override { return std::nullopt; }
    std::optional<QString> folderName(const vexa::FileDialogCall&) override { return std::nullopt; }
    std::optional<uint32_t> chooseColour(uint32_t) override { return std::nullopt; }
    std::optional<vexa::FontChoice> chooseFont(const vexa::FontChoice&) override { return std::nullopt; }
    bool choosePrinter(QPrinter&) override { return false; }
};

// Every item of a menu and its sub-menus that the operator can reach.
void collect(QMenu* menu, std::vector<QPointer<QAction>>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        if (QMenu* sub = a->menu())
            collect(sub, out);
        else
            out.emplace_back(a);
    }
}

// Brings the tab pages holding the widget to the front, as the operator
// clicks their tabs; false when a tab on the way is hidden or disabled (the
// operator cannot reach the widget).
bool showPageOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                const int i = tabs->indexOf(p);
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    return false;
                tabs->setCurrentIndex(i);
            }
    return true;
}

bool typedInto(const QLineEdit* e)
{
    return e->isVisible() && e->isEnabled() && !e->isReadOnly();
}

QString plainText(const QAbstractButton* b)
{
    QString t = b->text();
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

// The texts a number field is given, and whether the field must refuse
// each: those that are no number always, the others where the field's kind
// (whole numbers) or its range refuses them.
struct BadNumber {
    QString text;
    double value; // NaN: no number
};

const std::vector<BadNumber>& badNumbers()
{
    static const std::vector<BadNumber> table = {
        {QStringLiteral("1e400"), NAN},
        {QStringLiteral("nan"), NAN},
        {QStringLiteral("inf"), NAN},
        {QStringLiteral("-0"), -0.0},
        {QStringLiteral("99999999999"), 99999999999.0},
        {QStringLiteral("2.5"), 2.5},
        // Too many characters: a number longer than any a field holds.
        {QStringLiteral("1") + QString(400, QLatin1Char('0')), NAN},
        {QStringLiteral("5\u0416"), NAN},
        {QStringLiteral("12 abc"), NAN},
    };
    return table;
}

bool mustRefuse(const TFloSpEdit& e, const BadNumber& bad)
{
    if (std::isnan(bad.value))
        return true;
    const bool whole = e.DecPlaces() <= 0;
    if (whole && (bad.value != std::nearbyint(bad.value) || std::fabs(bad.value) > INT_MAX))
        return true;
    return !e.Number().InRange(bad.value);
}

class EveryFieldTest : public ::testing::Test {
protected:
    EveryFieldTest()
    {
        ui.setAutoAnswerMessages(true);
        QFile file(dir.filePath(QStringLiteral("columns.txt")));
        file.open(QIODevice::WriteOnly);
        file.write("1 10 100\n2 20 200\n3 30 300\n4 40 400\n");
        ui.asciiFile = file.fileName();
    }
    ~EveryFieldTest() override { program->Close(); }

    // The button a press of Enter in the dialog presses.
    static QPushButton* defaultButton(QDialog& d)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled())
                return b;
        return nullptr;
    }
    static QPushButton* cancelButton(QDialog& d)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled()
                && (plainText(b).compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0
                    || plainText(b).compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0))
                return b;
        return nullptr;
    }

    // Brings the text into the field as the operator pastes it.
    static void paste(QLineEdit* e, const QString& text)
    {
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    }

    // Gives the field the text, presses the dialog's default button (a
    // click, or Enter in the field) and expects one refusal that names the
    // field, the dialog open and the text still there to mend.
    void expectRefused(QDialog& dialog, QLineEdit* edit, const QString& text, const QString& name)
    {
        const QPointer<QDialog> d(&dialog);
        const QPointer<QLineEdit> e(edit);
        const QString before = e->text();
        paste(e, text);
        ASSERT_EQ(e->text(), text);
        ui.clear();
        const bool enter = ++presses % 2 == 0;
        QPushButton* button = defaultButton(*d);
        SCOPED_TRACE(enter || !button ? "Enter" : "click on " + plainText(button).toStdString());
        if (enter || !button)
            QTest::keyClick(e, Qt::Key_Return);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (d && !d->isVisible() && d->result() == QDialog::Accepted)
            d->setResult(QDialog::Rejected); // the program is not to act on the text taken
        ASSERT_TRUE(d && e && d->isVisible()) << "the dialog closed";
        ASSERT_EQ(ui.messages().size(), 1u) << "refused without a word, or told more than once";
        const QString told = ui.messages().front().text;
        EXPECT_TRUE(namesField(told, text, name)) << '"' << told.toStdString() << "\" names no field '"
                                                  << name.toStdString() << "'";
        EXPECT_EQ(e->text(), text) << "the typing was not kept to mend";
        paste(e, before);
        ui.clear();
    }

    // A refusal names the field by its label, or, where a window calls the
    // field by a name of its own, in one of the program's forms that name
    // it: "<field>: '<typed>' is not a valid ..." or "The <field> cannot
    // store these characters: ...".
    static bool namesField(const QString& told, const QString& typed, const QString& label)
    {
        if (!label.isEmpty() && told.contains(label))
            return true;
        const int at = told.indexOf(QStringLiteral(": '") + typed + QLatin1Char('\''));
        if (at > 0 && !told.left(at).trimmed().isEmpty())
            return true;
        const QString unstorable = vexa::unstorableTextMessage(QStringLiteral("\x01"), vexa::unstorableCharacters(typed));
        const QStringList around = unstorable.split(QLatin1Char('\x01'));
        return around.size() == 2 && told.startsWith(around[0]) && told.endsWith(around[1])
               && told.size() > unstorable.size();
    }

    // Answers, at every turn of the event loop while it lives, the modal
    // dialog that has come up and is not already being tried: a dialog
    // opened from a dialog runs its own loop inside the one trying its
    // parent, and a timer does not fire again inside its own handler, so
    // each level has its hand.
    class Hand {
    public:
        explicit Hand(std::function<void()> tick)
        {
            timer_.setInterval(0);
            QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
            timer_.start();
        }

    private:
        QTimer timer_;
    };

    void answerModal(int depth)
    {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || std::count(trying.begin(), trying.end(), m))
            return;
        auto* d = qobject_cast<QDialog*>(m);
        if (!d) {
            ADD_FAILURE() << "a modal window that is no dialog: " << m->metaObject()->className();
            m->close();
            return;
        }
        // A dialog that Cancel did not take away is put away, once told.
        if (std::count(left.begin(), left.end(), d) || depth > 4) {
            d->done(QDialog::Rejected);
            return;
        }
        examine(*d, depth);
    }

    // Opens whatever `act` opens, modal or not, and examines each dialog:
    // a modal one from inside its own event loop.
    void openEach(const std::function<void()>& act, int depth)
    {
        std::set<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                before.insert(t);
        {
            Hand hand([this, depth] { answerModal(depth); });
            act();
            QCoreApplication::processEvents();
        }
        std::vector<QPointer<QDialog>> opened;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(t); d && d->isVisible() && !before.count(d))
                opened.emplace_back(d);
        for (const QPointer<QDialog>& d : opened)
            if (d && d->isVisible() && !std::count(trying.begin(), trying.end(), d.data()))
                examine(*d, depth);
    }

    void examine(QDialog& d, int depth)
    {
        const QString which = QString::fromLatin1(d.metaObject()->className()) + QStringLiteral(" \"")
                              + d.windowTitle() + QStringLiteral("\"");
        SCOPED_TRACE(which.toStdString());
        const QPointer<QDialog> alive(&d);
        trying.push_back(&d);
        {
            // What the dialog opens modal while it is tried is tried too.
            Hand hand([this, depth] { answerModal(depth + 1); });
            if (examined.insert(which).second) {
                d.activateWindow();
                QCoreApplication::processEvents();
                examineFields(d);
                // The dialogs its "..." buttons open.
                if (depth < 3)
                    for (const QPointer<QPushButton>& b : buttons(d)) {
                        if (!alive || !b || !b->isVisible() || !b->isEnabled()
                            || !plainText(b).endsWith(QLatin1String("...")))
                            continue;
                        SCOPED_TRACE(plainText(b).toStdString());
                        openEach([b] { QTest::mouseClick(b, Qt::LeftButton); }, depth + 1);
                    }
            }
            if (alive)
                leave(d);
        }
        trying.pop_back();
        if (alive)
            left.emplace_back(&d);
    }

    static std::vector<QPointer<QPushButton>> buttons(QDialog& d)
    {
        std::vector<QPointer<QPushButton>> out;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            out.emplace_back(b);
        return out;
    }

    void examineFields(QDialog& d)
    {
        // A text area the operator types into has no rule here yet.
        for (QWidget* area : d.findChildren<QWidget*>())
            if ((qobject_cast<QTextEdit*>(area) && !static_cast<QTextEdit*>(area)->isReadOnly())
                || (qobject_cast<QPlainTextEdit*>(area) && !static_cast<QPlainTextEdit*>(area)->isReadOnly()))
                ADD_FAILURE() << "a field of no kind the rules know: " << area->metaObject()->className() << " "
                              << area->objectName().toStdString();
        const QPointer<QDialog> alive(&d);
        for (const QPointer<QLineEdit>& e : lineEdits(d)) {
            if (!alive || !e)
                return;
            if (!showPageOf(e))
                continue;
            // A combo box's own edit is the combo box's field.
            QWidget* field = qobject_cast<QComboBox*>(e->parentWidget()) ? e->parentWidget() : e.data();
            if (!typedInto(e) || !field->isVisible())
                continue;
            if (e->inherits("TFloSpEdit")) {
                auto* number = static_cast<TFloSpEdit*>(e.data());
                if (number->EditorEnabled())
                    tryNumber(d, *number);
                continue;
            }
            // A number typed anywhere else would keep its own rules.
            const bool spinBox = qobject_cast<QAbstractSpinBox*>(e->parentWidget()) != nullptr;
            if (spinBox || e->validator() || !e->inputMask().isEmpty()) {
                QWidget* shown = spinBox ? e->parentWidget() : field;
                ADD_FAILURE() << "a field of no kind the rules know: " << shown->metaObject()->className() << " "
                              << shown->objectName().toStdString() << " '" << vexa::FieldLabel(shown).toStdString()
                              << "'";
                continue;
            }
            ++textFields;
            const QString name = vexa::FieldLabel(field);
            SCOPED_TRACE(std::string(field->metaObject()->className()) + " " + field->objectName().toStdString()
                         + " '" + name.toStdString() + "'");
            // Within the characters the field holds: text beyond them is
            // cut as it is typed or pasted, in sight.
            expectRefused(d, e, QStringLiteral("PMT\u0416").right(std::min(4, e->maxLength())), name);
        }
    }

    void tryNumber(QDialog& d, TFloSpEdit& e)
    {
        const QPointer<QDialog> alive(&d);
        const QPointer<TFloSpEdit> field(&e);
        ++numberFields;
        const QString name = e.Name();
        SCOPED_TRACE(e.objectName().toStdString() + " '" + name.toStdString() + "'");
        EXPECT_FALSE(name.isEmpty()) << "a number field without a name";
        for (const BadNumber& bad : badNumbers()) {
            if (!alive || !field || !alive->isVisible())
                return;
            if (mustRefuse(e, bad)) {
                SCOPED_TRACE(bad.text.left(20).toStdString());
                expectRefused(d, &e, bad.text, name);
            }
        }
    }

    static std::vector<QPointer<QLineEdit>> lineEdits(QDialog& d)
    {
        std::vector<QPointer<QLineEdit>> out;
        for (QLineEdit* e : d.findChildren<QLineEdit*>())
            out.emplace_back(e);
        return out;
    }

    // Cancel leaves, also with a text refused in a field.
    void leave(QDialog& d)
    {
        QPushButton* cancel = cancelButton(d);
        if (!cancel) {
            d.close();
            return;
        }
        for (TFloSpEdit* e : numberEdits(d))
            if (typedInto(e) && e->EditorEnabled()) {
                paste(e, QStringLiteral("nan"));
                break;
            }
        ui.clear();
        const QPointer<QDialog> alive(&d);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(!alive || !alive->isVisible()) << "Cancel did not leave";
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
        if (alive && alive->isVisible())
            alive->close();
    }

    // The float spin edits of the dialog, the card library's own too (a
    // class of the same name built into that library).
    static std::vector<TFloSpEdit*> numberEdits(QDialog& d)
    {
        std::vector<TFloSpEdit*> edits;
        for (QLineEdit* e : d.findChildren<QLineEdit*>())
            if (e->inherits("TFloSpEdit"))
                edits.push_back(static_cast<TFloSpEdit*>(e));
        return edits;
    }

    // The items of the menu bar the operator can reach now.
    std::vector<QPointer<QAction>> reachableItems() const
    {
        std::vector<QPointer<QAction>> items;
        for (QAction* a : main->menuBar()->actions())
            if (QMenu* m = a->menu(); m && a->isVisible() && a->isEnabled())
                collect(m, items);
        return items;
    }

    // Chooses every reachable item of the menu bar once, but those in
    // `skip`.
    void chooseEveryItem(const std::set<QAction*>& skip = {})
    {
        const QPointer<QMdiSubWindow> home = main->mdiArea()->activeSubWindow();
        const std::set<QString> ends = {"ExitItem",          "CloseItem",  "CloseAllItem", "TileVerticallyItem",
                                        "TileHorizontallyItem", "CascadeItem", "ArrangeIconsItem"};
        for (const QPointer<QAction>& item : reachableItems()) {
            if (!item || !item->isVisible() || !item->isEnabled() || ends.count(item->objectName())
                || skip.count(item.data()))
                continue;
            if (item->isCheckable())
                continue; // a switch opens no dialog
            SCOPED_TRACE(item->objectName().toStdString() + " \"" + item->text().toStdString() + "\"");
            openEach([&item] { item->trigger(); }, 0);
            vexa::test::putAwayAfterItem(*main, home);
        }
    }

    // Expects each of the dialog classes among those examined.
    void expectOpened(std::initializer_list<const char*> dialogs) const
    {
        for (const char* d : dialogs)
            EXPECT_TRUE(std::any_of(examined.begin(), examined.end(),
                                    [d](const QString& s) { return s.startsWith(QLatin1String(d) + ' '); }))
                << d << " was not opened; opened: "
                << QStringList(examined.begin(), examined.end()).join(", ").toStdString();
    }

    // Shows the container in the window its factory makes and chooses the
    // items that window brings to the menu bar; those the main window
    // offers alone were walked there.
    void walkWindowOf(std::unique_ptr<TMeasContainer> c)
    {
        std::set<QAction*> before;
        for (const QPointer<QAction>& a : reachableItems())
            before.insert(a.data());
        c->UpdateXRange();
        TMeasContainer* owned = c.release(); // the window owns it
        owned->CreatePlotWindow();
        auto* window = dynamic_cast<QWidget*>(owned->GetPlotWindow());
        ASSERT_NE(window, nullptr);
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            main->mdiArea()->setActiveSubWindow(frame);
        QCoreApplication::processEvents();
        chooseEveryItem(before);
        EXPECT_GT(numberFields, 0);
    }

    QTemporaryDir dir;
    bool configured = vexa::test::shippedConfiguration();
    vexa::ManualClock clock{0, 1};
    vexa::ScopedClock clockScope{clock};
    WalkingUi ui;
    std::unique_ptr<vexa::VexaProgram> program = std::make_unique<vexa::VexaProgram>();
    TQAZAppForm* main = &program->Start({});
    std::set<QString> examined;
    // The dialogs being tried, outermost first, and those already left.
    std::vector<QWidget*> trying;
    std::vector<QPointer<QDialog>> left;
    int presses = 0;
    int numberFields = 0;
    int textFields = 0;
};

TEST_F(EveryFieldTest, MainWindow)
{
    chooseEveryItem();
    EXPECT_GT(numberFields, 20);
    EXPECT_GT(textFields, 0);
    expectOpened({"TImportASCIIContainerDlg", "TWindowOptions"});
}

TEST_F(EveryFieldTest, LifetimeWindow)
{
    auto c = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    c->AddScan(decay("irf", "Instrument Response Time Scan"));
    c->AddScan(decay("sample"));
    walkWindowOf(std::move(c));
    expectOpened({"TDataScaleDlg", "TDataNormaliseDlg", "TDataLTAnisotropyDlg", "TDataFitReconvolDlg",
                  "TDataFitMicellarDlg"});
}

TEST_F(EveryFieldTest, SpectralWindow)
{
    auto c = std::make_unique<TAnisoEmContainer>("Aniso", 1200, "Emission Anisotropy");
    c->AddScan(spectrum("Em1 V-V", "VV Emission Scan"));
    c->AddScan(spectrum("Em1 V-H", "VH Emission Scan"));
    walkWindowOf(std::move(c));
    expectOpened({"TDataCropRangeDlg", "TDataDifferentiateDlg", "TPeakSearchParamsDlg"});
}

TEST_F(EveryFieldTest, MapWindow)
{
    auto map = std::make_unique<TTRESContainer>("T", 1501, "Emission Time Map");
    map->SetMapAxis(500, 530, 10);
    map->SetMapAxisTitles("Em Wavelength", "nm");
    for (int r = 0; r < 4; ++r)
        map->AddScan(decay("D" + std::to_string(r)));
    map->SetAxisTitles("Time", "ns", "Counts");
    walkWindowOf(std::move(map));
}

} // namespace
