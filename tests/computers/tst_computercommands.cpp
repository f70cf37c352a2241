/*
 * Runs each computer command over a FakeLab with the records of PC01..PC03 loaded, PC01 and PC03
 * reachable and PC02 without a share, and checks the client files, the status and record ini
 * values and the row refresh events. RecordRowChanges hooks ComputerListView, so each row change,
 * progress show and hide is appended to one static event list. Tests then count entries such as "0
 * setting..." to prove how many loops ran. Commands take row indexes as strings plus
 * ComputerNames; Run puts the thirteen commands behind one switch so one data-driven test can
 * check them alike. Files are read through the program's backslash paths and the UNC root that
 * FakeLab sets.
 */
#include "FakeLab.h"

#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"

#include <QtTest>

// Commands on a fake lab: PC01 and PC03 answer (their share exists), PC02 does not.
namespace {
// Rows 0, 1 and 2 of ComputerRows are PC01, PC02 and PC03, as the tests below rely on.
const QString PC1 = QStringLiteral("PC01");
const QString PC2 = QStringLiteral("PC02");
const QString PC3 = QStringLiteral("PC03");

QString RecordValue(const QString &name, const QString &key)
{
    return IniFile(ComputersDir + QLatin1Char('\\') + name + QStringLiteral(".ini")).ReadString(name, key, QStringLiteral("<none>"));
}

// Key from the GENERAL section of the status file, read through the computer's UNC path.
QString StatusValue(const QString &name, const QString &key)
{
    return IniFile(QStringLiteral("\\\\") + name + QStringLiteral("\\VURUREV_PGM\\WORK\\QuendalStatus.ini"))
        .ReadString(QStringLiteral("GENERAL"), key, QStringLiteral("<none>"));
}

QStringList &Events()
{
    // Function-local static, so the hook lambdas reach it without captures; it lives across tests,
    // which is why RecordRowChanges clears it.
    static QStringList events;
    return events;
}

void RecordRowChanges()
{
    Events().clear();
    // Each row change logs "row status", e.g. "0 setting..." or "1 checking...", with the status
    // sub-item as it is after the change.
    ComputerListView.RowChanged = [](int row) {
        Events() << QStringLiteral("%1 %2").arg(row).arg(ComputerRows.at(row).SubItems.at(ccStatus));
    };
    ComputerListView.ProgressShow = [](int max) { Events() << QStringLiteral("show %1").arg(max); };
    ComputerListView.ProgressHide = [] { Events() << QStringLiteral("hide"); };
}

// A lab with the record files of PC01..PC03 (room 1) loaded; PC01 and PC03 are reachable.
struct Lab : FakeLab {
    Lab()
    {
        MakeCommandLab();
        // Hooks go in after the load and the list is cleared, so only the command's own changes
        // are counted.
        LoadComputerAndUserLists();
        RecordRowChanges();
    }
    // Host path under the program folder for a tail written with forward slashes, e.g.
    // "ORVAUpdate/neu.dll".
    QString Host(const QString &windowsTail) const { return Prog + QLatin1Char('/') + windowsTail; }
};

// One value per command Run can start; the data rows store it as an int.
enum Command { cLock, cUnlock, cSet, cDelete, cModeWindows, cModeStandard, cLoginDb, cBookOn, cBookOff,
               cQuery, cAdd, cRemove, cSoftware };

// QVERIFY only returns from Run on failure, so the caller goes on checking afterwards; QTest still
// records the failure.
void Run(Command command, const QStringList &rows)
{
    switch (command) {
    case cLock: QVERIFY(LockLoginOnSelected(rows, ComputerNames)); break;
    case cUnlock: QVERIFY(UnlockLoginOnSelected(rows, ComputerNames)); break;
    case cSet: QVERIFY(SetLoginDataOnSelected(QStringLiteral("kez"), QStringLiteral("zqy"), {}, rows, ComputerNames)); break;
    case cDelete: QVERIFY(DeleteLoginDataOnSelected({}, rows, ComputerNames)); break;
    // Login modes 1 and 2; noPresetKeepsEmptyKey uses 0.
    case cModeWindows: QVERIFY(SetLoginModeOnSelected(1, rows, ComputerNames)); break;
    case cModeStandard: QVERIFY(SetLoginModeOnSelected(2, rows, ComputerNames)); break;
    case cLoginDb: QVERIFY(SetLoginDatabaseOnSelected(QStringLiteral("SRV:KURS"), rows, ComputerNames)); break;
    case cBookOn: QVERIFY(EnableSchoolBookLoginOnSelected(rows, ComputerNames)); break;
    case cBookOff: QVERIFY(DisableSchoolBookLoginOnSelected(rows, ComputerNames)); break;
    case cQuery: QVERIFY(QueryLocalDatabasesOnSelected(rows, ComputerNames)); break;
    case cAdd: QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames)); break;
    case cRemove: QVERIFY(RemoveLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames)); break;
    case cSoftware: QVERIFY(UpdateClientSoftwareOnSelected(rows, ComputerNames)); break;
    }
}
} // namespace

