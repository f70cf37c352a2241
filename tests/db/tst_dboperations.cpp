/*
 * Exercises the database operations of the main window TForm1 on its three lists (server, client,
 * available): menu enabling, rename, delete, backup, single and multiple copy, providing, surface
 * queries, and the batch status label and action log. OpsFixture builds a program folder on top of
 * FormFixture and swaps the global StartScript for a recorder, so most tests check the recorded
 * commands and the written scripts without running anything. Tests that call RunForReal start the
 * real batch runner instead, poll BatchFinished or Calls, and steer the installed SQLCMD through
 * the bin/hold and bin/fail marker files. StartScript and CurrentDate are process-wide hooks: the
 * fixture's destructor puts both back, so each test starts from the same state.
 */
#include "support_sqlfixture.h"

#include "app/GlobalVar.h"
#include "db/BatchCommands.h"
#include "db/DbOperations.h"
#include "db/SqlScripts.h"
#include "platform/HostPath.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "support/FormFixture.h"
#include "util/ActionLog.h"
#include "widgets/TBatchStatusLabel.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// A program folder with server, client and available databases, the suite's
// KEZ.INI and a fake SQLCMD that records its calls (bin/calls.log). Started
// scripts are recorded instead of run unless the test runs them for real.
class OpsFixture : public FormFixture {
public:
    // Each test builds the fixture before it creates the window, so the settings, the registry
    // file and every database folder are on disk before the window exists.
    OpsFixture()
    {
        // Settings.ini uses CRLF line ends; the database folders are written in Windows form
        // through Win, while SQLCmd keeps the host path where InstallFakeSqlCmd places the
        // recording SQLCMD.
        const QByteArray settings = "[GENERAL]\r\nNetworkTimeout=100\r\n"
                                    "LocalDBPath=" + Win(u"DBs"_s).toUtf8() + "\r\n"
                                    "LocalClientDBPath=" + Win(u"ClientDBs"_s).toUtf8() + "\r\n"
                                    "LocalServerDBPath=" + Win(u"ServerDBs"_s).toUtf8() + "\r\n"
                                    "ORVAServerPfad=" + Win(u"ORVA"_s).toUtf8() + "\r\n"
                                    "ServerInstance=SRV\\SQLEXPRESS\r\n"
                                    "SQLCmd=" + PathOf(u"bin/sqlcmd"_s).toUtf8() + "\r\n";
        WriteFile(u"Settings.ini"_s, settings);
        // Registers SCHOOL and BUSY as ALIAS0 and ALIAS1 of the instance; delete and copy tests
        // compare the tail of this file after the registry is rewritten.
        WriteFile(u"ORVA/KEZ.INI"_s, "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\\SQLEXPRESS\r\n[KEZ\\ALIASNAMES]\r\n"
                                     "ALIAS0=SRV\\SQLEXPRESS:SCHOOL\r\nALIAS1=SRV\\SQLEXPRESS:BUSY\r\n");
        // SCHOOL's log file has a name that does not match its data prefix: a server rename later
        // brings it to SCHOOL_LOG.LDF, while a backup copies it unchanged.
        MakeDatabaseFolder(PathOf(u"ServerDBs/SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
        MakeDatabaseFolder(PathOf(u"ServerDBs/BUSY"_s), {u"BUSY_DATA.MDF"_s, u"BUSY_LOG.LDF"_s});
        MakeDatabaseFolder(PathOf(u"ClientDBs/KLASSE"_s), {u"KLASSE_DATA.MDF"_s});
        MakeDatabaseFolder(PathOf(u"DBs/STORE"_s), {u"STORE_DATA.MDF"_s, u"STORE_LOG.LDF"_s});
        // SCHOOL also exists among the available databases, so a name can sit in two lists at once
        // and a deletion in one must leave the other alone.
        MakeDatabaseFolder(PathOf(u"DBs/SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
        InstallFakeSqlCmd(PathOf(u"bin/sqlcmd"_s));
        // Kept so that RunForReal and the destructor can put the real starter back.
        FOriginalStart = StartScript;
        // Records the started file, plus its parameters after one space when there are any, and
        // reports success, so the operation goes on as if a batch had been started while no
        // process runs.
        StartScript = [this](QObject *, const QString &file, const QString &parameters) {
            Started << (parameters.isEmpty() ? file : file + u' ' + parameters);
            return true;
        };
    }
    // Teardown order: the hold marker goes first so that a held SQLCMD can return, then the wait,
    // and only then are the global hooks restored for the next test in this process.
    ~OpsFixture()
    {
        QFile::remove(PathOf(u"bin/hold"_s));
        // The started batch must not outlive the folder, also after a failed check.
        for (QDeadlineTimer end(60000); FRealRun && BatchStillRunning() && !end.hasExpired();)
            QTest::qWait(20);
        // StartScript and CurrentDate are globals: left as set here, every later test would keep
        // the recorder or a fixed date.
        StartScript = FOriginalStart;
        CurrentDate = [] { return QDate::currentDate(); };
    }

    // Windows form of a path below the program folder; Base, the server database folder, prefixes
    // every batch path the recorder sees, e.g. Base() + "\SQLRen.cmd".
    QString Win(const QString &rel) const { return WinPath(PathOf(rel)); }
    QString Base() const { return Win(u"ServerDBs"_s); }

    // The window with the menus' design state recorded, shown so that lists can edit.
    TForm1 &Start()
    {
        // Create alone leaves the design state unrecorded; menuEnabling shows that then only the
        // SetAlias item of the server menu is enabled.
        TForm1 &f = Create();
        // Runs the start-up timer's handler once by hand instead of waiting for the timer.
        f.InitTimerTimer();
        // Showing and waiting for exposure lets in-place editors open and mouse clicks reach the
        // lists; a window that never gets exposed only gives a warning, and the test's own checks
        // then fail.
        f.show();
        if (!QTest::qWaitForWindowExposed(&f))
            qWarning("window not exposed");
        return f;
    }
    // Starts batches through the real runner beside the program.
    void RunForReal()
    {
        // Every test calls this before Start; FRealRun makes the destructor wait for the batch to
        // end before the folder goes away.
        FRealRun = true;
        StartScript = FOriginalStart;
        // The link places the batch runner built with the suite beside the program folder.
        QFile::link(QStringLiteral(LAB_BIN_DIR "/batchrun"), PathOf(u"batchrun"_s));
    }
    // While bin/hold exists the installed SQLCMD does not return, so the batch that called it
    // counts as running until Release removes the file.
    void Hold() const { WriteFile(u"bin/hold"_s, ""); }
    // Removes the log of an earlier run so that BatchFinished waits for the next.
    void ForgetRun(const QString &batch) const { QFile::remove(PathOf(u"ServerDBs/"_s + batch + BatchLogSuffix)); }
    void Release() const { QFile::remove(PathOf(u"bin/hold"_s)); }
    // Makes the fake SQLCMD fail as a refusing server does.
    void FailSqlCmd() const { WriteFile(u"bin/fail"_s, ""); }
    // The action log's lines, each split into its fields after the time.
    QList<QStringList> ActionLog() const
    {
        QList<QStringList> lines;
        for (const QString &line : QString::fromUtf8(ReadFile(ActionLogFileName)).split(u'\n', Qt::SkipEmptyParts))
            lines << line.split(u'\t').mid(1);
        return lines;
    }
    // A batch counts as finished only when its log exists, its last line starts with
    // BatchSummaryPrefix and its lock file is gone; a missing log reads as empty and so as not
    // finished.
    bool BatchFinished(const QString &batch) const
    {
        const QStringList log = AnsiLines(ReadFile(u"ServerDBs/"_s + batch + BatchLogSuffix));
        return !log.isEmpty() && log.last().startsWith(BatchSummaryPrefix)
            && !QFile::exists(PathOf(u"ServerDBs/"_s + batch + BatchLockSuffix));
    }
    QStringList Script(const QString &rel) const { return ReadScriptLines(PathOf(rel)); }
    // Arguments of the fake SQLCMD's calls, in order.
    QStringList Calls() const
    {
        QStringList calls;
        for (const QString &line : QString::fromUtf8(ReadFile(u"bin/calls.log"_s)).split(u'\n')) {
            if (line.startsWith(u"CALL|"_s))
                calls << line.mid(5);
        }
        return calls;
    }
    // One string per row as caption, first sub-item and state index joined by '|', e.g.
    // "BUSY|?|1", or "SCHOOL_Copy|?|2" for a copy just made on the server.
    static QStringList Rows(const TListView *list)
    {
        QStringList rows;
        for (int i = 0; i < list->RowCount(); ++i)
            rows << list->Caption(i) + u'|' + list->SubItem(i, 0) + u'|' + QString::number(list->StateIndex(i));
        return rows;
    }
    // Every file below the program folder with its content, run logs and locks aside.
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(Dir(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi = it.nextFileInfo();
            // Run logs, locks and calls.log change while a held batch runs, whatever the operation
            // under test does, so they are left out of the comparison.
            if (fi.fileName().endsWith(BatchLogSuffix) || fi.fileName().endsWith(BatchLockSuffix)
                || fi.fileName() == u"calls.log"_s)
                continue;
            files.insert(QDir(Dir()).relativeFilePath(fi.filePath()), fi.isDir() ? "<dir>" : ReadFile(
                QDir(Dir()).relativeFilePath(fi.filePath())));
        }
        return files;
    }

    // Commands the recorder received, in order; it stays empty after RunForReal because the real
    // starter no longer appends to it.
    QStringList Started;

private:
    ScriptStarter FOriginalStart;
    bool FRealRun = false;
};

namespace {
// Exact, case-sensitive caption match, first row wins, -1 when no row has that caption;
// provideRefusesTakenName relies on "school" and "SCHOOL" being told apart here.
int RowOf(const TListView *list, const QString &name)
{
    for (int i = 0; i < list->RowCount(); ++i) {
        if (list->Caption(i) == name)
            return i;
    }
    return -1;
}

void Select(TListView *list, const QString &name)
{
    // Cleared first so that a selection left from an earlier step never adds a second selected
    // row.
    list->clearSelection();
    list->SetSelected(RowOf(list, name), true);
}

// Renames through the menu item and the in-place editor as a user does; false when
// no editor opened.
bool EditInPlace(TForm1 &f, TListView *list, const QString &item, const QString &name, const QString &text)
{
    Select(list, name);
    f.Item(item)->trigger();
    // The editor is looked up as a QLineEdit child of the viewport after the menu item fired; a
    // refused or absent rename item opens none, and the function then reports false without
    // typing.
    auto *editor = list->viewport()->findChild<QLineEdit *>();
    if (!editor)
        return false;
    editor->setText(text);
    // Return commits the text, but the list applies it on a later turn of the event loop, so
    // callers check the result with QTRY macros.
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

QStringList EnabledItems(TForm1 &f, DbMenu menu)
{
    QStringList on;
    // Items come in DbMenuItems order, so the expected lists in menuEnabling_data follow that
    // order too.
    for (const QString &item : DbMenuItems(menu)) {
        if (f.Item(item)->isEnabled())
            on << item;
    }
    return on;
}

QMenu *MenuOf(TForm1 &f, DbMenu menu)
{
    // Anything that is neither Server nor Client maps to the available list's popup, and ListOf
    // below does the same for the lists.
    return menu == DbMenu::Server ? f.DBMgrDBSPopup : menu == DbMenu::Client ? f.DBMgrDBCPopup : f.DBMgrDBAPopup;
}

TListView *ListOf(TForm1 &f, DbMenu menu)
{
    return menu == DbMenu::Server ? f.ListViewDBS : menu == DbMenu::Client ? f.ListViewDBC : f.ListViewDBA;
}
} // namespace

class TestDbOperations : public QObject {
    Q_OBJECT
private slots:
    void menuEnabling_data();
    void menuEnabling();
    void renameAcceptsOnlyFolderNames_data();
    void renameAcceptsOnlyFolderNames();
    void renameInPlace_data();
    void renameInPlace();
    void renameOnServerRunsBatch();
    void deleteRows();
    void deleteLeavesNoRowSelected_data();
    void deleteLeavesNoRowSelected();
    void backUpAddsRowEvenIfPresent();
    void copyPanel();
    void copyPanelRefusals_data();
    void copyPanelRefusals();
    void multiCopyPanel();
    void multiCopyRangeRefusedAndNonNumbers();
    void multiCopyEmptiedFieldCountsAsLowerBound_data();
    void multiCopyEmptiedFieldCountsAsLowerBound();
    void provideLocally();
    void provideOnServer();
    void surfaceDateRule_data();
    void surfaceDateRule();
    void surfaceQueriesAndRiseZuded();
    void refusedWhileBatchRuns_data();
    void refusedWhileBatchRuns();
    void batchEndShownAndLogged_data();
    void batchEndShownAndLogged();
    void secondOperationRightAfterFirstRefused();
    void directOperationsLogged_data();
    void directOperationsLogged();
    void logFailureShownOnce();
    void batchGoesOnWhenWindowCloses();
    void hostileBatchLog_data();
    void hostileBatchLog();
    void provideRefusesTakenName_data();
    void provideRefusesTakenName();
    void sqlcmdVariablesStayText_data();
    void sqlcmdVariablesStayText();
};

// Rows cover each menu with no selection, a normal row and broken rows: an emptied caption or an
// empty "Ursprung" text disables every item, a normal server row enables all eight items of
// serverAll, and before the start-up timer ran only SetAlias is enabled.
void TestDbOperations::menuEnabling_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("select");  // caption of the row to select, "" for none
    QTest::addColumn<QString>("caption"); // set on the selected row before opening
    QTest::addColumn<QString>("origin");  // "Ursprung" text set on it
    QTest::addColumn<bool>("recorded");   // design state recorded by the start-up timer
    QTest::addColumn<QStringList>("enabled");
    const QStringList serverAll{u"Surface"_s, u"DBMgrDBSPopupRen"_s, u"DBMgrDBSPopupDuplicate"_s,
                                u"DBMgrDBSPopupMultiDuplicate"_s, u"DBMgrDBSPopupSave"_s, u"DBMgrDBSPopupDel"_s,
                                u"DBMgrDBSPopupDelAlias"_s, u"DBMgrDBSPopupSetAlias"_s};
    // QTest columns are typed, so the menus travel as int and menuEnabling casts them back.
    const int s = int(DbMenu::Server), c = int(DbMenu::Client), a = int(DbMenu::Available);
    QTest::newRow("server, no selection") << s << QString() << QString() << QString() << true << QStringList();
    QTest::newRow("server, normal row") << s << u"SCHOOL"_s << u"SCHOOL"_s << u"?"_s << true << serverAll;
    QTest::newRow("server, emptied name") << s << u"SCHOOL"_s << QString() << u"?"_s << true << QStringList();
    QTest::newRow("server, empty Ursprung") << s << u"SCHOOL"_s << u"SCHOOL"_s << QString() << true << QStringList();
    QTest::newRow("server, before the design state is recorded")
        << s << u"SCHOOL"_s << u"SCHOOL"_s << u"?"_s << false << QStringList{u"DBMgrDBSPopupSetAlias"_s};
    QTest::newRow("client, no selection") << c << QString() << QString() << QString() << true << QStringList();
    QTest::newRow("client, normal row")
        << c << u"KLASSE"_s << u"KLASSE"_s << u"?"_s << true
        << QStringList{u"DBMgrDBCPopupRen"_s, u"DBMgrDBCPopupDel"_s};
    QTest::newRow("client, emptied name") << c << u"KLASSE"_s << QString() << u"?"_s << true << QStringList();
    QTest::newRow("available, normal row")
        << a << u"STORE"_s << u"STORE"_s << u"?"_s << true
        << QStringList{u"DBMgrDBAPopupRen"_s, u"DBMgrDBAPopupDel"_s, u"DBMgrDBAPopupMakeLocal"_s,
                       u"DBMgrDBAPopupMakeServer"_s};
    QTest::newRow("available, no selection") << a << QString() << QString() << QString() << true << QStringList();
}

void TestDbOperations::menuEnabling()
{
    QFETCH(int, menu);
    QFETCH(QString, select);
    QFETCH(QString, caption);
    QFETCH(QString, origin);
    QFETCH(bool, recorded);
    QFETCH(QStringList, enabled);
    OpsFixture fx;
    // Create instead of Start, so that a row can leave the design state unrecorded.
    TForm1 &f = fx.Create();
    if (recorded)
        f.InitTimerTimer();
    const auto m = DbMenu(menu);
    TListView *list = ListOf(f, m);
    // The selected row is changed directly, without the editor, to reach states such as an emptied
    // caption that the rename rules would refuse.
    if (!select.isEmpty()) {
        const int row = RowOf(list, select);
        list->SetSelected(row, true);
        list->SetCaption(row, caption);
        list->SetSubItem(row, 0, origin);
    }
    // Open it twice: a second opening must not keep states of the first.
    for (int i = 0; i < 2; ++i) {
        emit MenuOf(f, m)->aboutToShow();
        QCOMPARE(EnabledItems(f, m), enabled);
    }
    // Reset and Import stay disabled in every row, whatever the selection.
    QVERIFY(!f.Item(u"DBMgrDBSPopupReset"_s)->isEnabled());
    QVERIFY(!f.Item(u"DBMgrDBAPopupImport"_s)->isEnabled());
    // Boxes holds the message boxes the window tried to show; opening a menu must show none.
    QVERIFY(fx.Boxes.isEmpty());
}

// "same" is refused and keeps "OLD"; "empty" is refused yet the caption shows the emptied text;
// reserved characters, "." and "..", a trailing dot or blank and a lone blank are refused and the
// caption returns to "OLD"; a change of case alone is a new name.
void TestDbOperations::renameAcceptsOnlyFolderNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown"); // caption after the edit of "OLD"
    QTest::newRow("new name") << u"Neu 2024"_s << true << u"Neu 2024"_s;
    QTest::newRow("only case differs") << u"old"_s << true << u"old"_s;
    QTest::newRow("same") << u"OLD"_s << false << u"OLD"_s;
    QTest::newRow("empty") << QString() << false << QString();
    for (const char *bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", ".", "..", "abc.",
                            "abc ", " "})
        QTest::newRow(bad) << QString::fromLatin1(bad) << false << u"OLD"_s;
}

// Checks the two rules on their own, without a window or fixture.
void TestDbOperations::renameAcceptsOnlyFolderNames()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QCOMPARE(RenameAccepted(u"OLD"_s, text), accepted);
    QCOMPARE(CaptionAfterEdit(u"OLD"_s, text), shown);
}

// Each rename case runs for all three lists; "{old}" and "{lower}" are filled in by renameInPlace
// because the row name differs per list (SCHOOL, KLASSE, STORE).
void TestDbOperations::renameInPlace_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("text");  // "{old}" stands for the row's name
    QTest::addColumn<QString>("shown"); // caption afterwards
    QTest::addColumn<bool>("renamed");
    const int s = int(DbMenu::Server), c = int(DbMenu::Client), a = int(DbMenu::Available);
    for (int m : {s, c, a}) {
        const char *tag = m == s ? "server" : m == c ? "client" : "available";
        QTest::addRow("%s: new name", tag) << m << u"NEU DB"_s << u"NEU DB"_s << true;
        QTest::addRow("%s: same name", tag) << m << u"{old}"_s << u"{old}"_s << false;
        QTest::addRow("%s: only case differs", tag) << m << u"{lower}"_s << u"{lower}"_s << true;
        QTest::addRow("%s: emptied", tag) << m << QString() << QString() << false;
        QTest::addRow("%s: backslash", tag) << m << u"a\\b"_s << u"{old}"_s << false;
        QTest::addRow("%s: trailing dot", tag) << m << u"NEU."_s << u"{old}"_s << false;
        QTest::addRow("%s: dot dot", tag) << m << u".."_s << u"{old}"_s << false;
    }
}

