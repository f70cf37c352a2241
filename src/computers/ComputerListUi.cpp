/*
 * Connects the window to the computer-list logic. It copies ComputerRows and UserRows into the
 * list views and updates single rows when the logic reports them. It points the observer hooks at
 * the progress bar, the loop menu items and the result window. Menu commands run through
 * RunComputerRowsCommand, which names the action by its menu caption path and, unless a loop is
 * already running, stores a retry in the result window. The retry maps computer names back to
 * current row indexes, because the list may have been reloaded since.
 */
#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "computers/ComputerList.h"
#include "computers/ComputerListUi.h"
#include "computers/ComputerRefresh.h"
#include "widgets/ResultDialog.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProgressBar>

namespace {
void ShowRow(TListView *list, int row, const ListRow &data)
{
    list->SetCaption(row, data.Caption);
    for (int i = 0; i < data.SubItems.size(); ++i)
        list->SetSubItem(row, i, data.SubItems[i]);
    // Only the caption, the sub-items present in data and, when it differs, the group are written
    // to the view row.
    if (list->GroupId(row) != data.GroupId)
        list->SetGroupId(row, data.GroupId);
}

void FillList(TListView *list, const QList<ListRow> &rows)
{
    // The view is emptied first, so afterwards its row i is row i of rows.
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
const QMenu *MenuOf(const QAction *item)
{
    for (QObject *o : item->associatedObjects()) {
        if (const auto *menu = qobject_cast<const QMenu *>(o))
            return menu;
    }
    return nullptr;
}

// The caption as the user reads it: "&&" is an ampersand, a single "&" marks a key.
QString PlainCaption(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "&&" the first "&" is skipped and the second kept; for "&F" only "F" is kept; a
        // trailing lone "&" is kept as it stands.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

// Row indexes (decimal text) of the names in the current list, in the order given.
QStringList RowsOf(const QStringList &names)
{
    QStringList rows;
    for (const QString &name : names) {
        const qsizetype row = ComputerNames.indexOf(name);
        if (row >= 0)
            rows.append(QString::number(row));
    }
    return rows;
}
} // namespace

QString CaptionPathOf(const QAction *item)
{
    QStringList parts{PlainCaption(item->text())};
    // Walks up from the item's menu. A menu whose own action sits in no parent menu is the popup
    // itself, so its title is left out. An item in a sub-menu of the popup yields [sub-menu title,
    // item caption].
    for (const QMenu *menu = MenuOf(item); menu;) {
        const QMenu *parent = MenuOf(menu->menuAction());
        if (!parent)
            break;
        parts.prepend(PlainCaption(menu->title()));
        menu = parent;
    }
    return CaptionPath(parts);
}

ResultDialog *ComputerResultDialog(TForm1 *form)
{
    // Reuses the form's direct child named "ResultDialog"; otherwise a new dialog is made with the
    // form as its parent.
    if (auto *dialog = form->findChild<ResultDialog *>(QStringLiteral("ResultDialog"), Qt::FindDirectChildrenOnly))
        return dialog;
    return new ResultDialog(form);
}

void RunComputerRowsCommand(TForm1 *form, const QAction *item, const QStringList &rows,
                            const ComputerRowsCommand &command)
{
    const QString action = CaptionPathOf(item);
    // While a loop runs, the retry of that loop is left in place. The command below is still
    // called, and the loop functions it reaches refuse to start a second loop.
    if (!ComputerLoop::Running()) {
        // The retry gets names, not rows. RowsOf drops names no longer in ComputerNames, and the
        // action and command are captured by value so the retry repeats the same command.
        ComputerResultDialog(form)->SetPendingRetry([form, action, command](const QStringList &names) {
            form->Guarded([&] { command(RowsOf(names), action); });
        });
    }
    command(rows, action);
}

void TForm1::LoadComputerAndUserLists()
{
    // A record that stops the loading keeps the rows read before it on screen.
    try {
        ::LoadComputerAndUserLists();
    } catch (...) {
        // If loading throws, the rows read so far are still shown before the error is passed on.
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
    RunComputerRowsCommand(this, Item(QStringLiteral("refresh1")), SelectedRows,
                           [](const QStringList &rows, const QString &action) {
                               ::RefreshSelectedComputers(rows, ComputerNames, {action, true, false});
                           });
}

void TForm1::ShowComputerRow(int row)
{
    // Checks the index against both the logic rows and the view, since either may be shorter while
    // the lists are being refilled.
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
    ComputerListView.LoopEnded = [this](const LoopReport &report) {
        // Reports from loops not started by the user never reach the result window.
        if (!report.UserStarted)
            return;
        ResultDialog *dialog = ComputerResultDialog(this);
        dialog->SetReport(report);
        // The dialog always receives the report, but it is shown and raised only when
        // ResultDialog::Worth accepts it.
        if (ResultDialog::Worth(report)) {
            dialog->show();
            dialog->raise();
        }
    };
    // The click runs inside Guarded, so an error raised by the refresh is handled by the form.
    connect(Item(QStringLiteral("refresh1")), &QAction::triggered, this, [this] { Guarded([this] { refresh1Click(); }); });
}
