#pragma once
// The recent-files list: menu items below a base menu, most recent first,
// each carrying the full file name (the item's data and status tip) and a
// caption; kept in HKEY_CURRENT_USER "\Software\<RegPath>\<RegKey>" as
// string values File0, Name0, File1, Name1, ...

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QMenu;

class TDynamicMenuBase : public QObject {
    Q_OBJECT
public:
    // RegPath's initial value; it disables loading and saving.
    static constexpr const char* kPlaceholderPath = "Company\\Program Name";

    explicit TDynamicMenuBase(QObject* owner = nullptr);

    const std::string& RegPath() const { return regPath_; }
    const std::string& RegKey() const { return regKey_; }
    void SetRegPath(const std::string& path);
    void SetRegKey(const std::string& key);
    QMenu* BaseMenu() const { return baseMenu_; }
    virtual void SetBaseMenu(QMenu* menu);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int n);

    virtual bool IsLoaded() const = 0;
    // Number of file items (0 while only "(none)" is shown).
    virtual int GetCount() const;
    // File item i (nullptr when out of range).
    QAction* GetItem(int i) const;
    // The full file name an item stands for.
    static std::string ItemFileName(const QAction* item);
    // Puts a file at the top (moving it when listed). caption: shown as given
    // when it holds "&", with "&" put in front otherwise; empty: the file name
    // without its folder (an "&" in it shows as "&").
    virtual void AddItem(const std::string& fileName, const std::string& caption) = 0;

    void LoadFromRegistry();
    void SaveToRegistry();

    // Fired with the item's full file name when an item is clicked.
    std::function<void(QObject* sender, const std::string& fileName)> OnClick;

protected:
    QAction* newItem();
    std::string registryKey() const;
    bool registryUsable() const { return baseMenu_ && regPath_ != kPlaceholderPath; }

    std::string regPath_ = kPlaceholderPath;
    std::string regKey_;
    QMenu* baseMenu_ = nullptr;
    int firstItem_ = -1;
    bool useNames_ = true;
    std::string filePrefix_ = "File";
    std::string namePrefix_ = "Name";
    int helpContext_ = 0;
};

class THistoryList : public TDynamicMenuBase {
    Q_OBJECT
public:
    explicit THistoryList(QObject* owner = nullptr);

    bool IsLoaded() const override { return loaded_; }
    int GetCount() const override;
    void SetBaseMenu(QMenu* menu) override;
    void AddItem(const std::string& fileName, const std::string& caption) override;

    int MaxItems() const { return maxItems_; }
    // n below 1 is ignored; otherwise the list is cut to n items at once.
    // The first call marks the list loaded and loads it from the registry.
    void SetMaxItems(int n);

private:
    int maxItems_ = 4;
    bool loaded_ = false;
};

namespace vexa {
// A file name as a menu caption: an "&" shows as itself, not as a mnemonic.
std::string menuText(const std::string& s);
} // namespace vexa
