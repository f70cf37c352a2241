#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// The decisions of the computer list's context menu, made for the first selected
// row each time the menu opens: which items are enabled and which sub-items the
// three built sub-menus get. The window only applies the result.

inline const QString PageUpCaption = QStringLiteral("nach oben blättern");
inline const QString PageDownCaption = QStringLiteral("nach unten blättern");
inline const QString LocalInstancePrefix = QStringLiteral("LOCAL-INSTANCE:");

// The top-level items of the computer menu, in menu order, with their design state.
struct MenuItemDesign {
    QString Name;
    bool Enabled;
    bool ActsOnComputers;
};
const QList<MenuItemDesign> &ComputerMenuItems();

// A computer counts as online exactly when its status text begins with "online".
bool IsOnlineStatus(const QString &statusText);
// The names of a "lokale Datenbanken" text; none for "" and "?".
QStringList LocalDatabasePieces(const QString &localDatabases);
// Server databases as "<instance>:<folder>", then client ones as "LOCAL-INSTANCE:<folder>".
QStringList LoginDatabaseList(const QString &serverInstance, const QStringList &serverFolders,
                              const QStringList &clientFolders);

// One page of the login-database list with its paging items. A page past the end
// (the list got shorter, or the page size changed) shows the last page that has
// entries; Page is the page shown. A page size of 0 or less shows one page.
struct LoginDatabasePage {
    QStringList Items;
    int Page = 0;
};
LoginDatabasePage PageOfLoginDatabases(const QStringList &list, int page, int pageSize);

struct ComputerMenuInput {
    bool HasRow = false;    // a row of the computer list is selected
    bool LoopRunning = false; // a computer loop is running: nothing may start another
    QString StatusText;     // "letzte Info" of the first selected row
    QString LocalDatabases; // "lokale Datenbanken" of that row
    QString ServerInstance;
    QStringList ServerFolders; // sub-folders of ServerDBsDir, listing order
    QStringList ClientFolders; // sub-folders of ClientDBsDir, listing order
    int PageSize = 25;
    int Page = 0;
};

struct ComputerMenuState {
    QHash<QString, bool> Enabled; // every top-level item by name
    QStringList AddItems;         // "lokale DB hinzufügen"
    QStringList RemoveItems;      // "lokale DB entfernen"
    QStringList LoginDbItems;     // "Login-DB setzen", paging items included
    int Page = 0;                 // the login-database page shown
};

// designEnabled: the recorded design state of the managed items (DesignEnabled);
// items it lacks take the design state of ComputerMenuItems.
ComputerMenuState BuildComputerMenu(const ComputerMenuInput &in, const QHash<QString, bool> &designEnabled);

// Text for a menu item that shows caption as it stands ("&" is no accelerator).
QString MenuItemText(const QString &caption);
// The caption of a chosen item: accelerator markers removed ("&&" is one "&",
// a single "&" is a marker), so a marker the menu inserted is dropped as well.
QString ChosenCaption(const QString &itemText);
