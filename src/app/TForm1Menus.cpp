/*
 * Builds the window's context menus for the database manager, the server instance, the computer
 * manager and the user manager out of QActions and nested QMenus. AddItem and AddSubMenu are the
 * only ways entries are created here, and both also record the entry's action in FItems under its
 * object name. An entry's icon comes from ImageList1 by index. Every top-level popup is parented
 * to the form, and every submenu is parented to the menu that holds it, so Qt deletes them
 * together with the window.
 */
#include "app/TForm1.h"

#include <QAction>
#include <QMenu>

// Appends an action with the given caption to menu and gives it the object name name. It is
// registered in FItems under that same name and returned, so callers can keep it or find it again
// by name.
QAction *TForm1::AddItem(QMenu *menu, const QString &name, const QString &caption, int image, bool enabled)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    // An index of -1, which callers pass for "no icon", or any index past the end of ImageList1
    // leaves the action without an icon. For example, image 5 with only four images loaded gives
    // no icon.
    if (image >= 0 && image < ImageList1.size())
        action->setIcon(ImageList1[image]);
    action->setEnabled(enabled);
    FItems.insert(name, action);
    return action;
}

// Creates a submenu and registers its menuAction, not the QMenu, in FItems under name. The QMenu
// itself gets name + "Menu", so the entry's action carries the same plain name an AddItem entry
// would. Callers add children to the returned QMenu.
QMenu *TForm1::AddSubMenu(QMenu *menu, const QString &name, const QString &caption, int image, bool enabled)
{
    auto *sub = new QMenu(caption, menu);
    sub->setObjectName(name + QStringLiteral("Menu"));
    QAction *action = sub->menuAction();
    action->setObjectName(name);
    if (image >= 0 && image < ImageList1.size())
        action->setIcon(ImageList1[image]);
    // Disabling the submenu's own action greys the whole entry, so none of its children can be
    // opened, however they are set.
    action->setEnabled(enabled);
    // addMenu inserts the submenu's menuAction into menu, which places the entry at the current
    // end of menu.
    menu->addMenu(sub);
    FItems.insert(name, action);
    return sub;
}

// Each popup is filled in display order. The numbers are ImageList1 indexes, and entries created
// with false start disabled. Every object name in both build functions is distinct, so each FItems
// key belongs to one entry.
void TForm1::BuildDatabaseMenus()
{
    DBMgrDBSPopup = new QMenu(this);
    DBMgrDBSPopup->setObjectName(QStringLiteral("DBMgrDBSPopup"));
    // "Surface" is a submenu with icon 5. Its "Classic" child starts disabled and its "Flex" child
    // starts enabled.
    QMenu *surface = AddSubMenu(DBMgrDBSPopup, QStringLiteral("Surface"), QStringLiteral("DB Oberfläche"), 5);
    AddItem(surface, QStringLiteral("Classic"), QStringLiteral("klassisch"), -1, false);
    AddItem(surface, QStringLiteral("Flex"), QStringLiteral("Flex"));
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupRen"), QStringLiteral("DB umbenennen"), 0);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupDuplicate"), QStringLiteral("DB duplizieren"), 3);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupMultiDuplicate"), QStringLiteral("DB mehrfach duplizieren"), 3);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupReset"), QStringLiteral("DB rücksetzen"), -1, false);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupSave"), QStringLiteral("DB sichern"), 1);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupDel"), QStringLiteral("DB löschen"), 2);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupDelAlias"), QStringLiteral("Auswahl verweigern"), 2);
    AddItem(DBMgrDBSPopup, QStringLiteral("DBMgrDBSPopupSetAlias"), QStringLiteral("Auswahl ermöglichen"), 1);

    // This popup offers only rename and delete, under object names of its own that differ from the
    // DBS popup's entries with the same captions.
    DBMgrDBCPopup = new QMenu(this);
    DBMgrDBCPopup->setObjectName(QStringLiteral("DBMgrDBCPopup"));
    AddItem(DBMgrDBCPopup, QStringLiteral("DBMgrDBCPopupRen"), QStringLiteral("DB umbenennen"), 0);
    AddItem(DBMgrDBCPopup, QStringLiteral("DBMgrDBCPopupDel"), QStringLiteral("DB löschen"), 2);

    // The import entry starts disabled. The other four entries of this popup start enabled.
    DBMgrDBAPopup = new QMenu(this);
    DBMgrDBAPopup->setObjectName(QStringLiteral("DBMgrDBAPopup"));
    AddItem(DBMgrDBAPopup, QStringLiteral("DBMgrDBAPopupImport"), QStringLiteral("DB importieren"), 3, false);
    AddItem(DBMgrDBAPopup, QStringLiteral("DBMgrDBAPopupRen"), QStringLiteral("DB umbenennen"), 0);
    AddItem(DBMgrDBAPopup, QStringLiteral("DBMgrDBAPopupDel"), QStringLiteral("DB löschen"), 2);
    AddItem(DBMgrDBAPopup, QStringLiteral("DBMgrDBAPopupMakeLocal"),
            QStringLiteral("DB für lokale Verwendung bereitstellen"), 1);
    AddItem(DBMgrDBAPopup, QStringLiteral("DBMgrDBAPopupMakeServer"),
            QStringLiteral("DB am Server zur Verwendung bereitstellen"), 1);

    // The server instance popup has a single entry, with no icon.
    ServerInstancePopup = new QMenu(this);
    ServerInstancePopup->setObjectName(QStringLiteral("ServerInstancePopup"));
    AddItem(ServerInstancePopup, QStringLiteral("ServerInstancePopupRiseZUDED"),
            QStringLiteral("ZUDED-Berechtigung erhöhen"));
}