class TestComputerCommands : public QObject {
    Q_OBJECT
private slots:
    void commandOnOnlineAndOfflineComputer_data();
    void commandOnOnlineAndOfflineComputer();
    void noSelectionChangesNothing();
    void lockTwiceAndUnlockWithoutFile();
    void loginValue_data();
    void loginValue();
    void setWithTemplates();
    void deleteWithFirstItems();
    void noPresetKeepsEmptyKey();
    void statusFileIsWrittenFirst();
    void statusFileHasEveryValueBeforeTheRecord_data();
    void statusFileHasEveryValueBeforeTheRecord();
    void schoolBook_data();
    void schoolBook();
    void secondLoopIsRefused();
};

void TestComputerCommands::commandOnOnlineAndOfflineComputer_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("prepare"); // client-relative file made on both computers' folders
    QTest::addColumn<QString>("present"); // client-relative, after the command on PC01
    QTest::addColumn<QString>("absent");
    QTest::addColumn<QString>("key"); // status and record key on PC01
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("word");
    // Client-relative paths: the lock file, the school book lessons file and its off name, and the
    // local database list.
    const QString lock = QStringLiteral("WORK/ActiveConfig.ini");
    const QString lessons = QStringLiteral("KEZSchoolbookLessons.xml");
    const QString off = QStringLiteral("xKEZSchoolbookLessons.xml");
    const QString list = QStringLiteral("WORK/LocalDBs.ini");
    const QString setting = StatusSetting;
    // Each row: command, file prepared on PC01, file expected afterwards, file expected gone, key
    // checked in status and record, its value, and the status word both rows show while the
    // command works on them.
    QTest::newRow("lock") << int(cLock) << "" << lock << "" << "" << "" << setting;
    QTest::newRow("unlock") << int(cUnlock) << lock << "" << lock << "" << "" << setting;
    QTest::newRow("set") << int(cSet) << "" << "" << "" << "ActiveAliasUser" << "kez" << setting;
    QTest::newRow("delete") << int(cDelete) << "" << "" << "" << "ActiveAlias" << "" << setting;
    QTest::newRow("windows") << int(cModeWindows) << "" << "" << "" << "ActiveLoginMode" << "WINDOWS" << setting;
    QTest::newRow("standard") << int(cModeStandard) << "" << "" << "" << "ActiveLoginMode" << "STANDARD" << setting;
    QTest::newRow("login db") << int(cLoginDb) << "" << "" << "" << "ActiveAlias" << "SRV:KURS" << setting;
    QTest::newRow("book on") << int(cBookOn) << off << lessons << off << "" << "" << setting;
    QTest::newRow("book off") << int(cBookOff) << lessons << off << lessons << "" << "" << setting;
    // query, add and remove start from a LocalDBs.ini on PC01 and leave none behind.
    QTest::newRow("query") << int(cQuery) << list << "" << list << "" << "" << setting;
    // add and software show their own status words instead of the setting one.
    QTest::newRow("add") << int(cAdd) << list << "LokalDBs/DBs2Attach/KURS/Ready" << list << "" << "" << StatusCopying;
    QTest::newRow("remove") << int(cRemove) << list << "WORK/Detach.ini" << list << "" << "" << StatusDetaching;
    QTest::newRow("software") << int(cSoftware) << "" << "neu.dll" << "" << "" << "" << StatusCopying;
}