void TestDbOperations::renameInPlace()
{
    QFETCH(int, menu);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, renamed);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    const auto m = DbMenu(menu);
    TListView *list = ListOf(f, m);
    const QString folder = m == DbMenu::Server ? u"ServerDBs"_s : m == DbMenu::Client ? u"ClientDBs"_s : u"DBs"_s;
    const QString old = m == DbMenu::Server ? u"SCHOOL"_s : m == DbMenu::Client ? u"KLASSE"_s : u"STORE"_s;
    const QString item = m == DbMenu::Server ? u"DBMgrDBSPopupRen"_s
        : m == DbMenu::Client                ? u"DBMgrDBCPopupRen"_s
                                             : u"DBMgrDBAPopupRen"_s;
    // E.g. on the server list "{lower}" becomes "school" and "{old}" becomes "SCHOOL", in both the
    // typed text and the expected caption.
    text.replace(u"{old}"_s, old).replace(u"{lower}"_s, old.toLower());
    shown.replace(u"{old}"_s, old).replace(u"{lower}"_s, old.toLower());
    const QByteArray kez = fx.ReadFile(u"ORVA/KEZ.INI"_s);
    const int row = RowOf(list, old);
    // A rename keeps the row's state icon, checked below against this value.
    const int state = list->StateIndex(row);
    // Server and available list lock all three lists through the timer afterwards.
    TListView *other = m == DbMenu::Client ? nullptr : f.ListViewDBC;
    // Unlocked here so that the wait below sees the timer lock the client list again; the client
    // case checks only its own list.
    if (other)
        other->SetReadOnly(false);

    QVERIFY(EditInPlace(f, list, item, old, text));
    // The editor commits on the next turn of the event loop.
    QTRY_VERIFY(list->ReadOnly() && (!other || other->ReadOnly()));
    QCOMPARE(list->Caption(row), shown);
    QCOMPARE(list->StateIndex(row), state);
    QVERIFY(list->IsSelected(row));
    QCOMPARE(fx.ReadFile(u"ORVA/KEZ.INI"_s), kez); // a rename leaves the registry alone
    QVERIFY(fx.Boxes.isEmpty());
    if (m == DbMenu::Server) {
        // On the server a rename only writes and starts SQLRen.cmd; a refused or unchanged name
        // writes no script and starts nothing.
        QCOMPARE(fx.Started, renamed ? QStringList{fx.Base() + u"\\SQLRen.cmd"_s} : QStringList());
        QCOMPARE(QFile::exists(fx.PathOf(u"ServerDBs/SQLRen.cmd"_s)), renamed);
        if (renamed) {
            // The batch renames the quoted server folder to the text as typed, after SQLDisCon.txt
            // detached SCHOOL.
            QVERIFY(fx.Script(u"ServerDBs/SQLRen.cmd"_s)
                        .contains(u"REN \""_s + fx.Base() + u"\\SCHOOL\" \""_s + text + u'"'));
            QVERIFY(fx.Script(u"ServerDBs/SQLDisCon.txt"_s)
                        .contains(u"EXEC master.dbo.sp_detach_db @dbname = N'SCHOOL'"_s));
        }
        QVERIFY(QDir(fx.PathOf(u"ServerDBs/SCHOOL"_s)).exists()); // the batch renames the folder
    } else {
        // The folder takes the new name as typed, also when only its case changes.
        const QStringList folders = QDir(fx.PathOf(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.contains(renamed ? text : old), true);
        QCOMPARE(folders.contains(old), !renamed);
        QVERIFY(fx.Started.isEmpty());
    }
}

