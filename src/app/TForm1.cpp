/*
 * Builds and starts the main window and runs its start and close steps. The constructor resets the
 * shared globals, builds the widget tree, wires the signals and then runs FormCreate through the
 * error-box guard. FormCreate sets the program paths, loads settings, groups, the computer and
 * user lists and the three database lists, then starts InitTimer. When InitTimer fires, the rest
 * of the start-up runs: the enabled state of a fixed set of menu items is recorded, an update
 * check runs and every computer is refreshed. Closing runs SettingsExit through the guard before
 * the close is accepted.
 */
#include "app/TForm1.h"

#include "app/GlobalVar.h"
#include "app/Startup.h"
#include "app/StartupState.h"
#include "computers/ComputerList.h"
#include "platform/HostPath.h"
#include "platform/Signals.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTabWidget>
#include <QTimer>

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    ResetGlobalVars();
    BuildWindow();
    ConnectFrame();
    ConnectSettings();
    ConnectAreas();
    // FormCreate must come after BuildWindow and the Connect calls, because it fills the widgets
    // and starts InitTimer, whose timeout handler ConnectFrame installs.
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // The computer loops report to this window only while it exists.
    ComputerListView = ComputerListHooks();
}

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("LabManager – Verwaltung der ORVA-Laborumgebung"));
    const ExecutableParts exe = SplitExecutablePath(ExecutableFilePath());
    // Paths come first because the following loads read the files whose names SetProgramPaths
    // sets.
    SetProgramPaths(exe.ProgramDir, exe.ExeFileName);
    LoadSettings();
    LoadGroups();
    LoadComputerAndUserLists();
    FillAvailableDBList();
    FillServerDBList();
    // The selection is written back between filling the server list and filling the client list.
    SaveAliasSelection();
    FillClientDBList();
    ReadStarterVersions();
    // With the 500 ms interval set in BuildTimers, the deferred start-up runs about half a second
    // after construction, once the event loop is running.
    InitTimer->start();
}

void TForm1::InitTimerTimer()
{
    // The timer is stopped first, so the deferred start-up runs only once.
    InitTimer->stop();
    static const char *const managed[] = {
        "DBMgrDBCPopupRen", "DBMgrDBCPopupDel", "DBMgrDBAPopupImport", "DBMgrDBAPopupRen",
        "DBMgrDBAPopupDel", "DBMgrDBAPopupMakeLocal", "DBMgrDBAPopupMakeServer", "Surface",
        "DBMgrDBSPopupRen", "DBMgrDBSPopupDuplicate", "DBMgrDBSPopupMultiDuplicate", "DBMgrDBSPopupReset",
        "DBMgrDBSPopupSave", "DBMgrDBSPopupDel", "DBMgrDBSPopupDelAlias", "LoginSperre1",
        "mglicheDBssetzen1", "lokaleDBhinzufgen1", "lokaleDBentfernen1", "LoginDBsetzen1"};
    for (const char *name : managed) {
        const QString key = QLatin1String(name);
        // An item name with no QAction in FItems is stored as disabled.
        DesignEnabled.insert(key, Item(key) && Item(key)->isEnabled());
    }
    CheckForUpdate();
    RefreshAllComputers(ComputerNames);
}

void TForm1::FormClose()
{
    SettingsExit();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    Guarded([this] { FormClose(); });
    FClosing = true;
    event->accept();
}

void TForm1::CloseTimerTimer()
{
    CloseTimer->stop();
    close();
}

void TForm1::PanDBMgrDBCResize()
{
    // The three panels share the tab width minus 7 px. For example, a width of 937 gives (937-7)/3
    // = 310 for the server and available panels, and the middle panel takes the rest through its
    // stretch.
    const int w = (PageControl1->width() - 7) / 3;
    PanDBMgrDBS->setFixedWidth(w);
    PanDBMgrDBA->setFixedWidth(w);
}

int TForm1::ReadSelected(TListView *list)
{
    SelectedRows.clear();
    const int n = list->SelCount();
    const int count = list->RowCount();
    if (count > 0 && n > 0) {
        int found = 0;
        // Rows are stored as decimal index strings, and the scan stops as soon as SelCount rows
        // have been found. SelCount is returned even when the list has no rows.
        for (int i = 0; i < count && found < n; ++i) {
            if (list->IsSelected(i)) {
                SelectedRows.append(QString::number(i));
                ++found;
            }
        }
    }
    return n;
}

QString TForm1::MakeVersionString(const QString &v)
{
    // The global qualifier calls the free function rather than this static member.
    return ::MakeVersionString(v);
}

QAction *TForm1::Item(const QString &name) const
{
    return FItems.value(name);
}

int RunLabManager(QApplication &app)
{
    app.setApplicationName(QStringLiteral("LabManager"));
    ApplyGoldenGraphite(app);
    TForm1 form;
    form.setObjectName(QStringLiteral("Form1"));
    // A termination request closes the form, so closeEvent and SettingsExit still run.
    InstallTerminationHandler([&form] { form.close(); });
    form.show();
    return app.exec();
}
