/*
 * Keeps a list of file names as actions at the end of a menu and stores it in the registry between
 * sessions. The setters each try a load, which takes effect only once a menu, a real registry path
 * and the first SetMaxItems() call are in place. Loading feeds the stored pairs through AddItem(),
 * the same path a newly opened file takes. Saving is left to the caller.
 */
#include "shell/THistoryList.h"

#include "platform/Registry.h"

#include "core/FilePath.h"
#include <QAction>
#include <QMenu>

#include <utility>
#include <vector>

namespace {

constexpr const char* kNoneCaption = "(none)";

// Accepts both kinds of separator; a name without one comes back whole.
std::string withoutFolder(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// "R&D.fs" becomes "R&&D.fs", which Qt draws with a single "&".
std::string vexa::menuText(const std::string& s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

TDynamicMenuBase::TDynamicMenuBase(QObject* owner) : QObject(owner) {}

void TDynamicMenuBase::SetRegPath(const std::string& path)
{
    regPath_ = path;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetRegKey(const std::string& key)
{
    regKey_ = key;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetBaseMenu(QMenu* menu)
{
    // The first menu is kept for good; a later call with another one only repeats the load.
    if (!baseMenu_)
        baseMenu_ = menu;
    LoadFromRegistry();
}

void TDynamicMenuBase::SetHelpContext(int n)
{
    // Kept as well as applied, so that newItem() can give it to items made later.
    helpContext_ = n;
    for (int i = 0; i < GetCount(); ++i)
        GetItem(i)->setProperty("helpContext", n);
}

// Counts everything from firstItem_ to the end of the menu, so no other action may be appended
// after the file items. With three commands and a separator in front, firstItem_ is 4 and a menu
// of 6 actions holds 2 files.
int TDynamicMenuBase::GetCount() const
{
    if (!baseMenu_ || firstItem_ < 0)
        return 0;
    const QList<QAction*> items = baseMenu_->actions();
    if (items.size() == 1 && !items[0]->isEnabled())
        return 0;
    return static_cast<int>(items.size()) - firstItem_;
}

QAction* TDynamicMenuBase::GetItem(int i) const
{
    if (GetCount() < 1 || i < 0 || i >= GetCount())
        return nullptr;
    return baseMenu_->actions()[firstItem_ + i];
}

std::string TDynamicMenuBase::ItemFileName(const QAction* item)
{
    return vexa::pathFromQString(item->data().toString());
}

QAction* TDynamicMenuBase::newItem()
{
    QAction* a = baseMenu_->addAction(QString());
    a->setProperty("helpContext", helpContext_);
    // The name is read from the action at the click, not captured here, because AddItem() moves
    // files from one action to another.
    connect(a, &QAction::triggered, this, [this, a] {
        if (OnClick)
            OnClick(this, ItemFileName(a));
    });
    return a;
}

std::string TDynamicMenuBase::registryKey() const
{
    return "\\Software\\" + regPath_ + "\\" + regKey_;
}

// Adds to the items already listed and does not clear them first. Reading ends at the first index
// whose file value is missing or not a string, or whose name value is, when names are in use.
void TDynamicMenuBase::LoadFromRegistry()
{
    if (!IsLoaded() || !registryUsable())
        return;
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = registryKey();
    if (!reg.keyExists(vexa::Hive::CurrentUser, key))
        return;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0;; ++i) {
        const auto file = reg.readValue(vexa::Hive::CurrentUser, key, filePrefix_ + std::to_string(i));
        if (!file || file->type != vexa::RegType::String)
            break;
        std::string name;
        if (useNames_) {
            const auto n = reg.readValue(vexa::Hive::CurrentUser, key, namePrefix_ + std::to_string(i));
            if (!n || n->type != vexa::RegType::String)
                break;
            name = n->data;
        }
        pairs.emplace_back(file->data, name);
    }
    // AddItem() puts each file on top, so the pairs go in backwards: stored a, b, c are added as
    // c, b, a and show as a, b, c. If more are stored than fit, the oldest drop out.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        AddItem(it->first, it->second);
}

void TDynamicMenuBase::SaveToRegistry()
{
    // An empty list writes nothing and leaves the stored values as they are.
    const int count = GetCount();
    if (count <= 0 || !registryUsable())
        return;
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = registryKey();
    reg.createKey(vexa::Hive::CurrentUser, key);
    for (int i = 0; i < count; ++i) {
        QAction* item = GetItem(i);
        reg.writeString(vexa::Hive::CurrentUser, key, filePrefix_ + std::to_string(i), ItemFileName(item));
        if (useNames_)
            reg.writeString(vexa::Hive::CurrentUser, key, namePrefix_ + std::to_string(i),
                            vexa::pathFromQString(item->text()));
    }
    // Removes what a longer list left behind. With 3 items now and 5 stored before, indexes 3 and
    // 4 are deleted and the failure at 5 ends the loop.
    for (int i = count;; ++i) {
        if (!reg.deleteValue(vexa::Hive::CurrentUser, key, filePrefix_ + std::to_string(i)))
            break;
        reg.deleteValue(vexa::Hive::CurrentUser, key, namePrefix_ + std::to_string(i));
    }
}

// ---------------------------------------------------------------------------

THistoryList::THistoryList(QObject* owner) : TDynamicMenuBase(owner) {}

int THistoryList::GetCount() const
{
    return TDynamicMenuBase::GetCount();
}

void THistoryList::SetBaseMenu(QMenu* menu)
{
    // The placeholder goes in before the base call, because that call may load files and AddItem()
    // then takes it out again.
    if (!baseMenu_ && menu && menu->actions().isEmpty())
        menu->addAction(kNoneCaption)->setEnabled(false);
    TDynamicMenuBase::SetBaseMenu(menu);
}

void THistoryList::AddItem(const std::string& fileName, const std::string& caption)
{
    if (fileName.empty() || !baseMenu_)
        return;
    // The first file fixes where the list begins. A lone disabled entry is removed, and a
    // separator is added only if other entries remain: after three commands it takes index 3 and
    // the files start at 4.
    if (GetCount() == 0) {
        QList<QAction*> items = baseMenu_->actions();
        if (items.size() == 1 && !items[0]->isEnabled()) {
            baseMenu_->removeAction(items[0]);
            delete items[0];
        }
        if (!baseMenu_->actions().isEmpty())
            baseMenu_->addSeparator();
        firstItem_ = static_cast<int>(baseMenu_->actions().size());
    }
    int pos = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (ItemFileName(GetItem(i)) == fileName) {
            pos = i;
            break;
        }
    }
    // A new file gets a fresh action while there is room; in a full list it reuses the last one,
    // whose file is dropped.
    if (pos < 0) {
        if (GetCount() < maxItems_)
            newItem();
        pos = GetCount() - 1;
    }
    // Moves contents, not actions, working upwards from pos so that each entry is copied before it
    // is overwritten. Adding c to a, b, c, d starts at 2 and gives c, a, b, d.
    for (int i = pos; i > 0; --i) {
        QAction* to = GetItem(i);
        const QAction* from = GetItem(i - 1);
        to->setText(from->text());
        to->setData(from->data());
        to->setStatusTip(from->statusTip());
    }
    // File names and the captions made from them are in the file system's
    // encoding, as the operating system gives them.
    const auto text = vexa::pathToQString;
    QString shown;
    if (caption.empty())
        shown = text(vexa::menuText(withoutFolder(fileName)));
    else if (caption.find('&') != std::string::npos)
        shown = text(caption);
    else
        shown = "&" + text(caption);
    QAction* top = GetItem(0);
    top->setText(shown);
    top->setData(text(fileName));
    top->setStatusTip(text(fileName));
}

void THistoryList::SetMaxItems(int n)
{
    if (n < 1)
        return;
    // Cuts from the end of the menu, where the oldest files are. As n is at least 1, one file
    // always remains and firstItem_ stays valid.
    while (GetCount() > n) {
        QAction* last = baseMenu_->actions().last();
        baseMenu_->removeAction(last);
        delete last;
    }
    // Both the limit and loaded_ are set before the load: AddItem() applies the limit, and
    // LoadFromRegistry() returns at once while IsLoaded() is false.
    maxItems_ = n;
    if (!loaded_) {
        loaded_ = true;
        LoadFromRegistry();
    }
}