// Runs the real SQLRen.cmd batch and checks what it leaves on disk and which SQLCMD calls it made.
void TestDbOperations::renameOnServerRunsBatch()
{
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    QVERIFY(EditInPlace(f, f.ListViewDBS, u"DBMgrDBSPopupRen"_s, u"SCHOOL"_s, u"Schule 2"_s));
    // The caption is checked with QTRY because the editor commits later; the batch may take up to
    // the 60 s limit.
    QTRY_COMPARE(f.ListViewDBS->Caption(RowOf(f.ListViewDBS, u"Schule 2"_s)), u"Schule 2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLRen.cmd"_s), 60000);

    QVERIFY(!QFile::exists(fx.PathOf(u"ServerDBs/SCHOOL"_s)));
    // The odd log file is brought to the logical prefix inside the renamed folder.
    QCOMPARE(FileNamesIn(fx.PathOf(u"ServerDBs/Schule 2"_s)), QStringList({u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s}));
    // Every SQLCMD call passes the instance after -S, then -x, then -i with the script; exactly
    // two calls: detach, then attach.
    const QString sqlcmd = u"-S|SRV\\SQLEXPRESS|-x|-i|"_s;
    QCOMPARE(fx.Calls(), QStringList({sqlcmd + fx.PathOf(u"ServerDBs/SQLDisCon.txt"_s),
                                      sqlcmd + fx.PathOf(u"ServerDBs/SQLCon.txt"_s)}));
    QVERIFY(fx.Boxes.isEmpty());
}

