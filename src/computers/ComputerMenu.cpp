/*
 * Decides the state of the computer context menu from plain input values, with no window involved.
 * Each top-level item's enabled state starts from its recorded or table design state and is then
 * narrowed by the selection, the online status and the available database lists. The
 * login-database list is paged, and paging items are added where more entries lie before or after
 * the page. Two helpers convert captions to and from menu item text, so that "&" survives as a
 * literal character.
 */
#include "computers/ComputerMenu.h"

#include "util/Tools.h"

#include <algorithm>

namespace {
bool DesignOf(const QString &name, const QHash<QString, bool> &designEnabled)
{
    // A recorded design state takes precedence over the table. A name found in neither place
    // counts as disabled.
    if (designEnabled.contains(name))
        return designEnabled.value(name);
    const QList<MenuItemDesign> &items = ComputerMenuItems();
    const auto it = std::find_if(items.begin(), items.end(), [&](const MenuItemDesign &i) { return i.Name == name; });
    return it != items.end() && it->Enabled;
}

// Without a row (or while a loop runs) nothing that acts on computers can be chosen.
ComputerMenuState WithoutComputer(const ComputerMenuInput &in, const QHash<QString, bool> &designEnabled)
{
    ComputerMenuState state;
    state.Page = in.Page;
    for (const MenuItemDesign &item : ComputerMenuItems())
        state.Enabled.insert(item.Name, !item.ActsOnComputers && DesignOf(item.Name, designEnabled));
    return state;
}
} // namespace

const QList<MenuItemDesign> &ComputerMenuItems()
{
    // Each entry holds the name, the design enabled state and whether the item acts on computers.
    // The two "mglicheDBs" items start disabled.
    static const QList<MenuItemDesign> items = {
        {QStringLiteral("Konfigurationstyp1"), true, false},
        {QStringLiteral("LoginSperre1"), true, true},
        {QStringLiteral("mglicheDBssetzen1"), false, true},
        {QStringLiteral("mglicheDBsentfernen1"), false, true},
        {QStringLiteral("lokaleDBhinzufgen1"), true, true},
        {QStringLiteral("lokaleDBentfernen1"), true, true},
        {QStringLiteral("lokaleDBsabfragen1"), true, true},
        {QStringLiteral("LoginDBsetzen1"), true, true},
        {QStringLiteral("LoginDaten1"), true, true},
        {QStringLiteral("SchulbuchLogin1"), true, true},
        {QStringLiteral("LoginMode1"), true, true},
        {QStringLiteral("ClientSoftwareaktuallisieren1"), true, true},
        {QStringLiteral("refresh1"), true, true},
    };
    return items;
}

bool IsOnlineStatus(const QString &statusText)
{
    return statusText.startsWith(QLatin1String("online"));
}

QStringList LocalDatabasePieces(const QString &localDatabases)
{
    QStringList pieces;
    if (!localDatabases.isEmpty() && localDatabases != QLatin1String("?"))
        SplitAtSeparator(localDatabases, QLatin1Char(';'), pieces);
    return pieces;
}

QStringList LoginDatabaseList(const QString &serverInstance, const QStringList &serverFolders,
                              const QStringList &clientFolders)
{
    QStringList list;
    for (const QString &folder : serverFolders)
        list.append(serverInstance + QLatin1Char(':') + folder);
    for (const QString &folder : clientFolders)
        list.append(LocalInstancePrefix + folder);
    return list;
}

LoginDatabasePage PageOfLoginDatabases(const QStringList &list, int page, int pageSize)
{
    LoginDatabasePage result;
    result.Page = page;
    const int n = int(list.size());
    if (n == 0)
        return result;
    // Example: 60 entries with page size 25 give lastPage 2. A requested page 5 becomes page 2,
    // showing entries 50..59 after the page-up item, with no page-down item. Page 0 shows entries
    // 0..24 followed by page-down.
    const int lastPage = pageSize > 0 ? (n - 1) / pageSize : 0;
    result.Page = std::clamp(page, 0, lastPage);
    const int first = pageSize > 0 ? result.Page * pageSize : 0;
    const int end = pageSize > 0 ? std::min(n, first + pageSize) : n;
    // The page-up item appears on every page after the first, and the page-down item whenever
    // entries remain after this page.
    if (result.Page > 0)
        result.Items.append(PageUpCaption);
    result.Items += list.mid(first, end - first);
    if (end < n)
        result.Items.append(PageDownCaption);
    return result;
}

ComputerMenuState BuildComputerMenu(const ComputerMenuInput &in, const QHash<QString, bool> &designEnabled)
{
    if (!in.HasRow || in.LoopRunning)
        return WithoutComputer(in, designEnabled);
    ComputerMenuState state;
    for (const MenuItemDesign &item : ComputerMenuItems())
        state.Enabled.insert(item.Name, DesignOf(item.Name, designEnabled));
    const bool online = IsOnlineStatus(in.StatusText);
    // These two items also need an online computer, on top of their design state.
    for (const QString &name : {QStringLiteral("LoginSperre1"), QStringLiteral("mglicheDBssetzen1")})
        state.Enabled[name] = online && state.Enabled.value(name);
    if (online)
        state.RemoveItems = LocalDatabasePieces(in.LocalDatabases);
    state.Enabled[QStringLiteral("lokaleDBentfernen1")] =
        !state.RemoveItems.isEmpty() && state.Enabled.value(QStringLiteral("lokaleDBentfernen1"));
    const LoginDatabasePage page = PageOfLoginDatabases(
        LoginDatabaseList(in.ServerInstance, in.ServerFolders, in.ClientFolders), in.Page, in.PageSize);
    // The login-database sub-menu lists the removable local databases first, then the current page
    // of server and client databases.
    state.LoginDbItems = state.RemoveItems + page.Items;
    state.Page = page.Page;
    if (online && !in.ClientFolders.isEmpty())
        state.AddItems = in.ClientFolders;
    state.Enabled[QStringLiteral("lokaleDBhinzufgen1")] =
        !state.AddItems.isEmpty() && state.Enabled.value(QStringLiteral("lokaleDBhinzufgen1"));
    return state;
}

QString MenuItemText(const QString &caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString ChosenCaption(const QString &itemText)
{
    QString caption;
    for (qsizetype i = 0; i < itemText.size(); ++i) {
        // A "&" consumes the next character and appends it, so "A&&B" becomes "A&B" and "&X"
        // becomes "X". A "&" at the very end ends the caption without being added.
        if (itemText.at(i) == QLatin1Char('&') && ++i >= itemText.size())
            break;
        caption += itemText.at(i);
    }
    return caption;
}