void TestComputerCommands::commandOnOnlineAndOfflineComputer()
{
    QFETCH(int, command);
    QFETCH(QString, prepare);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, word);
    Lab lab;
    // Sources the commands copy from: database folder KURS and an update file.
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/kurs.mdf")), "data"));
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ORVAUpdate/neu.dll")), "dll"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/OK.TXT")), ""));
    if (!prepare.isEmpty())
        QVERIFY(lab.Write(lab.Client(PC1, prepare), "x"));
    // Byte copy of the offline computer's record, to prove no command touches it.
    const QByteArray offlineRecord = lab.Read(lab.ComputerRecord(QStringLiteral("PC02.ini")));

    // Rows 0 and 1: one reachable computer and one that does not answer.
    Run(Command(command), {QStringLiteral("0"), QStringLiteral("1")});

    if (!present.isEmpty())
        QVERIFY2(QFileInfo::exists(lab.Client(PC1, present)), qPrintable(present));
    if (!absent.isEmpty())
        QVERIFY2(!QFileInfo::exists(lab.Client(PC1, absent)), qPrintable(absent));
    if (!key.isEmpty()) {
        QCOMPARE(StatusValue(PC1, key), value);
        QCOMPARE(RecordValue(PC1, key), value);
    }
    // The computer that did not answer is untouched; both rows were refreshed.
    QVERIFY(!QFileInfo::exists(lab.Unc + QStringLiteral("/PC02")));
    QCOMPARE(lab.Read(lab.ComputerRecord(QStringLiteral("PC02.ini"))), offlineRecord);
    // DeleteLoginData runs two complete loops (see deleteWithFirstItems), every other command one.
    const int loops = command == cDelete ? 2 : 1;
    QCOMPARE(Events().count(QStringLiteral("0 ") + word), loops);
    QCOMPARE(Events().count(QStringLiteral("1 ") + word), loops);
    QCOMPARE(Events().count(QStringLiteral("1 checking...")), loops);
    // After the loops the reachable row reads "online (...)" and the other one the never-online
    // text.
    QVERIFY(ComputerRows.at(0).SubItems.at(ccStatus).startsWith(QLatin1String("online (")));
    QCOMPARE(ComputerRows.at(1).SubItems.at(ccStatus), QStringLiteral("never been online!"));
    // Progress is hidden last, after every refresh.
    QCOMPARE(Events().last(), QStringLiteral("hide"));
}

void TestComputerCommands::noSelectionChangesNothing()
{
    Lab lab;
    // An empty selection still shows progress with maximum 0 and hides it, and touches no share.
    QVERIFY(LockLoginOnSelected({}, ComputerNames));
    QCOMPARE(Events(), QStringList({QStringLiteral("show 0"), QStringLiteral("hide")}));
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("WORK"))));
}

void TestComputerCommands::lockTwiceAndUnlockWithoutFile()
{
    Lab lab;
    const QString lock = lab.Client(PC1, QStringLiteral("WORK/ActiveConfig.ini"));
    QVERIFY(LockLoginOnSelected({QStringLiteral("0")}, ComputerNames));
    // The first lock creates an empty lock file.
    QCOMPARE(lab.Read(lock), QByteArray());
    QVERIFY(lab.Write(lock, "kept"));
    const QDateTime stamp = QFileInfo(lock).lastModified();
    // A second lock leaves an existing lock file as it is, content and modification time.
    QVERIFY(LockLoginOnSelected({QStringLiteral("0")}, ComputerNames));
    QCOMPARE(lab.Read(lock), QByteArray("kept"));
    QCOMPARE(QFileInfo(lock).lastModified(), stamp);
    QVERIFY(QFile::remove(lock));
    // Unlocking with the file already gone succeeds and writes no ActiveConfig key to the record.
    QVERIFY(UnlockLoginOnSelected({QStringLiteral("0")}, ComputerNames));
    QVERIFY(!QFileInfo::exists(lock));
    QCOMPARE(RecordValue(PC1, QStringLiteral("ActiveConfig")), QStringLiteral("<none>"));
}

void TestComputerCommands::loginValue_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("value");
    // radio -1 and 0 use the template, 1 the computer name, 2 the Windows user placeholder;
    // <pcname> and <username> are replaced only in this exact case, and an empty template stays
    // empty.
    QTest::newRow("template") << 0 << "kez" << "kez";
    QTest::newRow("no selection") << -1 << "kez" << "kez";
    QTest::newRow("pcname template") << 0 << "<pcname>" << "PC01";
    QTest::newRow("username template") << 0 << "<username>" << "<winuser>";
    QTest::newRow("template not exact") << 0 << "<PCNAME>" << "<PCNAME>";
    QTest::newRow("computer name item") << 1 << "kez" << "PC01";
    QTest::newRow("user name item") << 2 << "kez" << "<winuser>";
    QTest::newRow("computer item wins") << 1 << "<username>" << "PC01";
    QTest::newRow("empty template, item 2") << 2 << "" << "<winuser>";
    QTest::newRow("empty template") << 0 << "" << "";
}

void TestComputerCommands::loginValue()
{
    QFETCH(int, radio);
    QFETCH(QString, templ);
    QFETCH(QString, value);
    QCOMPARE(LoginValue(radio, templ, PC1), value);
}

