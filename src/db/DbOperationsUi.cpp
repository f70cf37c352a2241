/*
 * Carries out the actions of the three database lists' context menus, in-place renaming and the
 * two copy panels. Most handlers take the selected row through OperableRow, run their work as a
 * RunDatabaseAction body so that the outcome is logged, and change list rows only after the body
 * returns; operations on server databases first call RefuseWhileBatchRuns. A rename opens an
 * editor, and the OnEdited callback applies RenameAccepted and CaptionAfterEdit, after which
 * LockListViewEditTimer makes all three lists read-only again. ConnectDatabaseOperations connects
 * each handler through Guarded, together with the editors and the batch watch.
 */
#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "db/DbOperations.h"
#include "db/SqlScripts.h"
#include "platform/FileSystem.h"
#include "platform/LabError.h"
#include "util/Tools.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <optional>

namespace {
// Every operation that writes scripts into the server databases' folder stops here,
// before it changes anything, while the batch of an earlier one still runs there.
void RefuseWhileBatchRuns()
{
    // The LabError ends the body; RunDatabaseAction logs it and rethrows, so the caller's row
    // changes after it are skipped too.
    if (BatchStillRunning())
        throw LabError(BatchStillRunningMessage);
}

// The selected row when it names a database, else -1 (a row emptied by an edit
// names none; its folder would be the whole database folder).
int OperableRow(const TListView *list)
{
    const int row = list->Selected();
    // For example, with no selection Selected() gives -1, and a selected row with an empty caption
    // also gives -1.
    return row >= 0 && !list->Caption(row).isEmpty() ? row : -1;
}

void AddDatabaseRow(TListView *list, const QString &name, int state)
{
    // The new row goes at the end with "?" in its first sub-item, which DbMenuEnabling reads as
    // the origin, so the row can be operated on.
    const int row = list->AddRow(name, state);
    list->SetSubItem(row, 0, QStringLiteral("?"));
}

// Stops "bereitstellen" before it changes anything when the target list holds
// the name already.
void RefuseTakenName(const TListView *target, const QString &name)
{
    // Collects every caption of the target list for a case-insensitive comparison.
    QStringList names;
    for (int i = 0; i < target->RowCount(); ++i)
        names << target->Caption(i);
    const QString refusal = ProvideRefusal(name, names);
    // Thrown inside the body, the refusal is logged as an error before anything is created.
    if (!refusal.isEmpty())
        throw LabError(refusal);
}

void ApplyMenuEnabling(TForm1 &f, DbMenu menu, TListView *list)
{
    // An item that Item cannot find is skipped instead of failing.
    const int count = f.ReadSelected(list);
    const int row = list->Selected();
    const QHash<QString, bool> states =
        DbMenuEnabling(menu, count, list->Caption(row), list->SubItem(row, 0), DesignEnabled);
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (QAction *item = f.Item(it.key()))
            item->setEnabled(it.value());
    }
}

void StartEditing(TListView *list)
{
    const int row = list->Selected();
    if (row < 0)
        return;
    // The list is unlocked only for this edit; LockListViewEdit or the handler locks it again
    // afterwards.
    list->SetReadOnly(false);
    QCoreApplication::processEvents();
    list->EditCaption(row);
}