// Deletes on all three lists in turn, under the recorder: the server row goes at once, the server
// folder is left to SQLDisCon.cmd, and the client and available folders are removed directly.
void TestDbOperations::deleteRows()
{
    OpsFixture fx;
    TForm1 &f = fx.Start();
    Select(f.ListViewDBS, u"SCHOOL"_s);
    f.Item(u"DBMgrDBSPopupDel"_s)->trigger();
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS), QStringList({u"BUSY|?|1"_s}));
    QCOMPARE(fx.Started, QStringList({fx.Base() + u"\\SQLDisCon.cmd"_s}));
    // The batch's last line removes the folder with RD.
    QVERIFY(fx.Script(u"ServerDBs/SQLDisCon.cmd"_s).last().startsWith(u"RD "_s));
    QVERIFY(QDir(fx.PathOf(u"ServerDBs/SCHOOL"_s)).exists()); // left to the batch
    // The registry is rewritten without SCHOOL, and BUSY moves up from ALIAS1 to ALIAS0.
    QVERIFY(fx.ReadFile(u"ORVA/KEZ.INI"_s).endsWith("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV\\SQLEXPRESS:BUSY\r\n"));

    Select(f.ListViewDBC, u"KLASSE"_s);
    f.Item(u"DBMgrDBCPopupDel"_s)->trigger();
    QCOMPARE(f.ListViewDBC->RowCount(), 0);
    QVERIFY(!QFile::exists(fx.PathOf(u"ClientDBs/KLASSE"_s)));

    Select(f.ListViewDBA, u"STORE"_s);
    f.Item(u"DBMgrDBAPopupDel"_s)->trigger();
    QCOMPARE(OpsFixture::Rows(f.ListViewDBA), QStringList({u"SCHOOL|?|1"_s}));
    QVERIFY(!QFile::exists(fx.PathOf(u"DBs/STORE"_s)));
    // Deleting SCHOOL on the server leaves the available SCHOOL and its files alone.
    QVERIFY(QFile::exists(fx.PathOf(u"DBs/SCHOOL/SCHOOL_DATA.MDF"_s)));
    // Only the server delete started a batch; the other two lists delete directly.
    QCOMPARE(fx.Started.size(), 1);
    QVERIFY(fx.Boxes.isEmpty());
}

void TestDbOperations::deleteLeavesNoRowSelected_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    // First and last rows are both covered, so a neighbour exists below and above the deleted row.
    QTest::newRow("server, first row") << int(DbMenu::Server) << u"DBMgrDBSPopupDel"_s << u"SCHOOL"_s;
    QTest::newRow("server, last row") << int(DbMenu::Server) << u"DBMgrDBSPopupDel"_s << u"BUSY"_s;
    QTest::newRow("client") << int(DbMenu::Client) << u"DBMgrDBCPopupDel"_s << u"KLASSE"_s;
    QTest::newRow("available, first row") << int(DbMenu::Available) << u"DBMgrDBAPopupDel"_s << u"SCHOOL"_s;
    QTest::newRow("available, last row") << int(DbMenu::Available) << u"DBMgrDBAPopupDel"_s << u"STORE"_s;
}

void TestDbOperations::deleteLeavesNoRowSelected()
{
    // Nothing asks before deleting: a neighbour selected afterwards would be the
    // next click's victim.
    QFETCH(int, menu);
    QFETCH(QString, item);
    QFETCH(QString, name);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    TListView *list = ListOf(f, DbMenu(menu));
    // The extra row is added to the client list only, so that list has a neighbour for KLASSE; the
    // folder is created for every row of the data table.
    MakeDatabaseFolder(fx.PathOf(u"ClientDBs/KLASSE2"_s), {u"KLASSE2_DATA.MDF"_s});
    if (DbMenu(menu) == DbMenu::Client)
        list->AddRow(u"KLASSE2"_s, 1);
    const int rowsBefore = list->RowCount();
    // Chosen with the mouse, as a user does: the row becomes current as well.
    f.PageControl1->setCurrentIndex(0);
    const QRect rect = list->visualItemRect(list->RowItem(RowOf(list, name)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(list->Selected(), RowOf(list, name));
    f.Item(item)->trigger();
    QCOMPARE(list->RowCount(), rowsBefore - 1);
    // No row stays selected, so the menu opened next enables nothing.
    QCOMPARE(list->SelCount(), 0);
    emit MenuOf(f, DbMenu(menu))->aboutToShow();
    QCOMPARE(EnabledItems(f, DbMenu(menu)), QStringList());
    QVERIFY(fx.Boxes.isEmpty());
}

// Backs up SCHOOL and then BUSY with the real runner, one batch after the other.
void TestDbOperations::backUpAddsRowEvenIfPresent()
{
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    for (const QString &name : {u"SCHOOL"_s, u"BUSY"_s}) {
        Select(f.ListViewDBS, name);
        // Both rounds use SQLSave.cmd, so the earlier log must go before each start.
        fx.ForgetRun(u"SQLSave.cmd"_s);
        f.Item(u"DBMgrDBSPopupSave"_s)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLSave.cmd"_s), 60000);
    }
    // The backup appends a row even though SCHOOL is already listed, so SCHOOL now appears twice.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBA),
             QStringList({u"SCHOOL|?|1"_s, u"STORE|?|1"_s, u"SCHOOL|?|1"_s, u"BUSY|?|1"_s}));
    QCOMPARE(FileNamesIn(fx.PathOf(u"DBs/BUSY"_s)), QStringList({u"BUSY_DATA.MDF"_s, u"BUSY_LOG.LDF"_s}));
    // The backup copies into the existing DBs/SCHOOL and keeps the odd log name, unlike a server
    // rename.
    QCOMPARE(FileNamesIn(fx.PathOf(u"DBs/SCHOOL"_s)), QStringList({u"OLD_LOG.LDF"_s, u"SCHOOL_DATA.MDF"_s}));
    QCOMPARE(fx.Calls().size(), 4); // detach and attach, twice
    QVERIFY(fx.Boxes.isEmpty());
}

// The copy panel is filled from the selected row, stays non-modal, and on OK copies the source
// named on the panel.
void TestDbOperations::copyPanel()
{
    OpsFixture fx;
    TForm1 &f = fx.Start();
    Select(f.ListViewDBS, u"BUSY"_s);
    f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger();
    Select(f.ListViewDBS, u"SCHOOL"_s);
    // Triggering again while the panel is shown refills it for the new selection.
    f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger(); // filled anew while shown
    QVERIFY(f.PanelDBSCopy->isVisible());
    QCOMPARE(f.LabelDBSCopy1->text(), u"Kopieren der Datenbank SCHOOL"_s);
    QCOMPARE(f.LabelDBSCopy2->text(), u"Original Name:"_s);
    QCOMPARE(f.LabelDBSCopy4->text(), u"SCHOOL"_s);
    QCOMPARE(f.LabelDBSCopy3->text(), u"Neuer Name:"_s);
    // The new name is prefilled as "<name>_Copy" and fully selected, so typing replaces it.
    QCOMPARE(f.EditDBSCopy1->text(), u"SCHOOL_Copy"_s);
    QCOMPARE(f.EditDBSCopy1->selectedText(), u"SCHOOL_Copy"_s);
    // Not modal: the lists stay usable while the panel is shown.
    QVERIFY(!f.PanelDBSCopy->isModal() && f.ListViewDBS->isEnabled());
    Select(f.ListViewDBS, u"BUSY"_s); // the source is the panel's name, not the selection

    f.BtnDBSCopyOK->click();
    QVERIFY(!f.PanelDBSCopy->isVisible());
    // The copy is appended with state 2, while the originals keep state 1.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS), QStringList({u"BUSY|?|1"_s, u"SCHOOL|?|1"_s, u"SCHOOL_Copy|?|2"_s}));
    QCOMPARE(fx.Started, QStringList({fx.Base() + u"\\SQLCopy.cmd"_s}));
    QVERIFY(fx.Script(u"ServerDBs/SQLCopy.cmd"_s)
                .contains(u"XCOPY \""_s + fx.Base() + u"\\SCHOOL\\*.*\" \""_s + fx.Base() + u"\\SCHOOL_Copy\\\" /Y"_s));
    // The copy comes up denied: the registry is rewritten without it.
    QVERIFY(fx.ReadFile(u"ORVA/KEZ.INI"_s)
                .endsWith("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV\\SQLEXPRESS:BUSY\r\nALIAS1=SRV\\SQLEXPRESS:SCHOOL\r\n"));

    // BUSY is still selected, so reopening shows BUSY; Cancel then adds no row and starts nothing.
    f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger();
    QCOMPARE(f.LabelDBSCopy4->text(), u"BUSY"_s);
    f.BtnDBSCopyCancel->click();
    QVERIFY(!f.PanelDBSCopy->isVisible());
    QCOMPARE(f.ListViewDBS->RowCount(), 3);
    QCOMPARE(fx.Started.size(), 1);
    QVERIFY(fx.Boxes.isEmpty());
}

// Each name here is refused silently: the panel closes, no box, no row, no file.
void TestDbOperations::copyPanelRefusals_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("empty") << QString();
    QTest::newRow("backslash") << u"..\\ORVA"_s;
    QTest::newRow("colon") << u"C:"_s;
    QTest::newRow("trailing blank") << u"Kopie "_s;
}