// Builds the computer manager popup and the user manager popup. Submenus made with no children
// here stay empty until entries are added to them.
void TForm1::BuildComputerMenus()
{
    PCMgrPopup = new QMenu(this);
    PCMgrPopup->setObjectName(QStringLiteral("PCMgrPopup"));
    QMenu *config = AddSubMenu(PCMgrPopup, QStringLiteral("Konfigurationstyp1"), QStringLiteral("Konfigurationstyp"));
    AddItem(config, QStringLiteral("PCbezogen1"), QStringLiteral("PC-bezogen"));
    AddItem(config, QStringLiteral("Benutzerbezogen1"), QStringLiteral("Benutzer-bezogen"), -1, false);
    QMenu *lock = AddSubMenu(PCMgrPopup, QStringLiteral("LoginSperre1"), QStringLiteral("Login-Sperre"));
    AddItem(lock, QStringLiteral("aktivieren1"), QStringLiteral("aktivieren"));
    AddItem(lock, QStringLiteral("deaktivieren1"), QStringLiteral("deaktivieren"));
    AddItem(PCMgrPopup, QStringLiteral("mglicheDBssetzen1"), QStringLiteral("mögliche DBs setzen"), -1, false);
    AddItem(PCMgrPopup, QStringLiteral("mglicheDBsentfernen1"), QStringLiteral("mögliche DBs entfernen"), -1, false);
    // These two submenus and "LoginDBsetzen1" below are created without children. Only their icons
    // (3 and 2) differ.
    AddSubMenu(PCMgrPopup, QStringLiteral("lokaleDBhinzufgen1"), QStringLiteral("lokale DB hinzufügen"), 3);
    AddSubMenu(PCMgrPopup, QStringLiteral("lokaleDBentfernen1"), QStringLiteral("lokale DB entfernen"), 2);
    AddItem(PCMgrPopup, QStringLiteral("lokaleDBsabfragen1"), QStringLiteral("lokale DBs abfragen"), 0);
    AddSubMenu(PCMgrPopup, QStringLiteral("LoginDBsetzen1"), QStringLiteral("Login-DB setzen"));
    QMenu *login = AddSubMenu(PCMgrPopup, QStringLiteral("LoginDaten1"), QStringLiteral("Login-Daten"));
    AddItem(login, QStringLiteral("lschen1"), QStringLiteral("löschen"));
    AddItem(login, QStringLiteral("setzen1"), QStringLiteral("setzen"));
    QMenu *book = AddSubMenu(PCMgrPopup, QStringLiteral("SchulbuchLogin1"), QStringLiteral("Schulbuch-Login"));
    AddItem(book, QStringLiteral("Ja1"), QStringLiteral("Ja"));
    AddItem(book, QStringLiteral("Nein1"), QStringLiteral("Nein"));
    QMenu *mode = AddSubMenu(PCMgrPopup, QStringLiteral("LoginMode1"), QStringLiteral("Login-Mode"));
    AddItem(mode, QStringLiteral("delete1"), QStringLiteral("keine Vorgabe"));
    AddItem(mode, QStringLiteral("WindowsLogin1"), QStringLiteral("Windowslogin"));
    AddItem(mode, QStringLiteral("StandardLogin1"), QStringLiteral("Standardlogin"));
    AddItem(PCMgrPopup, QStringLiteral("ClientSoftwareaktuallisieren1"), QStringLiteral("Client Software aktualisieren"));
    AddItem(PCMgrPopup, QStringLiteral("refresh1"), QStringLiteral("Infos aktuallisieren"));

    // Everything in the user menu is shown and cannot be chosen.
    UserMgrPopup = new QMenu(this);
    UserMgrPopup->setObjectName(QStringLiteral("UserMgrPopup"));
    // This submenu and "UserLoginDaten1" start disabled. Their children are created enabled but
    // cannot be reached through a disabled parent.
    QMenu *userLock = AddSubMenu(UserMgrPopup, QStringLiteral("UserLoginSperre1"), QStringLiteral("Login-Sperre"), -1, false);
    AddItem(userLock, QStringLiteral("UserAktivieren1"), QStringLiteral("aktivieren"));
    AddItem(userLock, QStringLiteral("UserDeaktivieren1"), QStringLiteral("deaktivieren"));
    AddItem(UserMgrPopup, QStringLiteral("UserMglicheDBssetzen1"), QStringLiteral("mögliche DBs setzen"), -1, false);
    AddItem(UserMgrPopup, QStringLiteral("UserMglicheDBsentfernen1"), QStringLiteral("mögliche DBs entfernen"), -1, false);
    QMenu *userLogin = AddSubMenu(UserMgrPopup, QStringLiteral("UserLoginDaten1"), QStringLiteral("Login-Daten"), -1, false);
    AddItem(userLogin, QStringLiteral("UserLschen1"), QStringLiteral("löschen"));
    // This is a submenu nested inside the disabled "UserLoginDaten1", so its three items are two
    // levels below a disabled entry.
    QMenu *userSet = AddSubMenu(userLogin, QStringLiteral("UserSetzen1"), QStringLiteral("setzen"));
    AddItem(userSet, QStringLiteral("UserBenutzer1"), QStringLiteral("Benutzer"));
    AddItem(userSet, QStringLiteral("UserPasswort1"), QStringLiteral("Passwort"));
    AddItem(userSet, QStringLiteral("UserDB1"), QStringLiteral("DB"));
}
