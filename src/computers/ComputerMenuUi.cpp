/*
 * Fills and handles the computer list's context menu. When the menu opens, the current selection,
 * loop state, database folders and paging settings are gathered into a ComputerMenuInput.
 * BuildComputerMenu decides the result, and the window applies the enabled states and rebuilds the
 * three sub-menus. Choosing a sub-item recovers its caption and either pages the login-database
 * list or runs the matching command on the selected rows.
 */
#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerListUi.h"
#include "computers/ComputerMenu.h"
#include "computers/LocalDatabases.h"
#include "db/DatabaseLists.h"
#include "util/Tools.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QMenu>

namespace {
ComputerMenuInput ReadMenuInput(const TListView &list)
{
    ComputerMenuInput in;
    const int row = list.Selected();
    in.HasRow = row >= 0;
    in.LoopRunning = ComputerLoop::Running();
    if (in.HasRow) {
        in.StatusText = list.SubItem(row, ccStatus);
        in.LocalDatabases = list.SubItem(row, ccLocalDBs);
    }
    in.ServerInstance = ServerInstance;
    AddDatabaseFolderNames(ServerDBsDir, in.ServerFolders);
    AddDatabaseFolderNames(ClientDBsDir, in.ClientFolders);
    // The page size is taken from the PopupSplitter setting. BuildComputerMenu treats zero or less
    // as a single page.
    in.PageSize = int(ExtractInteger(PopupSplitter));
    in.Page = LoginDBPage;
    return in;
}
} // namespace

void TForm1::PCMgrPopupPopup()
{
    const ComputerMenuState state = BuildComputerMenu(ReadMenuInput(*ListViewPC), DesignEnabled);
    // Names with no matching action are skipped.
    for (auto it = state.Enabled.begin(); it != state.Enabled.end(); ++it) {
        if (QAction *item = Item(it.key()))
            item->setEnabled(it.value());
    }
    // Only the paging items change LoginDBPage; a page past a shortened list is
    // merely shown as its last page.
    using Handler = void (TForm1::*)(QAction *);
    const auto fill = [this](const char *parent, const QStringList &captions, Handler handler) {
        QMenu *menu = Item(QLatin1String(parent))->menu();
        // The sub-menu is rebuilt from scratch on each opening, so actions and connections from
        // the previous opening are removed. Each new action passes itself to its handler, inside
        // Guarded.
        menu->clear();
        for (const QString &caption : captions) {
            QAction *action = menu->addAction(MenuItemText(caption));
            connect(action, &QAction::triggered, this,
                    [this, action, handler] { Guarded([this, action, handler] { (this->*handler)(action); }); });
        }
    };
    fill("LoginDBsetzen1", state.LoginDbItems, &TForm1::MyPCMgrPopup6);
    fill("lokaleDBentfernen1", state.RemoveItems, &TForm1::MyPCMgrPopup5);
    fill("lokaleDBhinzufgen1", state.AddItems, &TForm1::MyPCMgrPopup4);
}

void TForm1::MyPCMgrPopup4(QAction *item)
{
    const QString caption = ChosenCaption(item->text());
    if (caption.isEmpty())
        return;
    ReadSelected(ListViewPC);
    RunComputerRowsCommand(this, item, SelectedRows, [caption](const QStringList &rows, const QString &action) {
        AddLocalDatabaseOnSelected(caption, rows, ComputerNames, action);
    });
}

void TForm1::MyPCMgrPopup5(QAction *item)
{
    const QString caption = ChosenCaption(item->text());
    if (caption.isEmpty())
        return;
    ReadSelected(ListViewPC);
    RunComputerRowsCommand(this, item, SelectedRows, [caption](const QStringList &rows, const QString &action) {
        RemoveLocalDatabaseOnSelected(caption, rows, ComputerNames, action);
    });
}

void TForm1::MyPCMgrPopup6(QAction *item)
{
    const QString caption = ChosenCaption(item->text());
    if (caption.isEmpty())
        return;
    // Paging only moves LoginDBPage and runs nothing. The next opening of the menu shows that
    // page, clamped to the pages that exist.
    if (caption == PageDownCaption) {
        ++LoginDBPage;
        return;
    }
    if (caption == PageUpCaption) {
        --LoginDBPage;
        return;
    }
    ReadSelected(ListViewPC);
    // The caption, with its markers removed, is the database handed to the command and is captured
    // for the retry as well.
    RunComputerRowsCommand(this, item, SelectedRows, [caption](const QStringList &rows, const QString &action) {
        SetLoginDatabaseOnSelected(caption, rows, ComputerNames, action);
    });
}

void TForm1::UserMgrPopupPopup()
{
    ReadSelected(ListViewUser);
}
