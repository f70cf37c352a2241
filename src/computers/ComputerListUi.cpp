#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QProgressBar>

namespace {
void ShowRow(TListView *list, int row, const ListRow &data)
{
    list->SetCaption(row, data.Caption);
    for (int i = 0; i < data.SubItems.size(); ++i)
        list->SetSubItem(row, i, data.SubItems[i]);
    if (list->GroupId(row) != data.GroupId)
        list->SetGroupId(row, data.GroupId);
}

void FillList(TListView *list, const QList<ListRow> &rows)
{
    list->ClearRows();
    for (const ListRow &data : rows) {
        const int row = list->AddRow(data.Caption, -1, data.GroupId);
        ShowRow(list, row, data);
    }
}

// Items that start a per-computer loop; none may start while one runs.
const char *const LoopItems[] = {"LoginSperre1", "lokaleDBhinzufgen1", "lokaleDBentfernen1", "lokaleDBsabfragen1",
                                 "LoginDBsetzen1", "LoginDaten1", "SchulbuchLogin1", "LoginMode1",
                                 "ClientSoftwareaktuallisieren1", "refresh1"};
} // namespace

void TForm1::LoadComputerAndUserLists()
{
    // A record that stops the loading keeps the rows read before it on screen.
    try {
        ::LoadComputerAndUserLists();
    } catch (...) {
        FillList(ListViewPC, ComputerRows);
        FillList(ListViewUser, UserRows);
        throw;
    }
    FillList(ListViewPC, ComputerRows);
    FillList(ListViewUser, UserRows);
}

void TForm1::RefreshAllComputers(const QStringList &names)
{
    ::RefreshAllComputers(names);
}

void TForm1::refresh1Click()
{
    ReadSelected(ListViewPC);
    ::RefreshSelectedComputers(SelectedRows, ComputerNames);
}

void TForm1::ShowComputerRow(int row)
{
    if (row >= 0 && row < ComputerRows.size() && row < ListViewPC->RowCount())
        ShowRow(ListViewPC, row, ComputerRows[row]);
}

void TForm1::ConnectComputers()
{
    ComputerListView.RowChanged = [this](int row) { ShowComputerRow(row); };
    ComputerListView.ProcessEvents = [] { QCoreApplication::processEvents(); };
    ComputerListView.ProgressShow = [this](int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    };
    ComputerListView.ProgressPosition = [this](int position) { ProgressBar1->setValue(position); };
    ComputerListView.ProgressHide = [this] { ProgressBar1->hide(); };
    ComputerListView.LoopRunningChanged = [this](bool running) {
        for (const char *name : LoopItems) {
            if (QAction *item = Item(QLatin1String(name)))
                item->setEnabled(!running);
        }
    };
    connect(Item(QStringLiteral("refresh1")), &QAction::triggered, this, [this] { Guarded([this] { refresh1Click(); }); });
}
