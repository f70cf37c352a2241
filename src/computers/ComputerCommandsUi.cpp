#include "app/GlobalVar.h"
#include "app/TForm1.h"
#include "computers/ComputerCommands.h"
#include "computers/LocalDatabases.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QMenu>

namespace {
LoginRadios CurrentLoginRadios(const TForm1 &form)
{
    return {TForm1::RadioIndex(form.RGLoginUserButtons), TForm1::RadioIndex(form.RGLoginPwdButtons)};
}
} // namespace

void TForm1::aktivieren1Click()
{
    ReadSelected(ListViewPC);
    LockLoginOnSelected(SelectedRows, ComputerNames);
}

void TForm1::deaktivieren1Click()
{
    ReadSelected(ListViewPC);
    UnlockLoginOnSelected(SelectedRows, ComputerNames);
}

void TForm1::setzen1Click()
{
    ReadSelected(ListViewPC);
    SetLoginDataOnSelected(SqlLoginName, SqlLoginPassword, CurrentLoginRadios(*this), SelectedRows, ComputerNames);
}

void TForm1::lschen1Click()
{
    ReadSelected(ListViewPC);
    DeleteLoginDataOnSelected(CurrentLoginRadios(*this), SelectedRows, ComputerNames);
}

void TForm1::Ja1Click()
{
    ReadSelected(ListViewPC);
    EnableSchoolBookLoginOnSelected(SelectedRows, ComputerNames);
}

void TForm1::Nein1Click()
{
    ReadSelected(ListViewPC);
    DisableSchoolBookLoginOnSelected(SelectedRows, ComputerNames);
}

void TForm1::delete1Click()
{
    ReadSelected(ListViewPC);
    SetLoginModeOnSelected(0, SelectedRows, ComputerNames);
}

void TForm1::WindowsLogin1Click()
{
    ReadSelected(ListViewPC);
    SetLoginModeOnSelected(1, SelectedRows, ComputerNames);
}

void TForm1::StandardLogin1Click()
{
    ReadSelected(ListViewPC);
    SetLoginModeOnSelected(2, SelectedRows, ComputerNames);
}

void TForm1::lokaleDBsabfragen1Click()
{
    ReadSelected(ListViewPC);
    QueryLocalDatabasesOnSelected(SelectedRows, ComputerNames);
}

void TForm1::ClientSoftwareaktuallisieren1Click()
{
    if (ReadSelected(ListViewPC) >= 1)
        UpdateClientSoftwareOnSelected(SelectedRows, ComputerNames);
}

void TForm1::ConnectComputerCommands()
{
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
        connect(Item(QLatin1String(name)), &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
    connect(PCMgrPopup, &QMenu::aboutToShow, this, [this] { Guarded([this] { PCMgrPopupPopup(); }); });
    connect(UserMgrPopup, &QMenu::aboutToShow, this, [this] { Guarded([this] { UserMgrPopupPopup(); }); });
}