// The message of an error the body raised, if any.
template <class F>
std::optional<QString> FailureOf(F &&body)
{
    // Only LabError and std::exception are turned into a message; anything else still propagates.
    try {
        body();
    } catch (const LabError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// An editor still open when the window goes away commits while the window is
// being torn down; by then it is no TForm1 any more and nothing is renamed.
void ConnectEdited(TForm1 *form, TListView *list, void (TForm1::*handler)(int, QString &))
{
    list->OnEdited = [form, list, handler](int row, QString &caption) {
        // The window is compared with form on every call, so an edit committed during teardown
        // does nothing.
        if (qobject_cast<TForm1 *>(list->window()) == form)
            form->Guarded([&] { (form->*handler)(row, caption); });
    };
}

// Deleting asks nothing, so no neighbour may inherit the selection: the next click
// would delete a database nobody chose.
void DeleteRowUnselected(TListView *list, int row)
{
    // Clearing the current index as well keeps keyboard focus from selecting a neighbour again.
    list->DeleteRow(row);
    list->clearSelection();
    list->selectionModel()->clearCurrentIndex();
}

int SpinValue(const QSpinBox *field)
{
    // A field's text is parsed directly, so an empty field reads as its minimum.
    return SpinFieldValue(field->cleanText(), field->minimum());
}
} // namespace

// --- context menus ------------------------------------------------------------------

void TForm1::DBMgrDBSPopupPopup()
{
    ApplyMenuEnabling(*this, DbMenu::Server, ListViewDBS);
}

void TForm1::DBMgrDBCPopupPopup()
{
    ApplyMenuEnabling(*this, DbMenu::Client, ListViewDBC);
}

void TForm1::DBMgrDBAPopupPopup()
{
    ApplyMenuEnabling(*this, DbMenu::Available, ListViewDBA);
}

// Connected to the submenu's aboutToShow, so the date is checked each time it opens.
void TForm1::SurfaceClick()
{
    // Nothing disables "klassisch" again once it was offered.
    if (ClassicSurfaceAllowed(CurrentDate()))
        Item(QStringLiteral("Classic"))->setEnabled(true);
}

void TForm1::ClassicClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    // The body runs synchronously inside RunDatabaseAction, so capturing name by reference is
    // sound.
    RunDatabaseAction(QStringLiteral("Classic"), name, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        RunDatabaseQuery(name, ClassicSurfaceStatement, this);
        return true;
    });
}

void TForm1::FlexClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    RunDatabaseAction(QStringLiteral("Flex"), name, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        RunDatabaseQuery(name, FlexSurfaceStatement, this);
        return true;
    });
}

void TForm1::ServerInstancePopupRiseZUDEDClick()
{
    // The target logged here is the server instance, not a database.
    RunDatabaseAction(QStringLiteral("ServerInstancePopupRiseZUDED"), ServerInstance, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        RunServerQuery(RiseZudedStatement, this);
        return true;
    });
}

// --- renaming in place --------------------------------------------------------------

void TForm1::DBMgrDBSPopupRenClick()
{
    StartEditing(ListViewDBS);
}

void TForm1::DBMgrDBCPopupRenClick()
{
    StartEditing(ListViewDBC);
}

void TForm1::DBMgrDBAPopupRenClick()
{
    StartEditing(ListViewDBA);
}

void TForm1::ListViewDBSEdited(int row, QString &caption)
{
    // The row still shows the old name here; the list takes caption only after the handler
    // returns.
    const QString old = ListViewDBS->Caption(row);
    std::optional<QString> failure;
    if (RenameAccepted(old, caption)) {
        // RunDatabaseAction logs and rethrows; FailureOf catches the message so that it can be
        // shown after the edit has ended.
        failure = FailureOf([&] {
            RunDatabaseAction(QStringLiteral("DBMgrDBSPopupRen"), old, DbActionKind::Batch, [&] {
                RefuseWhileBatchRuns();
                RenameDatabase(ServerDBsDir, old, caption, this);
                return true;
            }, caption);
        });
        if (failure) // refused or no script written: the database keeps its name
            caption = old;
    }
    // Also applies when no rename was attempted, e.g. an empty text empties the row.
    caption = CaptionAfterEdit(old, caption);
    // The list takes the caption after this handler returns; a box shown while the
    // editor is still open would end the edit a second time, so it waits as well.
    QTimer::singleShot(0, this, [this, row, failure] {
        if (failure)
            ShowErrorBox(this, *failure);
        ReselectAndLock(ListViewDBS, row);
    });
}

void TForm1::ListViewDBCEdited(int row, QString &caption)
{
    const QString old = ListViewDBC->Caption(row);
    if (RenameAccepted(old, caption)) {
        // A failure leaves the folder as it was and is only logged.
        RunDatabaseAction(QStringLiteral("DBMgrDBCPopupRen"), old, DbActionKind::Direct, [&] {
            // RenamePath's result becomes the Direct outcome: false is logged as an error.
            return RenamePath(DatabaseFolder(ClientDBsDir, old), DatabaseFolder(ClientDBsDir, caption));
        }, caption);
    }
    caption = CaptionAfterEdit(old, caption);
    // Locked at once, not through the deferred ReselectAndLock as in the other two lists.
    ListViewDBC->SetReadOnly(true);
}