void TestComputerCommands::setWithTemplates()
{
    Lab lab;
    // Both fields as templates with item choices {0, 0} on rows 0 and 2, i.e. PC01 and PC03: the
    // user becomes each computer's name, the password the Windows user placeholder.
    QVERIFY(SetLoginDataOnSelected(PcNameTemplate, UserNameTemplate, {0, 0},
                                   {QStringLiteral("0"), QStringLiteral("2")}, ComputerNames));
    for (const QString &pc : {PC1, PC3}) {
        QCOMPARE(StatusValue(pc, QStringLiteral("ActiveAliasUser")), pc);
        QCOMPARE(RecordValue(pc, QStringLiteral("ActiveAliasUser")), pc);
        QCOMPARE(StatusValue(pc, QStringLiteral("ActiveAliasPwd")), WinUserPlaceholder);
        QCOMPARE(RecordValue(pc, QStringLiteral("ActiveAliasPwd")), WinUserPlaceholder);
    }
}

void TestComputerCommands::deleteWithFirstItems()
{
    Lab lab;
    // Login values are prepared on PC01, then refreshed so the row shows them before the delete.
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini")),
                      "[GENERAL]\r\nActiveAlias=SRV:KURS\r\nActiveAliasUser=kez\r\nActiveAliasPwd=zqy\r\n"));
    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccLoginDB), QStringLiteral("SRV:KURS"));
    Events().clear();
    // The three keys are emptied, not removed, in both the status file and the record.
    QVERIFY(DeleteLoginDataOnSelected({0, 0}, {QStringLiteral("0")}, ComputerNames));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini"))),
             QByteArray("[GENERAL]\r\nActiveAlias=\r\nActiveAliasUser=\r\nActiveAliasPwd=\r\n"));
    const QByteArray record = lab.Read(lab.ComputerRecord(QStringLiteral("PC01.ini")));
    for (const char *line : {"\r\nActiveAliasUser=\r\n", "\r\nActiveAliasPwd=\r\n", "\r\nActiveAlias=\r\n"})
        QVERIFY2(record.contains(line), record.constData());
    // The row's login database falls back to UnknownText once the alias is empty.
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccLoginDB), UnknownText);
    // Two complete loops: four refreshes of the computer.
    QCOMPARE(Events().count(QStringLiteral("0 setting...")), 2);
    QCOMPARE(Events().count(QStringLiteral("0 checking...")), 2);
}

void TestComputerCommands::noPresetKeepsEmptyKey()
{
    Lab lab;
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini")), "[GENERAL]\r\nActiveLoginMode=WINDOWS\r\n"));
    // Mode 0 keeps the key but empties it, in the status file and in the record.
    QVERIFY(SetLoginModeOnSelected(0, {QStringLiteral("0")}, ComputerNames));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini"))), QByteArray("[GENERAL]\r\nActiveLoginMode=\r\n"));
    QVERIFY(lab.Read(lab.ComputerRecord(QStringLiteral("PC01.ini"))).contains("\r\nActiveLoginMode=\r\n"));
}

void TestComputerCommands::statusFileIsWrittenFirst()
{
    Lab lab;
    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));
    const QString status = lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini"));
    QVERIFY(lab.Write(status, "[GENERAL]\r\n"));
    // Read-only for the owner, so writing the status file fails.
    QVERIFY(QFile::setPermissions(status, QFile::ReadOwner));
    // The command must throw a LabError; a normal return fails the test.
    try {
        SetLoginDatabaseOnSelected(QStringLiteral("SRV:KURS"), {QStringLiteral("0"), QStringLiteral("2")}, ComputerNames);
        QFAIL("no error");
    } catch (const LabError &e) {
        QCOMPARE(e.ClassName(), ErrorClass::IniFile);
        QVERIFY2(e.Message().contains(QLatin1String("QuendalStatus.ini")), qPrintable(e.Message()));
    }
    // The record is written after the status file, so a failed status write leaves it without the
    // key.
    QCOMPARE(RecordValue(PC1, QStringLiteral("ActiveAlias")), QStringLiteral("<none>"));
    // The loop ended there: the next computer was not reached, and no loop is left running.
    QCOMPARE(RecordValue(PC3, QStringLiteral("ActiveAlias")), QStringLiteral("<none>"));
    QVERIFY(!Events().contains(QStringLiteral("hide")));
    QVERIFY(!ComputerLoop::Running());
}

void TestComputerCommands::statusFileHasEveryValueBeforeTheRecord_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("login data") << 0 << QByteArray("[GENERAL]\r\nActiveAliasUser=kez\r\nActiveAliasPwd=zqy\r\n");
    QTest::newRow("login mode") << 1 << QByteArray("[GENERAL]\r\nActiveLoginMode=WINDOWS\r\n");
    QTest::newRow("login database") << 2 << QByteArray("[GENERAL]\r\nActiveAlias=SRV:KURS\r\n");
}

