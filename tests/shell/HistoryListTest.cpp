/*
 * Checks the recent-files list, which keeps its entries as actions in a menu and stores them in
 * the registry as pairs File0/Name0, File1/Name1 and so on, newest first. Setting the maximum
 * triggers loading, so path, key and menu have to be set before it. The tests look at the list
 * from three sides: the menu's actions, the list's own accessors and the raw registry values.
 */
#include "platform/Registry.h"
#include "shell/THistoryList.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexa::Hive;
using vexa::Registry;

// Must match what the list builds from the path and key given in makeList, since the tests read
// and write the stored values directly.
const std::string kKey = "\\Software\\QAZ\\Pryn\\MRUList";

class HistoryListTest : public ::testing::Test {
protected:
    // The registry is one instance for the whole process, so entries stored by an earlier test
    // would otherwise be loaded here.
    HistoryListTest() { Registry::instance().deleteKey(Hive::CurrentUser, kKey); }

    // A list as the main window makes it: registry path and key, base menu,
    // then the maximum (which loads it).
    std::unique_ptr<THistoryList> makeList(QMenu& menu, int maxItems = 5)
    {
        auto list = std::make_unique<THistoryList>();
        list->SetRegPath("QAZ\\Pryn");
        list->SetRegKey("MRUList");
        list->SetBaseMenu(&menu);
        list->SetMaxItems(maxItems);
        return list;
    }
    // Full paths from the top of the menu down; index 0 is the newest file.
    static std::vector<std::string> files(const THistoryList& l)
    {
        std::vector<std::string> out;
        for (int i = 0; i < l.GetCount(); ++i)
            out.push_back(THistoryList::ItemFileName(l.GetItem(i)));
        return out;
    }
    static std::vector<QString> captions(const THistoryList& l)
    {
        std::vector<QString> out;
        for (int i = 0; i < l.GetCount(); ++i)
            out.push_back(l.GetItem(i)->text());
        return out;
    }
    // The marker text tells a value that does not exist from one stored as an empty string.
    std::string regString(const std::string& name)
    {
        const auto v = Registry::instance().readValue(Hive::CurrentUser, kKey, name);
        return v ? v->data : "<missing>";
    }

    QMenu menu;
};

TEST_F(HistoryListTest, FreshListShowsNoneUntilTheFirstFile)
{
    auto list = makeList(menu);
    // The placeholder takes up a place in the menu but is not counted as an item, hence one action
    // with a count of 0.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "(none)");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetItem(0), nullptr);

    // Still one action afterwards: the first file replaces the placeholder instead of joining it.
    list->AddItem("/data/a.fl", "");
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "a.fl");
    list->AddItem("/data/b.fl", "Bee");
    list->AddItem("/data/c.fl", "&Sea");
    list->AddItem("/data/R&D.fl", "");
    // A caption without an ampersand gets one in front ("Bee" becomes "&Bee"), while "&Sea" stays
    // as given. With no caption the file name is used, and its ampersand is doubled so that Qt
    // shows it instead of underlining the next letter.
    EXPECT_EQ(captions(*list), (std::vector<QString>{"R&&D.fl", "&Sea", "&Bee", "a.fl"}));
    list->AddItem("", "ignored");
    EXPECT_EQ(list->GetCount(), 4);
}

TEST_F(HistoryListTest, ReopenedFileMovesToTopAndFullListDropsTheOldest)
{
    auto list = makeList(menu, 5);
    for (const char* f : {"/d/1.fl", "/d/2.fl", "/d/3.fl"})
        list->AddItem(f, "");
    list->AddItem("/d/1.fl", ""); // third in the list
    EXPECT_EQ(files(*list), (std::vector<std::string>{"/d/1.fl", "/d/3.fl", "/d/2.fl"}));
    // The list holds 1, 3, 2. Files 4 and 5 fill it to five, and 6 then pushes out 2, the entry at
    // the bottom.
    for (const char* f : {"/d/4.fl", "/d/5.fl", "/d/6.fl"})
        list->AddItem(f, "");
    EXPECT_EQ(files(*list), (std::vector<std::string>{"/d/6.fl", "/d/5.fl", "/d/4.fl", "/d/1.fl", "/d/3.fl"}));
    // Matching is exact and case-sensitive.
    list->AddItem("/d/3.FL", "");
    // 3.FL counts as a new file, so it takes the top place and 3.fl drops off the end; the count
    // stays at 5.
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(files(*list).front(), "/d/3.FL");

    list->SetMaxItems(3);
    EXPECT_EQ(files(*list), (std::vector<std::string>{"/d/3.FL", "/d/6.fl", "/d/5.fl"}));
    list->SetMaxItems(0); // ignored
    EXPECT_EQ(list->MaxItems(), 3);
}