void TForm1::ListViewDBAEdited(int row, QString &caption)
{
    const QString old = ListViewDBA->Caption(row);
    if (RenameAccepted(old, caption)) {
        // A failure leaves the folder as it was and is only logged.
        RunDatabaseAction(QStringLiteral("DBMgrDBAPopupRen"), old, DbActionKind::Direct, [&] {
            return RenamePath(DatabaseFolder(AvailableDBsDir, old), DatabaseFolder(AvailableDBsDir, caption));
        }, caption);
    }
    caption = CaptionAfterEdit(old, caption);
    // Deferred, so the list takes the new caption before the row is selected again.
    QTimer::singleShot(0, this, [this, row] { ReselectAndLock(ListViewDBA, row); });
}

void TForm1::ReselectAndLock(TListView *list, int row)
{
    list->SetSelected(row, true);
    LockListViewEdit();
}

void TForm1::LockListViewEdit()
{
    // Starting a timer that is already running restarts it, so several edits lead to one lock.
    LockListViewEditTimer->start();
}

void TForm1::LockListViewEditTimerTimer()
{
    // Stopped at once, so each start locks a single time.
    LockListViewEditTimer->stop();
    for (TListView *list : {ListViewDBS, ListViewDBC, ListViewDBA})
        list->SetReadOnly(true);
}

// --- deleting, backing up, providing ------------------------------------------------

void TForm1::DBMgrDBSPopupDelClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    // If the body throws, the rethrow skips the row deletion and the save, and the row stays.
    RunDatabaseAction(QStringLiteral("DBMgrDBSPopupDel"), name, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        DetachAndRemoveDatabase(ServerDBsDir, name, this);
        return true;
    });
    DeleteRowUnselected(ListViewDBS, row);
    SaveAliasSelection();
}

void TForm1::DBMgrDBCPopupDelClick()
{
    const int row = OperableRow(ListViewDBC);
    if (row < 0)
        return;
    const QString name = ListViewDBC->Caption(row);
    // The row goes before the attempt, so it is gone even when the folder survives; the log then
    // shows an error.
    DeleteRowUnselected(ListViewDBC, row);
    RunDatabaseAction(QStringLiteral("DBMgrDBCPopupDel"), name, DbActionKind::Direct, [&] {
        DeleteFolderTree(DatabaseFolder(ClientDBsDir, name));
        // Success means the folder no longer exists, whatever DeleteFolderTree reported.
        return !DirectoryExists(DatabaseFolder(ClientDBsDir, name));
    });
}

void TForm1::DBMgrDBAPopupDelClick()
{
    const int row = OperableRow(ListViewDBA);
    if (row < 0)
        return;
    const QString name = ListViewDBA->Caption(row);
    DeleteRowUnselected(ListViewDBA, row);
    RunDatabaseAction(QStringLiteral("DBMgrDBAPopupDel"), name, DbActionKind::Direct, [&] {
        DeleteFolderTree(DatabaseFolder(AvailableDBsDir, name));
        return !DirectoryExists(DatabaseFolder(AvailableDBsDir, name));
    });
}

void TForm1::DBMgrDBSPopupSaveClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    RunDatabaseAction(QStringLiteral("DBMgrDBSPopupSave"), name, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        // The backup target folder in the available list is created before BackUpDatabase runs.
        CreateDir(DatabaseFolder(AvailableDBsDir, name));
        BackUpDatabase(ServerDBsDir, name, this);
        return true;
    });
    AddDatabaseRow(ListViewDBA, name, 1); // also when the list has that name already
}

void TForm1::DBMgrDBAPopupMakeLocalClick()
{
    const int row = OperableRow(ListViewDBA);
    if (row < 0)
        return;
    const QString name = ListViewDBA->Caption(row);
    // Direct: the logged result is the copy's boolean return value.
    RunDatabaseAction(QStringLiteral("DBMgrDBAPopupMakeLocal"), name, DbActionKind::Direct, [&] {
        RefuseTakenName(ListViewDBC, name);
        CreateDir(DatabaseFolder(ClientDBsDir, name));
        // The "\\*.*" pattern copies the folder's contents into the new folder, not the folder
        // itself.
        return CopyFolderContents(DatabaseFolder(AvailableDBsDir, name) + QStringLiteral("\\*.*"),
                                  DatabaseFolder(ClientDBsDir, name));
    });
    AddDatabaseRow(ListViewDBC, name, 1);
}