void TestDbOperations::copyPanelRefusals()
{
    QFETCH(QString, newName);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    const auto before = fx.Snapshot();
    Select(f.ListViewDBS, u"SCHOOL"_s);
    f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger();
    f.EditDBSCopy1->setText(newName);
    f.BtnDBSCopyOK->click();
    QVERIFY(!f.PanelDBSCopy->isVisible());
    QCOMPARE(f.ListViewDBS->RowCount(), 2);
    QVERIFY(fx.Started.isEmpty());
    QCOMPARE(fx.Snapshot(), before);
    QVERIFY(fx.Boxes.isEmpty());
}

// Checks the multi-copy panel's labels and defaults, a three-copy run and that the range fields
// keep their values for the next use.
void TestDbOperations::multiCopyPanel()
{
    OpsFixture fx;
    TForm1 &f = fx.Start();
    Select(f.ListViewDBS, u"SCHOOL"_s);
    f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    QVERIFY(f.PanelDBSMultiCopy->isVisible());
    QCOMPARE(f.LabelDBSMultiCopy1->text(), u"Mehrfachkopie der Datenbank SCHOOL"_s);
    QCOMPARE(f.LabelDBSMultiCopy2->text(), u"Original Name:"_s);
    QCOMPARE(f.LabelDBSMultiCopy4->text(), u"SCHOOL"_s);
    QCOMPARE(f.LabelDBSMultiCopy3->text(), u"Werte-Bereich:"_s);
    QCOMPARE(f.SEDBSMultiCopyMin->value(), 1);
    QCOMPARE(f.SEDBSMultiCopyMax->value(), 10);
    f.SEDBSMultiCopyMin->setValue(98);
    f.SEDBSMultiCopyMax->setValue(100);
    f.BtnDBSMultiCopyOK->click();
    QVERIFY(!f.PanelDBSMultiCopy->isVisible());
    // Numbers are padded to the digits of the upper bound: 98 to 100 gives SCHOOL098, SCHOOL099
    // and SCHOOL100, while 1 to 2 below gives SCHOOL1 and SCHOOL2.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS).mid(2),
             QStringList({u"SCHOOL098|?|2"_s, u"SCHOOL099|?|2"_s, u"SCHOOL100|?|2"_s}));
    for (const QString &copy : {u"SCHOOL098"_s, u"SCHOOL099"_s, u"SCHOOL100"_s})
        QVERIFY(QDir(fx.PathOf(u"ServerDBs/"_s + copy)).exists());
    QCOMPARE(fx.Started, QStringList({fx.Base() + u"\\SQLMultiCopy.cmd"_s}));
    // One script holds every copy, each introduced by a task header counting up to the total, here
    // three.
    QVERIFY(fx.Script(u"ServerDBs/SQLMultiCopy.cmd"_s)
                .contains(u"ECHO =================   Aufgabe 3 von 3   =================="_s));
    QVERIFY(fx.ReadFile(u"ORVA/KEZ.INI"_s)
                .endsWith("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV\\SQLEXPRESS:BUSY\r\nALIAS1=SRV\\SQLEXPRESS:SCHOOL\r\n"));

    // The fields keep their values for the next use.
    Select(f.ListViewDBS, u"BUSY"_s);
    f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    QCOMPARE(f.LabelDBSMultiCopy4->text(), u"BUSY"_s);
    QCOMPARE(f.SEDBSMultiCopyMin->value(), 98);
    QCOMPARE(f.SEDBSMultiCopyMax->value(), 100);
    f.BtnDBSMultiCopyCancel->click();
    QVERIFY(!f.PanelDBSMultiCopy->isVisible());
    QCOMPARE(fx.Started.size(), 1);
    QVERIFY(fx.Boxes.isEmpty());
}

void TestDbOperations::multiCopyRangeRefusedAndNonNumbers()
{
    OpsFixture fx;
    TForm1 &f = fx.Start();
    const auto before = fx.Snapshot();
    Select(f.ListViewDBS, u"SCHOOL"_s);
    f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    // Equal bounds are refused: a range of 5 to 5 makes no copy and changes nothing.
    f.SEDBSMultiCopyMin->setValue(5);
    f.SEDBSMultiCopyMax->setValue(5);
    f.BtnDBSMultiCopyOK->click();
    QVERIFY(!f.PanelDBSMultiCopy->isVisible());
    QCOMPARE(f.ListViewDBS->RowCount(), 2);
    QVERIFY(fx.Started.isEmpty());
    QCOMPARE(fx.Snapshot(), before);

    // Texts that are no numbers count as the fields' lower bounds, 1 and 2.
    f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    // Written into the spin boxes' line edits to bypass setValue and its range.
    f.SEDBSMultiCopyMin->findChild<QLineEdit *>()->setText(QString());
    f.SEDBSMultiCopyMax->findChild<QLineEdit *>()->setText(u"x"_s);
    f.BtnDBSMultiCopyOK->click();
    // An empty first field gives 1 and an "x" in the second gives 2, so the range 1 to 2 makes two
    // copies.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS).mid(2), QStringList({u"SCHOOL1|?|2"_s, u"SCHOOL2|?|2"_s}));
    QVERIFY(fx.Boxes.isEmpty());
}

void TestDbOperations::multiCopyEmptiedFieldCountsAsLowerBound_data()
{
    QTest::addColumn<bool>("emptyMin");
    QTest::addColumn<QStringList>("copies");
    // The other field keeps 3 (first) or 4 (second number).
    QTest::newRow("first emptied") << true << QStringList({u"SCHOOL1|?|2"_s, u"SCHOOL2|?|2"_s, u"SCHOOL3|?|2"_s,
                                                            u"SCHOOL4|?|2"_s});
    // Emptying the second field makes 3 to 2, which is refused, so no row and no batch.
    QTest::newRow("second emptied") << false << QStringList();
}

void TestDbOperations::multiCopyEmptiedFieldCountsAsLowerBound()
{
    // A user empties a field by keyboard and clicks the button: the field loses the
    // focus before the click reaches the handler.
    QFETCH(bool, emptyMin);
    QFETCH(QStringList, copies);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    // The window must be active for the field to take the keyboard focus.
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    Select(f.ListViewDBS, u"SCHOOL"_s);
    f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    f.SEDBSMultiCopyMin->setValue(3);
    f.SEDBSMultiCopyMax->setValue(4);
    QSpinBox *field = emptyMin ? f.SEDBSMultiCopyMin : f.SEDBSMultiCopyMax;
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // Ctrl+A then Backspace empties the field as a user would.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
    // A real mouse click, unlike click(), lets the field lose focus before the handler reads the
    // values.
    QTest::mouseClick(f.BtnDBSMultiCopyOK, Qt::LeftButton);
    QVERIFY(!f.PanelDBSMultiCopy->isVisible());
    // 1 to 4 makes four copies; 3 to 2 is refused.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS).mid(2), copies);
    QCOMPARE(fx.Started.size(), copies.isEmpty() ? 0 : 1);
    QVERIFY(fx.Boxes.isEmpty());
}

// Providing locally copies the files into the client folder with their content and starts no
// script.
void TestDbOperations::provideLocally()
{
    OpsFixture fx;
    TForm1 &f = fx.Start();
    Select(f.ListViewDBA, u"STORE"_s);
    f.Item(u"DBMgrDBAPopupMakeLocal"_s)->trigger();
    QCOMPARE(OpsFixture::Rows(f.ListViewDBC), QStringList({u"KLASSE|?|1"_s, u"STORE|?|1"_s}));
    QCOMPARE(f.ListViewDBC->StateIndex(1), 1);
    QCOMPARE(FileNamesIn(fx.PathOf(u"ClientDBs/STORE"_s)), QStringList({u"STORE_DATA.MDF"_s, u"STORE_LOG.LDF"_s}));
    QCOMPARE(fx.ReadFile(u"ClientDBs/STORE/STORE_LOG.LDF"_s), QByteArray("pages of STORE_LOG.LDF"));
    QVERIFY(fx.Started.isEmpty()); // no script involved
    QVERIFY(fx.Boxes.isEmpty());
}