// The record file cannot be written: every value of the command is in the status
// file all the same, since the computer acts on that one.
void TestComputerCommands::statusFileHasEveryValueBeforeTheRecord()
{
    QFETCH(int, action);
    QFETCH(QByteArray, status);
    Lab lab;
    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));
    // ComputersDir points at a folder that does not exist, so the record write fails.
    ComputersDir = lab.Prog + QStringLiteral("\\Verschwunden");
    try {
        if (action == 0)
            WriteLoginData(QStringLiteral("kez"), QStringLiteral("zqy"), {}, PC1);
        else if (action == 1)
            WriteLoginMode(1, PC1);
        else
            WriteLoginDatabase(QStringLiteral("SRV:KURS"), PC1);
        QFAIL("the failed record write was not reported");
    } catch (const LabError &e) {
        QCOMPARE(e.ClassName(), ErrorClass::IniFile);
        QVERIFY2(e.Message().contains(QLatin1String("PC01.ini")), qPrintable(e.Message()));
    }
    // The status file holds every value of the command even though the record write failed.
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini"))), status);
}

void TestComputerCommands::schoolBook_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("before"); // "S", "X", "SX" or ""
    QTest::addColumn<QByteArray>("s");   // content of S afterwards ("-" = missing)
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QString>("shown");
    // Enabling keeps an existing on file and drops the off file, or renames the off file to the on
    // name; disabling is the mirror image, and with neither file the row shows NO.
    QTest::newRow("on, both") << true << "SX" << QByteArray("S") << QByteArray("-") << "YES";
    QTest::newRow("on, off file") << true << "X" << QByteArray("X") << QByteArray("-") << "YES";
    QTest::newRow("on, none") << true << "" << QByteArray("-") << QByteArray("-") << "NO";
    QTest::newRow("off, both") << false << "SX" << QByteArray("-") << QByteArray("X") << "NO";
    QTest::newRow("off, on file") << false << "S" << QByteArray("-") << QByteArray("S") << "NO";
    QTest::newRow("off, none") << false << "" << QByteArray("-") << QByteArray("-") << "NO";
}

void TestComputerCommands::schoolBook()
{
    QFETCH(bool, enable);
    QFETCH(QString, before);
    QFETCH(QByteArray, s);
    QFETCH(QByteArray, x);
    QFETCH(QString, shown);
    Lab lab;
    const QString sPath = lab.Client(PC1, QStringLiteral("KEZSchoolbookLessons.xml"));
    const QString xPath = lab.Client(PC1, QStringLiteral("xKEZSchoolbookLessons.xml"));
    if (before.contains(QLatin1Char('S')))
        QVERIFY(lab.Write(sPath, "S"));
    if (before.contains(QLatin1Char('X')))
        QVERIFY(lab.Write(xPath, "X"));
    const QStringList rows{QStringLiteral("0")};
    QVERIFY(enable ? EnableSchoolBookLoginOnSelected(rows, ComputerNames)
                   : DisableSchoolBookLoginOnSelected(rows, ComputerNames));
    QCOMPARE(QFileInfo::exists(sPath) ? lab.Read(sPath) : QByteArray("-"), s);
    QCOMPARE(QFileInfo::exists(xPath) ? lab.Read(xPath) : QByteArray("-"), x);
    // The row shows YES or NO from the files found afterwards, and the record stores 1 or 0 to
    // match.
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccSchoolBook), shown);
    QCOMPARE(RecordValue(PC1, QStringLiteral("SchoolBookLogin")), QString(shown == QLatin1String("YES") ? QStringLiteral("1") : QStringLiteral("0")));
}

void TestComputerCommands::secondLoopIsRefused()
{
    Lab lab;
    bool inner = true;
    // Runs while the first loop hands out events; the nested lock must be refused.
    ComputerListView.ProcessEvents = [&] {
        inner = LockLoginOnSelected({QStringLiteral("0")}, ComputerNames);
    };
    QVERIFY(SetLoginModeOnSelected(1, {QStringLiteral("0")}, ComputerNames));
    // The nested call returned false and made no lock file, while the outer loop finished its mode
    // change.
    QVERIFY(!inner);
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("WORK/ActiveConfig.ini"))));
    QCOMPARE(StatusValue(PC1, QStringLiteral("ActiveLoginMode")), QStringLiteral("WINDOWS"));
}

// No GUI application: these tests use only the list-view hooks, not widgets.
QTEST_GUILESS_MAIN(TestComputerCommands)
#include "tst_computercommands.moc"
