/*
 * Connects the computer manager's menu entries to the command loops. Almost every handler reads
 * the selected rows of ListViewPC into SelectedRows, looks up its own action by object name
 * through Item, and passes RunComputerRowsCommand a lambda that runs one *OnSelected loop on those
 * rows against ComputerNames. ConnectComputerCommands wires each listed entry's triggered signal,
 * and the aboutToShow signal of both popups, through Guarded. It expects the entries that
 * BuildComputerMenus creates under these names.
 */
#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "computers/ComputerCommands.h"
#include "computers/ComputerListUi.h"
#include "computers/LocalDatabases.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QMenu>

namespace {
LoginRadios CurrentLoginRadios(const TForm1 &form)
{
    // The order matches LoginRadios: the user group fills User, and the password group fills Pwd.
    return {TForm1::RadioIndex(form.RGLoginUserButtons), TForm1::RadioIndex(form.RGLoginPwdButtons)};
}

// The selected rows of the computer list under the item's caption path.
void RunOnSelected(TForm1 *form, const char *item, const ComputerRowsCommand &command)
{
    // ReadSelected fills the global SelectedRows read on the next line. Its count is ignored here,
    // so an empty selection still reaches RunComputerRowsCommand.
    form->ReadSelected(form->ListViewPC);
    RunComputerRowsCommand(form, form->Item(QLatin1String(item)), SelectedRows, command);
}
} // namespace

void TForm1::aktivieren1Click()
{
    RunOnSelected(this, "aktivieren1", [](const QStringList &rows, const QString &action) { LockLoginOnSelected(rows, ComputerNames, action); });
}

void TForm1::deaktivieren1Click()
{
    RunOnSelected(this, "deaktivieren1", [](const QStringList &rows, const QString &action) { UnlockLoginOnSelected(rows, ComputerNames, action); });
}

void TForm1::setzen1Click()
{
    // A retry writes the values of the first run.
    RunOnSelected(this, "setzen1",
                  [user = SqlLoginName, pwd = SqlLoginPassword, radios = CurrentLoginRadios(*this)](
                      const QStringList &rows, const QString &action) {
                      // The radio choices are also read from the settings page when the entry is
                      // clicked, not when the loop runs.
                      SetLoginDataOnSelected(user, pwd, radios, rows, ComputerNames, action);
                  });
}

void TForm1::lschen1Click()
{
    // The radios are captured when the entry is clicked. The templates passed on are empty.
    RunOnSelected(this, "lschen1", [radios = CurrentLoginRadios(*this)](const QStringList &rows, const QString &action) {
        DeleteLoginDataOnSelected(radios, rows, ComputerNames, action);
    });
}

void TForm1::Ja1Click()
{
    RunOnSelected(this, "Ja1", [](const QStringList &rows, const QString &action) { EnableSchoolBookLoginOnSelected(rows, ComputerNames, action); });
}

void TForm1::Nein1Click()
{
    RunOnSelected(this, "Nein1", [](const QStringList &rows, const QString &action) { DisableSchoolBookLoginOnSelected(rows, ComputerNames, action); });
}

void TForm1::delete1Click()
{
    // Mode 0 writes an empty ActiveLoginMode, clearing any mode set before.
    RunOnSelected(this, "delete1", [](const QStringList &rows, const QString &action) { SetLoginModeOnSelected(0, rows, ComputerNames, action); });
}

void TForm1::WindowsLogin1Click()
{
    RunOnSelected(this, "WindowsLogin1", [](const QStringList &rows, const QString &action) { SetLoginModeOnSelected(1, rows, ComputerNames, action); });
}

void TForm1::StandardLogin1Click()
{
    RunOnSelected(this, "StandardLogin1", [](const QStringList &rows, const QString &action) { SetLoginModeOnSelected(2, rows, ComputerNames, action); });
}

void TForm1::lokaleDBsabfragen1Click()
{
    RunOnSelected(this, "lokaleDBsabfragen1", [](const QStringList &rows, const QString &action) { QueryLocalDatabasesOnSelected(rows, ComputerNames, action); });
}

void TForm1::ClientSoftwareaktuallisieren1Click()
{
    // Unlike the other handlers, this one does nothing at all when no row is selected.
    if (ReadSelected(ListViewPC) < 1)
        return;
    RunComputerRowsCommand(this, Item(QStringLiteral("ClientSoftwareaktuallisieren1")), SelectedRows,
                           [](const QStringList &rows, const QString &action) {
                               UpdateClientSoftwareOnSelected(rows, ComputerNames, action);
                           });
}

void TForm1::ConnectComputerCommands()
{
    // Each object name here is paired with its click handler. Each name must be one that the menus
    // registered.
    const QList<QPair<const char *, void (TForm1::*)()>> handlers = {
        {"aktivieren1", &TForm1::aktivieren1Click},
        {"deaktivieren1", &TForm1::deaktivieren1Click},
        {"setzen1", &TForm1::setzen1Click},
        {"lschen1", &TForm1::lschen1Click},
        {"Ja1", &TForm1::Ja1Click},
        {"Nein1", &TForm1::Nein1Click},
        {"delete1", &TForm1::delete1Click},
        {"WindowsLogin1", &TForm1::WindowsLogin1Click},
        {"StandardLogin1", &TForm1::StandardLogin1Click},
        {"lokaleDBsabfragen1", &TForm1::lokaleDBsabfragen1Click},
        {"ClientSoftwareaktuallisieren1", &TForm1::ClientSoftwareaktuallisieren1Click},
    };
    for (const auto &[name, handler] : handlers) {
        // Every handler runs inside Guarded.
        connect(Item(QLatin1String(name)), &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
    // The popups' aboutToShow handlers also run inside Guarded, each time a popup is about to
    // open.
    connect(PCMgrPopup, &QMenu::aboutToShow, this, [this] { Guarded([this] { PCMgrPopupPopup(); }); });
    connect(UserMgrPopup, &QMenu::aboutToShow, this, [this] { Guarded([this] { UserMgrPopupPopup(); }); });
}