// Providing on the server copies the files, writes SQLCon.txt into the new folder and starts
// SQLCMD directly, without a batch.
void TestDbOperations::provideOnServer()
{
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    Select(f.ListViewDBA, u"STORE"_s);
    f.Item(u"DBMgrDBAPopupMakeServer"_s)->trigger();
    // The new row gets state 2, like a fresh copy.
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS), QStringList({u"BUSY|?|1"_s, u"SCHOOL|?|1"_s, u"STORE|?|2"_s}));
    QCOMPARE(FileNamesIn(fx.PathOf(u"ServerDBs/STORE"_s)),
             QStringList({u"SQLCon.txt"_s, u"STORE_DATA.MDF"_s, u"STORE_LOG.LDF"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(fx.Calls().size(), 1, 60000);
    const QStringList args = fx.Calls().first().split(u'|');
    QCOMPARE(args.mid(0, 4), QStringList({u"-S"_s, u"SRV\\SQLEXPRESS"_s, u"-x"_s, u"-i"_s}));
    // The script argument is in Windows form; HostPath turns it back to compare with the host
    // path.
    QCOMPARE(HostPath(args.value(4)), fx.PathOf(u"ServerDBs/STORE/SQLCon.txt"_s));
    QVERIFY(fx.Script(u"ServerDBs/STORE/SQLCon.txt"_s).contains(u"CREATE DATABASE [STORE] ON"_s));
    // Provided on the server means closed for selection until allowed.
    QVERIFY(!fx.ReadFile(u"ORVA/KEZ.INI"_s).contains("STORE"));
    QVERIFY(fx.Boxes.isEmpty());
}

// The rows straddle one cut-off day: any earlier day enables Classic, that day and any later one
// do not.
void TestDbOperations::surfaceDateRule_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("classic");
    QTest::newRow("day before") << QDate(2024, 9, 19) << true;
    QTest::newRow("long before") << QDate(2023, 12, 31) << true;
    QTest::newRow("the day") << QDate(2024, 9, 20) << false;
    QTest::newRow("after") << QDate(2025, 1, 1) << false;
}

void TestDbOperations::surfaceDateRule()
{
    QFETCH(QDate, today);
    QFETCH(bool, classic);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    QAction *item = f.Item(u"Classic"_s);
    QVERIFY(!item->isEnabled());
    // CurrentDate is the global the surface menu reads; the fixture's destructor resets it.
    CurrentDate = [today] { return today; };
    emit f.Item(u"Surface"_s)->menu()->aboutToShow();
    QCOMPARE(item->isEnabled(), classic);
    // Nothing disables it again, neither a later date nor the menus' rules.
    CurrentDate = [] { return QDate(2030, 1, 1); };
    Select(f.ListViewDBS, u"SCHOOL"_s);
    emit f.DBMgrDBSPopup->aboutToShow();
    emit f.Item(u"Surface"_s)->menu()->aboutToShow();
    QCOMPARE(item->isEnabled(), classic);
}

void TestDbOperations::surfaceQueriesAndRiseZuded()
{
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    Select(f.ListViewDBS, u"BUSY"_s);
    // A date before the cut-off, so that Classic can be triggered.
    CurrentDate = [] { return QDate(2024, 1, 1); };
    emit f.Item(u"Surface"_s)->menu()->aboutToShow();
    const struct {
        QString Item;
        QStringList Script;
    } cases[] = {
        {u"Classic"_s, {u"USE [BUSY]"_s, u"GO"_s, ClassicSurfaceStatement, u"GO"_s}},
        {u"Flex"_s, {u"USE [BUSY]"_s, u"GO"_s, FlexSurfaceStatement, u"GO"_s}},
        {u"ServerInstancePopupRiseZUDED"_s, {u"ALTER SERVER ROLE [sysadmin] ADD MEMBER [ZUDED]"_s, u"GO"_s}},
    };
    for (const auto &c : cases) {
        fx.Hold(); // keeps the query script in place until it was read
        fx.ForgetRun(u"SQLQueryExec.cmd"_s);
        f.Item(c.Item)->trigger();
        // The query script is read while SQLCMD is held, before its batch removes it.
        QCOMPARE(fx.Script(u"ServerDBs/SQLQuery.txt"_s), c.Script);
        fx.Release();
        QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLQueryExec.cmd"_s), 60000);
        QVERIFY(!QFile::exists(fx.PathOf(u"ServerDBs/SQLQuery.txt"_s))); // its batch deletes it
    }
    // One SQLCMD call per query.
    QCOMPARE(fx.Calls().size(), 3);
    QVERIFY(fx.Boxes.isEmpty());
}

// Covers each operation that writes scripts.
void TestDbOperations::refusedWhileBatchRuns_data()
{
    QTest::addColumn<QString>("operation");
    for (const char *op : {"rename", "delete", "backup", "copy", "multicopy", "provide", "flex", "zuded"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// A batch of an earlier operation still runs (its SQLCMD is held): a further
// operation that writes scripts shows the refusal and changes nothing.
void TestDbOperations::refusedWhileBatchRuns()
{
    QFETCH(QString, operation);
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    fx.Hold();
    Select(f.ListViewDBS, u"BUSY"_s);
    f.Item(u"DBMgrDBSPopupDel"_s)->trigger();
    // Waits until the held delete of BUSY counts as running.
    QTRY_VERIFY_WITH_TIMEOUT(BatchStillRunning(), 60000);
    QDir(fx.PathOf(u"DBs/SCHOOL"_s)).removeRecursively(); // a backup would create it anew
    const auto files = fx.Snapshot();
    const QStringList rows[] = {OpsFixture::Rows(f.ListViewDBS), OpsFixture::Rows(f.ListViewDBC),
                                OpsFixture::Rows(f.ListViewDBA)};

    Select(f.ListViewDBS, u"SCHOOL"_s);
    Select(f.ListViewDBA, u"STORE"_s);
    if (operation == u"rename"_s) {
        QVERIFY(EditInPlace(f, f.ListViewDBS, u"DBMgrDBSPopupRen"_s, u"SCHOOL"_s, u"NEU"_s));
        // The rename refusal comes only after the editor commits, hence the wait for a box.
        QTRY_VERIFY(!fx.Boxes.isEmpty());
    } else if (operation == u"copy"_s) {
        f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger();
        f.BtnDBSCopyOK->click();
    } else if (operation == u"multicopy"_s) {
        f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
        f.BtnDBSMultiCopyOK->click();
    } else {
        const QHash<QString, QString> items{{u"delete"_s, u"DBMgrDBSPopupDel"_s},
                                            {u"backup"_s, u"DBMgrDBSPopupSave"_s},
                                            {u"provide"_s, u"DBMgrDBAPopupMakeServer"_s},
                                            {u"flex"_s, u"Flex"_s},
                                            {u"zuded"_s, u"ServerInstancePopupRiseZUDED"_s}};
        f.Item(items.value(operation))->trigger();
    }
    // Exactly one box, the refusal; the snapshot and all three lists match the state before.
    QCOMPARE(fx.Boxes, QStringList({u"error: "_s + BatchStillRunningMessage}));
    QCOMPARE(fx.Snapshot(), files);
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS), rows[0]);
    QCOMPARE(OpsFixture::Rows(f.ListViewDBC), rows[1]);
    QCOMPARE(OpsFixture::Rows(f.ListViewDBA), rows[2]);

    // Once released, the held delete ends and removes BUSY's folder.
    fx.Release();
    QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLDisCon.cmd"_s), 60000);
    QVERIFY(!QFile::exists(fx.PathOf(u"ServerDBs/BUSY"_s)));
}

void TestDbOperations::batchEndShownAndLogged_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("sqlCmdFails");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("detail");
    // The count of failed lines follows the calls: a delete calls SQLCMD once, a backup twice
    // (detach and attach), so a refusing server fails 1 or 2 lines; the detail is that count.
    QTest::newRow("delete, SQLCMD fails") << u"DBMgrDBSPopupDel"_s << true
                                          << u"DB löschen BUSY: 1 Zeilen fehlgeschlagen"_s << u"Fehler"_s << u"1"_s;
    QTest::newRow("delete, all went well")
        << u"DBMgrDBSPopupDel"_s << false << u"DB löschen BUSY: erledigt"_s << u"erledigt"_s << u"0"_s;
    QTest::newRow("backup, SQLCMD fails twice") << u"DBMgrDBSPopupSave"_s << true
                                                << u"DB sichern BUSY: 2 Zeilen fehlgeschlagen"_s << u"Fehler"_s
                                                << u"2"_s;
    // For a sub-menu item the action is the parent's text, '>' and the item's text.
    QTest::newRow("sub-menu item")
        << u"Flex"_s << false << u"DB Oberfläche > Flex BUSY: erledigt"_s << u"erledigt"_s << u"0"_s;
}

// The window watches the batch it started: at its end the label says how it went
// (red on a failure), a click shows the batch's log, and the action log holds the
// start and the end.
void TestDbOperations::batchEndShownAndLogged()
{
    QFETCH(QString, item);
    QFETCH(bool, sqlCmdFails);
    QFETCH(QString, label);
    QFETCH(QString, result);
    QFETCH(QString, detail);
    OpsFixture fx;
    fx.RunForReal();
    if (sqlCmdFails)
        fx.FailSqlCmd();
    TForm1 &f = fx.Start();
    Select(f.ListViewDBS, u"BUSY"_s);
    f.Item(item)->trigger();
    QVERIFY(fx.Boxes.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(f.BatchStatusLabel->text(), label, 60000);
    QCOMPARE(f.BatchStatusLabel->Failed(), sqlCmdFails);
    QCOMPARE(f.BatchStatusLabel->styleSheet().contains(u"red"_s), sqlCmdFails);
    // The action is the label's text before " BUSY:", e.g. "DB löschen".
    const QString action = label.section(u" BUSY:"_s, 0, 0);
    const QList<QStringList> log = fx.ActionLog();
    // Exactly two entries: the start (action, target, "gestartet") and the end (action, target,
    // result, detail).
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].mid(1, 3), QStringList({action, u"BUSY"_s, u"gestartet"_s}));
    QCOMPARE(log[1].mid(1), QStringList({action, u"BUSY"_s, result, detail}));

    const QString batchLog = f.BatchStatusLabel->LogPath();
    QVERIFY(batchLog.endsWith(BatchLogSuffix));
    QTest::mouseClick(f.BatchStatusLabel, Qt::LeftButton);
    auto *view = f.findChild<QPlainTextEdit *>(u"BatchLogView"_s);
    QVERIFY(view);
    QVERIFY(view->isVisible() && view->isWindow() && view->isReadOnly() && !view->isModal());
    // The view shows SQLCMD's own output and the summary line for the failed count.
    QVERIFY(view->toPlainText().contains(sqlCmdFails ? u"fake sqlcmd: failed"_s : u"fake sqlcmd: done"_s));
    QVERIFY(view->toPlainText().contains(BatchSummaryLine(detail.toInt())));
    // The log as it stands at the click.
    QFile more(batchLog);
    QVERIFY(more.open(QIODevice::Append));
    more.write("ein Nachtrag\r\n");
    more.close();
    QVERIFY(!view->toPlainText().contains(u"ein Nachtrag"_s));
    QTest::mouseClick(f.BatchStatusLabel, Qt::LeftButton);
    QCOMPARE(f.findChildren<QPlainTextEdit *>(u"BatchLogView"_s).size(), 1);
    // The CRLF written to the log shows as a single line break in the view.
    QVERIFY(view->toPlainText().endsWith(u"ein Nachtrag\n"_s));
    QVERIFY(f.isEnabled() && f.ListViewDBS->isEnabled()); // the window stays usable
}