void TForm1::DBMgrDBAPopupMakeServerClick()
{
    const int row = OperableRow(ListViewDBA);
    if (row < 0)
        return;
    const QString name = ListViewDBA->Caption(row);
    // Program: only "started" is logged, as the attach runs on its own.
    RunDatabaseAction(QStringLiteral("DBMgrDBAPopupMakeServer"), name, DbActionKind::Program, [&] {
        RefuseWhileBatchRuns();
        // Refused names stop the body before any folder is created.
        RefuseTakenName(ListViewDBS, name);
        CreateDir(DatabaseFolder(ServerDBsDir, name));
        CopyFolderContents(DatabaseFolder(AvailableDBsDir, name) + QStringLiteral("\\*.*"),
                           DatabaseFolder(ServerDBsDir, name));
        AttachDatabase(ServerDBsDir, name, this);
        return true;
    });
    AddDatabaseRow(ListViewDBS, name, 2); // closed for selection until allowed
    SaveAliasSelection();
}

// --- copy panels --------------------------------------------------------------------

void TForm1::DBMgrDBSPopupDuplicateClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    // Plain text keeps a database name from being read as markup.
    for (QLabel *label : {LabelDBSCopy1, LabelDBSCopy2, LabelDBSCopy3, LabelDBSCopy4})
        label->setTextFormat(Qt::PlainText);
    LabelDBSCopy1->setText(CopyPanelTitle(name));
    LabelDBSCopy2->setText(OriginalNameLabel);
    LabelDBSCopy4->setText(name);
    LabelDBSCopy3->setText(NewNameLabel);
    // The proposal is the name plus "_Copy"; selectAll lets typing replace it all at once.
    EditDBSCopy1->setText(ProposedCopyName(name));
    for (QLabel *label : {LabelDBSCopy2, LabelDBSCopy3, LabelDBSCopy4})
        label->adjustSize(); // placed while empty: as wide as their new texts
    PanelDBSCopy->show();
    PanelDBSCopy->raise();
    EditDBSCopy1->setFocus();
    EditDBSCopy1->selectAll();
}

void TForm1::BtnDBSCopyCancelClick()
{
    PanelDBSCopy->hide();
}

void TForm1::BtnDBSCopyOKClick()
{
    // Hidden first, so a refused name just closes the panel without a message.
    PanelDBSCopy->hide();
    const QString newName = EditDBSCopy1->text();
    if (!CopyNameAccepted(newName))
        return;
    // The source is the name the panel was filled with, not today's selection.
    const QString source = LabelDBSCopy4->text();
    RunDatabaseAction(QStringLiteral("DBMgrDBSPopupDuplicate"), source, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        CopyDatabase(ServerDBsDir, source, newName, this);
        return true;
    }, newName);
    // A new copy starts denied (state 2) and the selection is saved again.
    AddDatabaseRow(ListViewDBS, newName, 2);
    SaveAliasSelection();
}

void TForm1::DBMgrDBSPopupMultiDuplicateClick()
{
    const int row = OperableRow(ListViewDBS);
    if (row < 0)
        return;
    const QString name = ListViewDBS->Caption(row);
    for (QLabel *label : {LabelDBSMultiCopy1, LabelDBSMultiCopy2, LabelDBSMultiCopy3, LabelDBSMultiCopy4})
        label->setTextFormat(Qt::PlainText);
    LabelDBSMultiCopy1->setText(MultiCopyPanelTitle(name));
    LabelDBSMultiCopy2->setText(OriginalNameLabel);
    LabelDBSMultiCopy4->setText(name);
    LabelDBSMultiCopy3->setText(RangeLabel);
    for (QLabel *label : {LabelDBSMultiCopy2, LabelDBSMultiCopy3, LabelDBSMultiCopy4})
        label->adjustSize();
    PanelDBSMultiCopy->show();
    PanelDBSMultiCopy->raise();
}

void TForm1::BtnDBSMultiCopyCancelClick()
{
    PanelDBSMultiCopy->hide();
}

void TForm1::BtnDBSMultiCopyOKClick()
{
    // Read before hiding: a field losing the focus would correct its text.
    const int first = SpinValue(SEDBSMultiCopyMin);
    const int last = SpinValue(SEDBSMultiCopyMax);
    PanelDBSMultiCopy->hide();
    if (!MultiCopyRangeAccepted(first, last))
        return;
    const QString source = LabelDBSMultiCopy4->text();
    QStringList copies;
    // The detail is the range, e.g. 3 and 5 give "3-5".
    RunDatabaseAction(QStringLiteral("DBMgrDBSPopupMultiDuplicate"), source, DbActionKind::Batch, [&] {
        RefuseWhileBatchRuns();
        copies = MultiCopyDatabase(ServerDBsDir, source, first, last, this);
        return true;
    }, QStringLiteral("%1-%2").arg(first).arg(last));
    // Rows come only from the names MultiCopyDatabase returned; if the body throws, none are added
    // and nothing is saved.
    for (const QString &copy : copies)
        AddDatabaseRow(ListViewDBS, copy, 2);
    SaveAliasSelection();
}

