#pragma once
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <functional>

#include "db/BatchWatch.h"
#include "db/BatchWatchUi.h"

class QAction;
class QApplication;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;
class TListView;
class TBatchStatusLabel;

// The main window. Every component and menu item carries its design name as
// objectName. Handlers are defined beside their logic (config/, db/, computers/,
// update/ *Ui.cpp); a handler reads the widgets, calls the logic, writes the widgets.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // --- frame -----------------------------------------------------------------
    void FormCreate();
    void InitTimerTimer();
    void FormClose();
    void CloseTimerTimer();
    void PanDBMgrDBCResize();
    int ReadSelected(TListView *list);
    static QString MakeVersionString(const QString &v);

    QWidget *TopPanel = nullptr;
    QLabel *TopPanelLabel = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *DBMgr = nullptr;
    QWidget *PCMgr = nullptr;
    QWidget *UserMgr = nullptr;
    QWidget *Settings = nullptr;
    QWidget *LowerPanel = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    TBatchStatusLabel *BatchStatusLabel = nullptr;
    QTimer *BatchWatchTimer = nullptr;
    QList<QIcon> ImageList1;
    QTimer *InitTimer = nullptr;
    QTimer *LockListViewEditTimer = nullptr;
    QTimer *CloseTimer = nullptr;

    // --- database tab ----------------------------------------------------------
    QWidget *PanDBMgrDBS = nullptr;
    QLabel *TopPanDBMgrDBS = nullptr;
    TListView *ListViewDBS = nullptr;
    QWidget *PanDBMgrDBC = nullptr;
    QLabel *TopPanDBMgrDBC = nullptr;
    TListView *ListViewDBC = nullptr;
    QWidget *PanDBMgrDBA = nullptr;
    QLabel *TopPanDBMgrDBA = nullptr;
    TListView *ListViewDBA = nullptr;
    QMenu *DBMgrDBSPopup = nullptr;
    QMenu *DBMgrDBCPopup = nullptr;
    QMenu *DBMgrDBAPopup = nullptr;
    QMenu *ServerInstancePopup = nullptr;

    QWidget *PanelDBSCopy = nullptr;
    QLabel *LabelDBSCopy1 = nullptr;
    QLabel *LabelDBSCopy2 = nullptr;
    QLabel *LabelDBSCopy3 = nullptr;
    QLabel *LabelDBSCopy4 = nullptr;
    QLineEdit *EditDBSCopy1 = nullptr;
    QPushButton *BtnDBSCopyCancel = nullptr;
    QPushButton *BtnDBSCopyOK = nullptr;
    QWidget *PanelDBSMultiCopy = nullptr;
    QLabel *LabelDBSMultiCopy1 = nullptr;
    QLabel *LabelDBSMultiCopy2 = nullptr;
    QLabel *LabelDBSMultiCopy3 = nullptr;
    QLabel *LabelDBSMultiCopy4 = nullptr;
    QSpinBox *SEDBSMultiCopyMin = nullptr;
    QSpinBox *SEDBSMultiCopyMax = nullptr;
    QPushButton *BtnDBSMultiCopyCancel = nullptr;
    QPushButton *BtnDBSMultiCopyOK = nullptr;

    // database lists and selection registry
    void FillAvailableDBList();
    void FillServerDBList();
    void FillClientDBList();
    void SaveAliasSelection();
    void DBMgrDBSPopupDelAliasClick();
    void DBMgrDBSPopupSetAliasClick();
    void SetSelectedServerDBState(int state);

    // database operations (menus, rename, panels)
    void DBMgrDBSPopupPopup();
    void DBMgrDBCPopupPopup();
    void DBMgrDBAPopupPopup();
    void SurfaceClick();
    void ClassicClick();
    void FlexClick();
    void DBMgrDBSPopupRenClick();
    void DBMgrDBCPopupRenClick();
    void DBMgrDBAPopupRenClick();
    // In-place edit completed: caption is the new text, the handler may change it.
    void ListViewDBSEdited(int row, QString &caption);
    void ListViewDBCEdited(int row, QString &caption);
    void ListViewDBAEdited(int row, QString &caption);
    void LockListViewEdit();
    void LockListViewEditTimerTimer();
    void DBMgrDBSPopupDelClick();
    void DBMgrDBCPopupDelClick();
    void DBMgrDBAPopupDelClick();
    void DBMgrDBSPopupSaveClick();
    void DBMgrDBSPopupDuplicateClick();
    void BtnDBSCopyCancelClick();
    void BtnDBSCopyOKClick();
    void DBMgrDBSPopupMultiDuplicateClick();
    void BtnDBSMultiCopyCancelClick();
    void BtnDBSMultiCopyOKClick();
    void DBMgrDBAPopupMakeLocalClick();
    void DBMgrDBAPopupMakeServerClick();
    void ServerInstancePopupRiseZUDEDClick();

    // --- computer and user tabs ------------------------------------------------
    QWidget *PanPCMgr = nullptr;
    QLabel *TopPanPCMgr = nullptr;
    TListView *ListViewPC = nullptr;
    QWidget *PanUserMgr = nullptr;
    QLabel *TopPanUserMgr = nullptr;
    TListView *ListViewUser = nullptr;
    QMenu *PCMgrPopup = nullptr;
    QMenu *UserMgrPopup = nullptr;

    // computer and user registry, refresh
    void LoadComputerAndUserLists();
    void RefreshAllComputers(const QStringList &names);
    void refresh1Click();
    // Writes row i of the computer list from the registry's rows.
    void ShowComputerRow(int row);

    // computer commands, local databases, context menu
    void aktivieren1Click();
    void deaktivieren1Click();
    void setzen1Click();
    void lschen1Click();
    void Ja1Click();
    void Nein1Click();
    void delete1Click();
    void WindowsLogin1Click();
    void StandardLogin1Click();
    void lokaleDBsabfragen1Click();
    void ClientSoftwareaktuallisieren1Click();
    void PCMgrPopupPopup();
    void MyPCMgrPopup4(QAction *item);
    void MyPCMgrPopup5(QAction *item);
    void MyPCMgrPopup6(QAction *item);
    void UserMgrPopupPopup();
    void ConnectComputerCommands();

    // --- settings tab ----------------------------------------------------------
    QLabel *LabORVAServerPfad = nullptr;
    QLineEdit *EditORVAServerPfad = nullptr;
    QLabel *LabServerInstance = nullptr;
    QLineEdit *EditServerInstance = nullptr;
    QLabel *LabSQLCmd = nullptr;
    QLineEdit *EditSQLCmd = nullptr;
    QGroupBox *RGLoginUser = nullptr;
    QButtonGroup *RGLoginUserButtons = nullptr;
    QLineEdit *EditLoginUser = nullptr;
    QGroupBox *RGLoginPwd = nullptr;
    QButtonGroup *RGLoginPwdButtons = nullptr;
    QLineEdit *EditLoginPwd = nullptr;
    QLabel *LabPopupSplitter = nullptr;
    QSpinBox *SpinEditPopupSplitter = nullptr;
    QComboBox *CBGroups = nullptr;
    QPlainTextEdit *GroupsMemo = nullptr;
    QPushButton *GroupsButton = nullptr;

    void LoadSettings();
    void SettingsExit();
    void RGLoginUserClick();
    void RGLoginPwdClick();
    // Selected item of a radio group: 0..2, -1 for none.
    static int RadioIndex(const QButtonGroup *group);
    static void SetRadioIndex(QButtonGroup *group, int index);

    // rooms and classes
    void LoadGroups();
    void GroupsButtonClick();
    void CBGroupsSelect();

    // --- update panel ----------------------------------------------------------
    QWidget *UpdatePanel = nullptr;
    QLabel *UpdateLabel1 = nullptr;
    QLabel *UpdateLabel2 = nullptr;
    QLabel *UpdateLabel3 = nullptr;
    QLabel *UpdateLabel4 = nullptr;
    QPushButton *UpdateBtn = nullptr;

    void CheckForUpdate();
    void UpdateBtnClick();

    // Menu item by design name (every QAction of the window's menus).
    QAction *Item(const QString &name) const;
    // Runs a handler body through the error box guard.
    template <class F>
    void Guarded(F &&body);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void BuildImages();
    void BuildBanner(QWidget *central);
    void BuildDatabaseTab();
    void BuildComputerTabs();
    void BuildSettingsTab();
    void BuildCopyPanels(QWidget *central);
    void BuildUpdatePanel(QWidget *central);
    void BuildDatabaseMenus();
    void BuildComputerMenus();
    void BuildTimers();
    void ConnectFrame();
    void ConnectSettings();
    void ConnectAreas();
    void ConnectGroups();
    void ConnectDatabaseLists();
    void ConnectComputers();
    void ConnectUpdate();
    void ConnectDatabaseOperations();
    void ConnectBatchWatch();
    // Runs a database operation's body and writes the action log (detail: what the
    // start or outcome line adds); a started batch is watched until it ends. body
    // returns whether a direct operation succeeded.
    void RunDatabaseAction(const QString &item, const QString &target, DbActionKind kind,
                           const std::function<bool()> &body, const QString &detail = QString());
    void WatchStartedBatches(const QString &action, const QString &target, const QString &detail);
    void BatchWatchTimerTimer();
    void ReselectAndLock(TListView *list, int row);
    QAction *AddItem(QMenu *menu, const QString &name, const QString &caption, int image = -1,
                     bool enabled = true);
    QMenu *AddSubMenu(QMenu *menu, const QString &name, const QString &caption, int image = -1,
                      bool enabled = true);

    QHash<QString, QAction *> FItems;
    BatchWatch FBatchWatch;
    class UpdateSink *FUpdateSink = nullptr;
    bool FClosing = false;
};

// Program entry: style, window, message loop.
int RunLabManager(QApplication &app);
// The style sheet "Golden Graphite"; false (and the error shown) if it cannot be applied.
bool ApplyGoldenGraphite(QApplication &app);

#include "widgets/MessageBoxes.h"

template <class F>
void TForm1::Guarded(F &&body)
{
    RunGuarded(this, std::forward<F>(body));
}