// The batch of the first operation holds the lock from before it starts: a second
// operation right after it is refused every time, and the first runs its own script.
void TestDbOperations::secondOperationRightAfterFirstRefused()
{
    // Ten rounds: each starts a SCHOOL backup and at once tries BUSY, which is refused every time.
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    for (int round = 0; round < 10; ++round) {
        fx.ForgetRun(u"SQLSave.cmd"_s);
        Select(f.ListViewDBS, u"SCHOOL"_s);
        f.Item(u"DBMgrDBSPopupSave"_s)->trigger();
        Select(f.ListViewDBS, u"BUSY"_s);
        f.Item(u"DBMgrDBSPopupSave"_s)->trigger();
        QCOMPARE(fx.Boxes, QStringList({u"error: "_s + BatchStillRunningMessage}));
        fx.Boxes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLSave.cmd"_s), 60000);
        const QStringList calls = fx.Calls();
        // Two calls per round, detach and attach of SCHOOL only, so after round 3 there are 8.
        QCOMPARE(calls.size(), 2 * (round + 1));
        QVERIFY(calls.last().endsWith(u"SQLCon.txt"_s));
        // The attach script holds SCHOOL, not BUSY, so the refused operation never overwrote the
        // running batch's script.
        QVERIFY(fx.Script(u"ServerDBs/SQLCon.txt"_s).contains(u"CREATE DATABASE [SCHOOL] ON"_s));
    }
    QVERIFY(!QFile::exists(fx.PathOf(u"DBs/BUSY"_s)));
    // Three entries per round, started, refused and ended, so 30 after ten rounds; the entries
    // land later, hence the wait.
    QTRY_COMPARE(fx.ActionLog().size(), 30); // started, refused, ended per round
    const QList<QStringList> log = fx.ActionLog();
    // The second entry is the first refusal, with the refusal message as its detail.
    QCOMPARE(log[1].mid(1), QStringList({u"DB sichern"_s, u"BUSY"_s, u"Fehler"_s, BatchStillRunningMessage}));
}

void TestDbOperations::directOperationsLogged_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("newName"); // for a rename in place
    // Renaming onto an existing folder fails and logs "Fehler" with the new name as detail.
    QTest::addColumn<QStringList>("logged"); // action from the item, then target, result, detail
    const int c = int(DbMenu::Client), a = int(DbMenu::Available);
    QTest::newRow("delete client") << c << u"DBMgrDBCPopupDel"_s << u"KLASSE"_s << QString()
                                   << QStringList{u"KLASSE"_s, u"erledigt"_s, QString()};
    QTest::newRow("delete available") << a << u"DBMgrDBAPopupDel"_s << u"STORE"_s << QString()
                                      << QStringList{u"STORE"_s, u"erledigt"_s, QString()};
    QTest::newRow("rename available") << a << u"DBMgrDBAPopupRen"_s << u"STORE"_s << u"LAGER"_s
                                      << QStringList{u"STORE"_s, u"erledigt"_s, u"LAGER"_s};
    QTest::newRow("rename onto an existing folder")
        << a << u"DBMgrDBAPopupRen"_s << u"STORE"_s << u"SCHOOL"_s
        << QStringList{u"STORE"_s, u"Fehler"_s, u"SCHOOL"_s};
    QTest::newRow("provide locally") << a << u"DBMgrDBAPopupMakeLocal"_s << u"STORE"_s << QString()
                                     << QStringList{u"STORE"_s, u"erledigt"_s, QString()};
}

void TestDbOperations::directOperationsLogged()
{
    QFETCH(int, menu);
    QFETCH(QString, item);
    QFETCH(QString, row);
    QFETCH(QString, newName);
    QFETCH(QStringList, logged);
    OpsFixture fx;
    TForm1 &f = fx.Start();
    TListView *list = ListOf(f, DbMenu(menu));
    // An empty new name means a plain trigger; otherwise the rename goes through the in-place
    // editor.
    if (newName.isEmpty()) {
        Select(list, row);
        f.Item(item)->trigger();
    } else {
        QVERIFY(EditInPlace(f, list, item, row, newName));
    }
    QTRY_COMPARE(fx.ActionLog().size(), 1);
    // The logged action is the menu item's own text, followed by the row's fields.
    QCOMPARE(fx.ActionLog()[0].mid(1), QStringList{f.Item(item)->text()} + logged);
    QCOMPARE(fx.ActionLog()[0].value(0), RunningUserName());
    // All these operations run directly, without a batch.
    QVERIFY(fx.Started.isEmpty());
}

