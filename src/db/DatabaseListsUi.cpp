/*
 * Fills the three database list views from their folders and keeps the server list's marks in step
 * with the alias registry. Server rows get state 1 when the KEZ.INI alias set allows the name,
 * else 2; rows of the other two lists always get 1. Changing a server row's mark from its context
 * menu saves the captions of all rows in state 1 through SaveAllowedDatabases.
 */
#include "app/GlobalVar.h"
#include "app/StartupState.h"
#include "app/TForm1.h"
#include "db/DatabaseLists.h"
#include "platform/FileSystem.h"
#include "widgets/TListView.h"

#include <QAction>

namespace {
// One row per name at the end of the list, all inserted at once.
void AddRows(TListView *list, const QStringList &names, const std::function<int(const QString &)> &state)
{
    QList<TListView::NewRow> rows;
    rows.reserve(names.size());
    for (const QString &name : names)
        rows.append({name, state(name), -1, {QStringLiteral("?")}});
    list->AddRows(rows);
}
} // namespace

void TForm1::FillAvailableDBList()
{
    // ReadDatabaseFolders refills the shared DBFolderNames and returns it by reference, so the
    // rows are built before any other fill refills it.
    AddRows(ListViewDBA, ReadDatabaseFolders(AvailableDBsDir), [](const QString &) { return 1; });
}

void TForm1::FillServerDBList()
{
    // The registry is read once for all rows, not once per row.
    const AliasSet allowed(KezIniPath(ORVAServerPath));
    // The lambda holds allowed by reference; that is only sound because AddRows calls it before
    // this function returns.
    AddRows(ListViewDBS, ReadDatabaseFolders(ServerDBsDir),
            [&allowed](const QString &name) { return allowed.Allows(name) ? 1 : 2; });
}

void TForm1::FillClientDBList()
{
    AddRows(ListViewDBC, ReadDatabaseFolders(ClientDBsDir), [](const QString &) { return 1; });
}

void TForm1::SaveAliasSelection()
{
    QStringList names;
    // Collects state-1 captions in row order; denied rows are left out of the saved list.
    for (int i = 0; i < ListViewDBS->RowCount(); ++i) {
        if (ListViewDBS->StateIndex(i) == 1)
            names << ListViewDBS->Caption(i);
    }
    SaveAllowedDatabases(names);
}

void TForm1::DBMgrDBSPopupDelAliasClick()
{
    // State 2 denies the database, state 1 below allows it.
    SetSelectedServerDBState(2);
}

void TForm1::DBMgrDBSPopupSetAliasClick()
{
    SetSelectedServerDBState(1);
}

// Marks the selected server database allowed (1) or denied (2), whatever it was.
void TForm1::SetSelectedServerDBState(int state)
{
    const int row = ListViewDBS->Selected();
    // Without a selected row nothing is marked and nothing is saved.
    if (row < 0)
        return;
    ListViewDBS->SetStateIndex(row, state);
    // Every change writes the whole selection again, not just this row.
    SaveAliasSelection();
}

void TForm1::ConnectDatabaseLists()
{
    // Item finds the action by object name; Guarded wraps each handler.
    connect(Item(QStringLiteral("DBMgrDBSPopupDelAlias")), &QAction::triggered, this,
            [this] { Guarded([this] { DBMgrDBSPopupDelAliasClick(); }); });
    connect(Item(QStringLiteral("DBMgrDBSPopupSetAlias")), &QAction::triggered, this,
            [this] { Guarded([this] { DBMgrDBSPopupSetAliasClick(); }); });
}