// --- wiring -------------------------------------------------------------------------

void TForm1::ConnectDatabaseOperations()
{
    // Builds a slot that calls the member handler inside Guarded.
    auto guard = [this](void (TForm1::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(DBMgrDBSPopup, &QMenu::aboutToShow, this, guard(&TForm1::DBMgrDBSPopupPopup));
    connect(DBMgrDBCPopup, &QMenu::aboutToShow, this, guard(&TForm1::DBMgrDBCPopupPopup));
    connect(DBMgrDBAPopup, &QMenu::aboutToShow, this, guard(&TForm1::DBMgrDBAPopupPopup));
    // Item("Surface") must have a submenu; menu() on it is used without a check.
    connect(Item(QStringLiteral("Surface"))->menu(), &QMenu::aboutToShow, this, guard(&TForm1::SurfaceClick));
    const std::pair<const char *, void (TForm1::*)()> items[] = {
        {"Classic", &TForm1::ClassicClick},
        {"Flex", &TForm1::FlexClick},
        {"DBMgrDBSPopupRen", &TForm1::DBMgrDBSPopupRenClick},
        {"DBMgrDBCPopupRen", &TForm1::DBMgrDBCPopupRenClick},
        {"DBMgrDBAPopupRen", &TForm1::DBMgrDBAPopupRenClick},
        {"DBMgrDBSPopupDel", &TForm1::DBMgrDBSPopupDelClick},
        {"DBMgrDBCPopupDel", &TForm1::DBMgrDBCPopupDelClick},
        {"DBMgrDBAPopupDel", &TForm1::DBMgrDBAPopupDelClick},
        {"DBMgrDBSPopupSave", &TForm1::DBMgrDBSPopupSaveClick},
        {"DBMgrDBSPopupDuplicate", &TForm1::DBMgrDBSPopupDuplicateClick},
        {"DBMgrDBSPopupMultiDuplicate", &TForm1::DBMgrDBSPopupMultiDuplicateClick},
        {"DBMgrDBAPopupMakeLocal", &TForm1::DBMgrDBAPopupMakeLocalClick},
        {"DBMgrDBAPopupMakeServer", &TForm1::DBMgrDBAPopupMakeServerClick},
        {"ServerInstancePopupRiseZUDED", &TForm1::ServerInstancePopupRiseZUDEDClick},
    };
    // Each action is found by its object name and connected to its handler.
    for (const auto &[name, handler] : items)
        connect(Item(QLatin1String(name)), &QAction::triggered, this, guard(handler));
    connect(BtnDBSCopyCancel, &QPushButton::clicked, this, guard(&TForm1::BtnDBSCopyCancelClick));
    connect(BtnDBSCopyOK, &QPushButton::clicked, this, guard(&TForm1::BtnDBSCopyOKClick));
    connect(BtnDBSMultiCopyCancel, &QPushButton::clicked, this, guard(&TForm1::BtnDBSMultiCopyCancelClick));
    connect(BtnDBSMultiCopyOK, &QPushButton::clicked, this, guard(&TForm1::BtnDBSMultiCopyOKClick));
    // A field left empty (or below its range) turns into its lower bound when it loses
    // the focus, not back into its previous value.
    for (QSpinBox *field : {SEDBSMultiCopyMin, SEDBSMultiCopyMax})
        field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The lock timer's tick also goes through Guarded.
    connect(LockListViewEditTimer, &QTimer::timeout, this, guard(&TForm1::LockListViewEditTimerTimer));
    // Every list's editor reports through OnEdited to its own handler.
    ConnectEdited(this, ListViewDBS, &TForm1::ListViewDBSEdited);
    ConnectEdited(this, ListViewDBC, &TForm1::ListViewDBCEdited);
    ConnectEdited(this, ListViewDBA, &TForm1::ListViewDBAEdited);
    ConnectBatchWatch();
}