// A log that cannot be written stops nothing and is said once in the label.
void TestDbOperations::logFailureShownOnce()
{
    OpsFixture fx;
    // A folder in the log file's place makes every write to the log fail.
    fx.MakeDir(ActionLogFileName); // a folder where the log file would be
    TForm1 &f = fx.Start();
    Select(f.ListViewDBA, u"STORE"_s);
    f.Item(u"DBMgrDBAPopupDel"_s)->trigger();
    QVERIFY(!QFile::exists(fx.PathOf(u"DBs/STORE"_s)));
    // The deletion still happened; the label names the log failure and is marked as failed.
    QTRY_VERIFY(f.BatchStatusLabel->text().contains(u"Aktionsprotokoll"_s));
    QVERIFY(f.BatchStatusLabel->Failed());
    const QString shown = f.BatchStatusLabel->text();
    Select(f.ListViewDBC, u"KLASSE"_s);
    f.Item(u"DBMgrDBCPopupDel"_s)->trigger();
    QVERIFY(!QFile::exists(fx.PathOf(u"ClientDBs/KLASSE"_s)));
    // Gives a second failure notice time to appear before the text is compared.
    QTest::qWait(50);
    QCOMPARE(f.BatchStatusLabel->text(), shown);
    QVERIFY(fx.Boxes.isEmpty());
}

// Destroys the window while a held delete runs: the batch outlives it and still ends normally.
void TestDbOperations::batchGoesOnWhenWindowCloses()
{
    OpsFixture fx;
    fx.RunForReal();
    TForm1 &f = fx.Start();
    fx.Hold();
    Select(f.ListViewDBS, u"BUSY"_s);
    f.Item(u"DBMgrDBSPopupDel"_s)->trigger();
    QVERIFY(BatchStillRunning());
    fx.Destroy();
    QVERIFY(BatchStillRunning());
    fx.Release();
    QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(u"SQLDisCon.cmd"_s), 60000);
    QVERIFY(!QFile::exists(fx.PathOf(u"ServerDBs/BUSY"_s)));
    QCOMPARE(fx.Calls().size(), 1);
}

void TestDbOperations::hostileBatchLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("maxChars");
    QTest::newRow("fifo") << u"fifo"_s << 0;
    QTest::newRow("link to /dev/zero") << u"zero"_s << 0;
    QTest::newRow("folder") << u"folder"_s << 0;
    // Only the regular file is read, and at most 4 * 1024 * 1024 = 4194304 characters of its end;
    // the others show nothing at all.
    QTest::newRow("1 GiB file") << u"huge"_s << 4 * 1024 * 1024;
}

// The log the label opens is read only as a regular file and only its end: a
// FIFO, a device or a huge file neither hangs the window nor fills its memory.
void TestDbOperations::hostileBatchLog()
{
    QFETCH(QString, kind);
    QFETCH(int, maxChars);
    QTemporaryDir tmp;
    const QString path = tmp.path() + u"/SQLDisCon.cmd.log"_s;
    if (kind == u"fifo"_s) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (kind == u"zero"_s) {
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 1 << 30 bytes, the 1 GiB the data row names.
        QVERIFY(huge.resize(qint64(1) << 30));
        huge.close();
    }
    // A bare parent window is enough: the label is tested on its own, without the fixture.
    QWidget window;
    auto *label = new TBatchStatusLabel(&window);
    label->ShowStatus(u"DB löschen SCHOOL: 1 Zeilen fehlgeschlagen"_s, true, path);
    // A FIFO or device read as a file would block or never end here.
    QPlainTextEdit *view = label->OpenLogView();
    QVERIFY(view);
    QVERIFY(view->toPlainText().size() <= maxChars);
}

void TestDbOperations::provideRefusesTakenName_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name"); // available database to provide
    // The data rows compare names across letter case, umlauts included: "übung" matches the
    // server's "ÜBUNG".
    QTest::newRow("server, same name") << u"DBMgrDBAPopupMakeServer"_s << u"SCHOOL"_s;
    QTest::newRow("server, other letter case") << u"DBMgrDBAPopupMakeServer"_s << u"school"_s;
    QTest::newRow("server, umlaut in other case") << u"DBMgrDBAPopupMakeServer"_s << u"übung"_s;
    QTest::newRow("local, same name") << u"DBMgrDBAPopupMakeLocal"_s << u"KLASSE"_s;
    QTest::newRow("local, other letter case") << u"DBMgrDBAPopupMakeLocal"_s << u"Klasse"_s;
}

// Providing a database under a name the target list holds in any letter case would
// copy its files over that database's: refused with a box, nothing changed.
void TestDbOperations::provideRefusesTakenName()
{
    QFETCH(QString, item);
    QFETCH(QString, name);
    OpsFixture fx;
    MakeDatabaseFolder(fx.PathOf(u"ServerDBs/ÜBUNG"_s), {u"UEBUNG_DATA.MDF"_s});
    // The available folder carries the row's name but holds files of other names.
    MakeDatabaseFolder(fx.PathOf(u"DBs/"_s + name), {u"OTHER_DATA.MDF"_s, u"OTHER_LOG.LDF"_s});
    TForm1 &f = fx.Start();
    const auto files = fx.Snapshot();
    const QString kez = QString::fromLatin1(fx.ReadFile(u"ORVA/KEZ.INI"_s));
    const QStringList rows[] = {OpsFixture::Rows(f.ListViewDBS), OpsFixture::Rows(f.ListViewDBC)};

    Select(f.ListViewDBA, name);
    // Confirms the row that Select picked has exactly the requested caption.
    QCOMPARE(f.ListViewDBA->Caption(f.ListViewDBA->Selected()), name);
    f.Item(item)->trigger();

    // Exactly one box, naming the database as written in the available list.
    QCOMPARE(fx.Boxes, QStringList({u"error: Eine Datenbank mit dem Namen "_s + name + u" ist bereits vorhanden."_s}));
    QCOMPARE(fx.Snapshot(), files);
    QCOMPARE(QString::fromLatin1(fx.ReadFile(u"ORVA/KEZ.INI"_s)), kez);
    QCOMPARE(OpsFixture::Rows(f.ListViewDBS), rows[0]);
    QCOMPARE(OpsFixture::Rows(f.ListViewDBC), rows[1]);
    QVERIFY(fx.Started.isEmpty());
}

// One operation reaches SQLCMD through a batch, the other starts it directly; both must keep "$("
// in the name as text.
void TestDbOperations::sqlcmdVariablesStayText_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("batch"); // empty: SQLCMD started directly
    QTest::addColumn<QString>("line");  // of the script as SQLCMD read it
    QTest::newRow("delete through a batch") << u"DBMgrDBSPopupDel"_s << u"SQLDisCon.cmd"_s
                                            << u"EXEC master.dbo.sp_detach_db @dbname = N'Lab$(SQLCMDSERVER)'"_s;
    QTest::newRow("provide, direct start") << u"DBMgrDBAPopupMakeServer"_s << QString()
                                           << u"CREATE DATABASE [Lab$(SQLCMDSERVER)] ON"_s;
}

// "$(" in a database name is text to SQLCMD: it is started with -x right after the
// instance, so the stand-in, which substitutes like SQLCMD, leaves the name alone.
void TestDbOperations::sqlcmdVariablesStayText()
{
    QFETCH(QString, item);
    QFETCH(QString, batch);
    QFETCH(QString, line);
    const QString name = u"Lab$(SQLCMDSERVER)"_s;
    OpsFixture fx;
    // Deleting through a batch needs a server folder of that name; the direct start only needs the
    // available one.
    MakeDatabaseFolder(fx.PathOf(u"ServerDBs/"_s + (batch.isEmpty() ? u"SCHOOL"_s : name)), {u"LAB_DATA.MDF"_s});
    MakeDatabaseFolder(fx.PathOf(u"DBs/"_s + name), {u"LAB_DATA.MDF"_s});
    fx.RunForReal();
    TForm1 &f = fx.Start();
    Select(batch.isEmpty() ? f.ListViewDBA : f.ListViewDBS, name);
    f.Item(item)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(fx.Calls().size(), 1, 60000);
    if (!batch.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(fx.BatchFinished(batch), 60000);
    const QStringList args = fx.Calls().first().split(u'|');
    QCOMPARE(args.mid(0, 4), QStringList({u"-S"_s, u"SRV\\SQLEXPRESS"_s, u"-x"_s, u"-i"_s}));
    // The line is looked for with the two leading blanks it gets in calls.log, where SQLCMD writes
    // the script text it read.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(fx.ReadFile(u"bin/calls.log"_s)).contains(u"  "_s + line), 60000);
    // "LabSRV" would appear only if the variable had been replaced by the server name.
    QVERIFY(!fx.ReadFile(u"bin/calls.log"_s).contains("LabSRV"));
    QVERIFY(fx.Boxes.isEmpty());
}

QTEST_MAIN(TestDbOperations)
#include "tst_dboperations.moc"