TEST_F(HistoryListTest, ClickReportsTheFullFileName)
{
    auto list = makeList(menu);
    std::string clicked;
    list->OnClick = [&](QObject* sender, const std::string& f) {
        EXPECT_EQ(sender, list.get());
        clicked = f;
    };
    list->AddItem("/data/x y.fl", "");
    list->AddItem("/data/z.fs", "");
    // Index 1 is the file added first, because z.fs went on top of it.
    list->GetItem(1)->trigger();
    EXPECT_EQ(clicked, "/data/x y.fl");
}

TEST_F(HistoryListTest, ExistingMenuItemsAreKeptBehindASeparator)
{
    // Added before the list receives the menu, so the list has to place its separator and items
    // after it.
    menu.addAction("Save");
    auto list = makeList(menu);
    list->AddItem("/d/a.fl", "");
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "Save");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(HistoryListTest, StoredListSurvivesARestartAndShrinksOnTheNextStore)
{
    {
        auto list = makeList(menu, 10);
        // Counting down makes f0 the last one added, so it ends on top and is stored as File0.
        for (int i = 9; i >= 0; --i)
            list->AddItem("/d/f" + std::to_string(i) + ".fl", "&" + std::to_string(i + 1) + "  f" + std::to_string(i) + ".fl");
        list->SaveToRegistry();
    }
    EXPECT_EQ(regString("File0"), "/d/f0.fl");
    EXPECT_EQ(regString("Name0"), "&1  f0.fl");
    EXPECT_EQ(regString("File9"), "/d/f9.fl");

    QMenu again;
    auto list = makeList(again, 10);
    ASSERT_EQ(list->GetCount(), 10);
    EXPECT_EQ(files(*list).front(), "/d/f0.fl");
    EXPECT_EQ(captions(*list).front(), "&1  f0.fl");

    list->SetMaxItems(3);
    EXPECT_EQ(regString("File9"), "/d/f9.fl"); // kept until the next store
    // Storing three entries also removes the pairs from index 3 upwards that the longer list had
    // left behind.
    list->SaveToRegistry();
    EXPECT_EQ(regString("File2"), "/d/f2.fl");
    for (const char* gone : {"File3", "Name3", "File9", "Name9"})
        EXPECT_EQ(regString(gone), "<missing>") << gone;
}

TEST_F(HistoryListTest, EmptyListOrPlaceholderPathStoresNothing)
{
    Registry::instance().writeString(Hive::CurrentUser, kKey, "File0", "/keep.fl");
    Registry::instance().writeString(Hive::CurrentUser, kKey, "Name0", "keep.fl");
    {
        QMenu m;
        THistoryList list;
        list.SetBaseMenu(&m);
        list.SetMaxItems(5); // placeholder path: nothing loaded
        EXPECT_EQ(list.GetCount(), 0);
        list.AddItem("/other.fl", "");
        // Without its own path the list must not write, although it holds an item; the reload
        // below still finds /keep.fl.
        list.SaveToRegistry();
    }
    auto list = makeList(menu);
    EXPECT_EQ(files(*list), std::vector<std::string>{"/keep.fl"});
    // A pair with a missing name ends the list when it is read.
    Registry::instance().writeString(Hive::CurrentUser, kKey, "File1", "/no-name.fl");
    QMenu m2;
    auto reread = makeList(m2);
    EXPECT_EQ(reread->GetCount(), 1);
}

} // namespace
