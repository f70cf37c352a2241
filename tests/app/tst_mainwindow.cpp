/*
 * QtTest suite for the main window, TForm1, built through FormFixture in a program folder of its
 * own. The fixture records the message boxes shown in Boxes and reads and writes files in that
 * folder. The tests cover creating, reading and saving Settings.ini and the globals filled from
 * it, the form's design state, reading the list selection, the resize layout, version and starter
 * file names, and executable path splitting. Every test builds its own fixture, and each check
 * follows Create, or a change to the form, as the test requires.
 */
#include "app/GlobalVar.h"
#include "app/Startup.h"
#include "support/FormFixture.h"
#include "util/Tools.h"
#include "widgets/TListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QProcess>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesSettingsAndFolders();
    void firstStartRoomArrays();
    void existingFileLackingKeys();
    void loginRadioFromFile_data();
    void loginRadioFromFile();
    void invalidNetworkTimeoutShowsErrorAndSkipsTimer();
    void unwritableProgramFolder_data();
    void unwritableProgramFolder();
    void garbageSettingsFile();
    void roomSpecificPaths();
    void closeSavesSettingsPage();
    void leavingAFieldSavesThePage_data();
    void leavingAFieldSavesThePage();
    void componentsAndDesignStates();
    void designSnapshotAtInitTimer();
    void readSelected_data();
    void readSelected();
    void resizeKeepsOuterPanelsAtAThird();
    void makeVersionString_data();
    void makeVersionString();
    void starterFileNamesWithoutStarters();
    void netStarterHWinsOverB();
    void executablePathSplit_data();
    void executablePathSplit();
};

// Collects keys in file order from the [GENERAL] section only. Any line starting with a bracket
// switches the section, and lines without '=' are skipped. For "[GENERAL]", "A=1", "[X]", "B=2"
// the result is {"A"}.
static QStringList GeneralKeyOrder(const QByteArray &settings)
{
    QStringList keys;
    bool inGeneral = false;
    for (const QString &line : AnsiLines(settings)) {
        if (line.startsWith(QLatin1Char('[')))
            inGeneral = line == QLatin1String("[GENERAL]");
        else if (inGeneral && line.contains(QLatin1Char('=')))
            keys << line.left(line.indexOf(QLatin1Char('=')));
    }
    return keys;
}

void TestMainWindow::firstStartCreatesSettingsAndFolders()
{
    FormFixture fx;
    fx.Create();
    // When message boxes were shown, their texts are printed with the failure.
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
    const QByteArray settings = fx.ReadFile(QStringLiteral("Settings.ini"));
    // These are all group and other permission bits; an empty result means only the owner has any
    // access to the file.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(fx.PathOf(QStringLiteral("Settings.ini"))).permissions() & others, QFile::Permissions());
    // A first start writes the general keys in exactly this order.
    QCOMPARE(GeneralKeyOrder(settings),
             QStringList({"NetworkTimeout", "LocalUpdatePath", "LocalSWUpdatePath", "LocalDataUpdatePath",
                          "LocalDBPath", "LocalClientDBPath", "LocalServerDBPath", "ComputersPath", "UsersPath",
                          "ClientORVAPath", "ClientDBPath", "ClientSchoolBookPath", "ServerInstance", "LoginName",
                          "LoginPWD", "SQLCmd", "ORVAServerPfad"}));
    const QStringList lines = AnsiLines(settings);
    const QString host = GetLocalComputerName();
    const QString clients = QStringLiteral("C$\\ProgramData\\VURUREV\\VURUREVClients\\") + host;
    QVERIFY(lines.contains(QStringLiteral("NetworkTimeout=200")));
    QVERIFY(lines.contains(QStringLiteral("ComputersPath=") + fx.Dir() + QStringLiteral("\\Computers")));
    QVERIFY(lines.contains(QStringLiteral("ServerInstance=") + host));
    const int db = int(lines.indexOf(QStringLiteral("[RoomClientDBPath]")));
    const int orva = int(lines.indexOf(QStringLiteral("[RoomClientORVAPath]")));
    const int book = int(lines.indexOf(QStringLiteral("[RoomClientSchoolBookPath]")));
    // Each room section holds one line before the next header starts, so the headers are two lines
    // apart.
    QVERIFY(db > 0 && orva == db + 2 && book == orva + 2);
    // Only the Room9 entry is written, with the host-specific client path.
    QCOMPARE(lines.value(db + 1), QStringLiteral("Room9=") + clients + QStringLiteral("\\LokalDBs"));
    QCOMPARE(lines.value(orva + 1), QStringLiteral("Room9=") + clients);
    QCOMPARE(lines.value(book + 1), QStringLiteral("Room9=C$\\Users\\Public\\Documents\\DEZADIDERAR\\KEZData"));
    for (const char *dir : {"Computers", "Users", "ClientUpdates", "ORVAUpdate", "DataUpdate", "DBs", "ServerDBs",
                            "ClientDBs"})
        QVERIFY2(QFileInfo(fx.PathOf(QLatin1String(dir))).isDir(), dir);
    // The marker file exists and is empty.
    QVERIFY(QFileInfo::exists(fx.PathOf(QStringLiteral("ClientUpdates/OK.txt"))));
    QCOMPARE(QFileInfo(fx.PathOf(QStringLiteral("ClientUpdates/OK.txt"))).size(), 0);
    QCOMPARE(NetworkTimeout, 200);
    QCOMPARE(fx.Form().EditLoginUser->text(), QStringLiteral("kez"));
    QCOMPARE(fx.Form().EditLoginPwd->text(), QStringLiteral("zqy"));
    QCOMPARE(fx.Form().EditServerInstance->text(), host);
    // An active InitTimer shows that startup went through; the failing-start tests expect it
    // stopped.
    QVERIFY(fx.Form().InitTimer->isActive());
}

void TestMainWindow::firstStartRoomArrays()
{
    FormFixture fx;
    fx.Create();
    const QString clients = QStringLiteral("C$\\ProgramData\\VURUREV\\VURUREVClients\\") + GetLocalComputerName();
    // Room 9 gets the host-specific client path and every other room gets the fixed default. The
    // attach folder is always the DB path plus "\DBs2Attach".
    for (int r = 0; r < RoomCount; ++r) {
        const bool nine = r == 9;
        QCOMPARE(RoomClientORVAPath[r], nine ? clients : QStringLiteral("VURUREV_PGM"));
        QCOMPARE(RoomClientDBPath[r], nine ? clients + QStringLiteral("\\LokalDBs") : QStringLiteral("VURUREV_PGM\\LokalDBs"));
        QCOMPARE(RoomAttachDir[r], RoomClientDBPath[r] + QStringLiteral("\\DBs2Attach"));
        QCOMPARE(RoomClientSchoolBookPath[r], QStringLiteral("C$\\Users\\Public\\Documents\\DEZADIDERAR\\KEZData"));
    }
}

void TestMainWindow::existingFileLackingKeys()
{
    FormFixture fx;
    // An existing file with one key: its value is kept, the timeout defaults to 100 rather than
    // the first-start 200, and the paths stay empty.
    fx.WriteFile(QStringLiteral("Settings.ini"), "[GENERAL]\r\nComputersPath=D:\\Lab\\PCs\r\n");
    fx.Create();
    QCOMPARE(ComputersDir, QStringLiteral("D:\\Lab\\PCs"));
    QCOMPARE(NetworkTimeout, 100);
    for (const QString *empty : {&ClientUpdatesDir, &AvailableDBsDir, &RoomClientORVAPath[0], &RoomClientDBPath[0],
                                 &ServerInstance, &SqlLoginName, &SqlLoginPassword, &SqlCmdPath, &ORVAServerPath})
        QVERIFY(empty->isEmpty());
    QCOMPARE(PopupSplitter, QStringLiteral("25"));
    // Missing keys are written back after the lines that were already there, which stay first.
    const QStringList lines = AnsiLines(fx.ReadFile(QStringLiteral("Settings.ini")));
    QVERIFY(lines.contains(QStringLiteral("LocalDataUpdatePath=") + fx.Dir() + QStringLiteral("\\DataUpdate")));
    QVERIFY(lines.contains(QStringLiteral("ClientSchoolBookPath=C$\\Users\\Public\\Documents\\DEZADIDERAR\\KEZData")));
    QVERIFY(lines.contains(QStringLiteral("[RoomClientSchoolBookPath]")));
    QCOMPARE(lines.first(), QStringLiteral("[GENERAL]"));
    QCOMPARE(lines.value(1), QStringLiteral("ComputersPath=D:\\Lab\\PCs"));
}

void TestMainWindow::loginRadioFromFile_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("editEnabled");
    QTest::addColumn<QString>("savedAs");
    // Values 1 and 2 select that radio button and disable the edits. Out-of-range or non-numeric
    // values select button 0, enable the edits and are saved as "0".
    QTest::newRow("computer name") << QByteArray("1") << 1 << false << "1";
    QTest::newRow("user name") << QByteArray("2") << 2 << false << "2";
    QTest::newRow("out of range keeps design") << QByteArray("7") << 0 << true << "0";
    QTest::newRow("text keeps design") << QByteArray("x") << 0 << true << "0";
}

void TestMainWindow::loginRadioFromFile()
{
    QFETCH(QByteArray, value);
    QFETCH(int, shown);
    QFETCH(bool, editEnabled);
    QFETCH(QString, savedAs);
    FormFixture fx;
    fx.WriteFile(QStringLiteral("Settings.ini"), "[GENERAL]\r\nPCLoginName=" + value + "\r\nPCLoginPWD=" + value + "\r\n");
    TForm1 &f = fx.Create();
    QCOMPARE(TForm1::RadioIndex(f.RGLoginUserButtons), shown);
    QCOMPARE(TForm1::RadioIndex(f.RGLoginPwdButtons), shown);
    QCOMPARE(f.EditLoginUser->isEnabled(), editEnabled);
    QCOMPARE(f.EditLoginPwd->isEnabled(), editEnabled);
    // Saves the settings page so the file shows what the radio groups now hold.
    f.SettingsExit();
    const QStringList lines = AnsiLines(fx.ReadFile(QStringLiteral("Settings.ini")));
    QVERIFY(lines.contains(QStringLiteral("PCLoginName=") + savedAs));
    QVERIFY(lines.contains(QStringLiteral("PCLoginPWD=") + savedAs));
}

void TestMainWindow::invalidNetworkTimeoutShowsErrorAndSkipsTimer()
{
    FormFixture fx;
    // Room3 follows the bad timeout in the file, so it is never applied.
    fx.WriteFile(QStringLiteral("Settings.ini"), "[GENERAL]\r\nNetworkTimeout=abc\r\n[RoomClientDBPath]\r\nRoom3=X\r\n");
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Boxes, QStringList{QStringLiteral("error: 'abc' ist kein gültiger Integerwert")});
    QVERIFY(!f.InitTimer->isActive());
    // The room arrays keep what was set before the failing step.
    QCOMPARE(RoomClientDBPath[3], QString());
    // The form still has its four pages after the error.
    QCOMPARE(f.PageControl1->count(), 4);
}

void TestMainWindow::unwritableProgramFolder_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::newRow("settings") << u"Settings.ini"_s;
    QTest::newRow("groups") << u"Groups.ini"_s;
}

void TestMainWindow::unwritableProgramFolder()
{
    // A file that cannot be written: its name is taken by a folder (the same
    // failure as a read-only program folder, also when run as root).
    QFETCH(QString, blocked);
    FormFixture fx;
    fx.MakeDir(blocked);
    TForm1 &f = fx.Create();
    // The path is shown with one separator throughout, as every path text the program shows.
    QString shown = fx.Dir();
    shown.replace(u'/', u'\\');
    // The message names the blocked file's full path.
    QCOMPARE(fx.Boxes, QStringList(u"error: In "_s + shown + u"\\"_s + blocked + u" kann nicht geschrieben werden"_s));
    QVERIFY(!f.InitTimer->isActive());
    QCOMPARE(f.PageControl1->count(), 4);
    // Only files are listed, so the blocking folder does not count. When Groups.ini is blocked,
    // Settings.ini was already written; when Settings.ini is blocked, nothing was written.
    const QStringList leftovers = QDir(fx.Dir()).entryList(QDir::Files | QDir::Hidden);
    const QStringList written = blocked == u"Settings.ini"_s ? QStringList() : QStringList(u"Settings.ini"_s);
    QCOMPARE(leftovers, written);
}

void TestMainWindow::garbageSettingsFile()
{
    FormFixture fx;
    QByteArray garbage;
    // 4096 bytes from a fixed arithmetic pattern, the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xff));
    fx.WriteFile(QStringLiteral("Settings.ini"), garbage);
    TForm1 &f = fx.Create();
    // Nothing in it is a key: the defaults of an existing file apply.
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
    QCOMPARE(NetworkTimeout, 100);
    QVERIFY(f.InitTimer->isActive());
    // The original bytes stay at the start of the file.
    QVERIFY(fx.ReadFile(QStringLiteral("Settings.ini")).startsWith(garbage));
}

void TestMainWindow::roomSpecificPaths()
{
    FormFixture fx;
    // Room3 overrides the DB path and Room5 the ORVA path. Room4's empty value and rooms missing
    // from the file, such as 20, fall back to the general paths.
    fx.WriteFile(QStringLiteral("Settings.ini"),
                 "[GENERAL]\r\nClientORVAPath=PGM\r\nClientDBPath=PGM\\DBs\r\n"
                 "[RoomClientDBPath]\r\nRoom3=D$\\Room3DBs\r\nRoom4=\r\n[RoomClientORVAPath]\r\nRoom5=E$\\R5\r\n");
    fx.Create();
    QCOMPARE(RoomClientDBPath[3], QStringLiteral("D$\\Room3DBs"));
    QCOMPARE(RoomAttachDir[3], QStringLiteral("D$\\Room3DBs\\DBs2Attach"));
    QCOMPARE(RoomClientORVAPath[3], QStringLiteral("PGM"));
    QCOMPARE(RoomClientDBPath[4], QStringLiteral("PGM\\DBs"));
    QCOMPARE(RoomClientORVAPath[5], QStringLiteral("E$\\R5"));
    QCOMPARE(RoomAttachDir[20], QStringLiteral("PGM\\DBs\\DBs2Attach"));
}

void TestMainWindow::closeSavesSettingsPage()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.EditServerInstance->setText(QStringLiteral("SRV\\SQLEXPRESS"));
    f.EditSQLCmd->setText(QStringLiteral("/opt/sqlcmd"));
    f.SpinEditPopupSplitter->setValue(30);
    TForm1::SetRadioIndex(f.RGLoginUserButtons, 2);
    f.close();
    QCOMPARE(ServerInstance, QStringLiteral("SRV\\SQLEXPRESS"));
    const QStringList lines = AnsiLines(fx.ReadFile(QStringLiteral("Settings.ini")));
    QVERIFY(lines.contains(QStringLiteral("ServerInstance=SRV\\SQLEXPRESS")));
    QVERIFY(lines.contains(QStringLiteral("SQLCmd=/opt/sqlcmd")));
    QVERIFY(lines.contains(QStringLiteral("PopupSplitter=30")));
    QVERIFY(lines.contains(QStringLiteral("PCLoginName=2")));
    // Only the user radio group changed, so the password choice is saved as 0; choosing button 2
    // disables the user edit.
    QVERIFY(lines.contains(QStringLiteral("PCLoginPWD=0")));
    QVERIFY(!f.EditLoginUser->isEnabled());
}

void TestMainWindow::leavingAFieldSavesThePage_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("saved");
    // Losing focus by Tab or mouse saves the page; window activation and popups do not.
    QTest::newRow("tab to the next field") << int(Qt::TabFocusReason) << true;
    QTest::newRow("click on another field") << int(Qt::MouseFocusReason) << true;
    QTest::newRow("other window activated") << int(Qt::ActiveWindowFocusReason) << false;
    QTest::newRow("context menu opened") << int(Qt::PopupFocusReason) << false;
}

void TestMainWindow::leavingAFieldSavesThePage()
{
    QFETCH(int, reason);
    QFETCH(bool, saved);
    FormFixture fx;
    TForm1 &f = fx.Create();
    // The first field is the edit itself; the others show that leaving any field saves the whole
    // page. A distinct value per round shows which focus change wrote it.
    const QList<QWidget *> fields = {f.EditSQLCmd, f.SpinEditPopupSplitter, f.RGLoginPwdButtons->button(1)};
    for (int i = 0; i < fields.size(); ++i) {
        const QString value = QStringLiteral("/opt/sqlcmd") + QString::number(i);
        f.EditSQLCmd->setText(value);
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QCoreApplication::sendEvent(fields[i], &out);
        const QStringList lines = AnsiLines(fx.ReadFile(QStringLiteral("Settings.ini")));
        QVERIFY2(lines.contains(QStringLiteral("SQLCmd=") + value) == saved, qPrintable(fields[i]->objectName()));
    }
    QCOMPARE(fx.Boxes, QStringList());
}

void TestMainWindow::componentsAndDesignStates()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    const QStringList tabs = {"Datenbankverwaltung", "Computerverwaltung", "Benutzerverwaltung", "Einstellungen"};
    QCOMPARE(f.PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.PageControl1->tabText(i), tabs[i]);
    QCOMPARE(f.PageControl1->currentIndex(), 0);
    // The form is centred on the primary screen's available area.
    QCOMPARE(f.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    for (const char *name : {"TopPanel", "ListViewDBS", "ListViewDBC", "ListViewDBA", "ListViewPC", "ListViewUser",
                             "ProgressBar1", "UpdatePanel", "PanelDBSCopy", "PanelDBSMultiCopy", "EditSQLCmd",
                             "SpinEditPopupSplitter", "CBGroups", "GroupsMemo", "GroupsButton", "InitTimer",
                             "LockListViewEditTimer", "CloseTimer", "UpdateBtn", "SEDBSMultiCopyMax"})
        QVERIFY2(f.findChild<QObject *>(QLatin1String(name)), name);
    QVERIFY(f.UpdatePanel->isHidden() && f.PanelDBSCopy->isHidden() && f.PanelDBSMultiCopy->isHidden());
    QCOMPARE(f.ImageList1.size(), 6);
    QCOMPARE(f.ListViewPC->headerItem()->text(5), QStringLiteral("Konfiguration"));
    QCOMPARE(f.ListViewUser->columnCount(), 4);
    struct Design {
        const char *name;
        const char *caption;
        bool enabled;
    };
    // Each action's caption and enabled state as designed.
    const Design items[] = {{"DBMgrDBAPopupImport", "DB importieren", false},
                            {"DBMgrDBSPopupReset", "DB rücksetzen", false},
                            {"mglicheDBssetzen1", "mögliche DBs setzen", false},
                            {"Classic", "klassisch", false},
                            {"DBMgrDBSPopupSave", "DB sichern", true},
                            {"LoginDBsetzen1", "Login-DB setzen", true},
                            {"refresh1", "Infos aktuallisieren", true},
                            {"ServerInstancePopupRiseZUDED", "ZUDED-Berechtigung erhöhen", true}};
    for (const Design &d : items) {
        QAction *a = f.findChild<QAction *>(QLatin1String(d.name));
        QVERIFY2(a, d.name);
        QCOMPARE(a->text(), QString::fromUtf8(d.caption));
        QCOMPARE(a->isEnabled(), d.enabled);
    }
    QVERIFY(!f.InitTimer->isSingleShot() || f.InitTimer->interval() == 500);
    // Timer intervals in milliseconds.
    QCOMPARE(f.InitTimer->interval(), 500);
    QCOMPARE(f.CloseTimer->interval(), 100);
    QCOMPARE(f.LockListViewEditTimer->interval(), 1);
}

void TestMainWindow::designSnapshotAtInitTimer()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    // DesignEnabled is empty until the InitTimer has fired; afterwards it holds 20 entries. The
    // defaults given to value() are the opposite of the expected values, so an absent key fails.
    QVERIFY(DesignEnabled.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!f.InitTimer->isActive(), 5000);
    QCOMPARE(DesignEnabled.size(), 20);
    QCOMPARE(DesignEnabled.value(QStringLiteral("DBMgrDBAPopupImport"), true), false);
    QCOMPARE(DesignEnabled.value(QStringLiteral("mglicheDBssetzen1"), true), false);
    QCOMPARE(DesignEnabled.value(QStringLiteral("LoginSperre1"), false), true);
    QCOMPARE(DesignEnabled.value(QStringLiteral("Surface"), false), true);
}

void TestMainWindow::readSelected_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("empty list") << 0 << QList<int>{};
    QTest::newRow("no selection") << 5 << QList<int>{};
    QTest::newRow("1 4 7 of 10") << 10 << QList<int>{1, 4, 7};
    QTest::newRow("first and last") << 3 << QList<int>{0, 2};
}

void TestMainWindow::readSelected()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    FormFixture fx;
    TForm1 &f = fx.Create();
    // The stale entry must be cleared by ReadSelected.
    SelectedRows << QStringLiteral("stale");
    for (int i = 0; i < rows; ++i)
        f.ListViewPC->AddRow(QStringLiteral("PC%1").arg(i), -1, i % 3);
    for (int i : selected)
        f.ListViewPC->SetSelected(i, true);
    QCOMPARE(f.ReadSelected(f.ListViewPC), int(selected.size()));
    QStringList expected;
    for (int i : selected)
        expected << QString::number(i);
    QCOMPARE(SelectedRows, expected);
}

void TestMainWindow::resizeKeepsOuterPanelsAtAThird()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.show();
    f.resize(938, 614);
    QTRY_COMPARE(f.PageControl1->width(), 938);
    // The expected widths come from the window widths: 938 gives 310 and 1000 gives 331, with both
    // outer panels the same width.
    QTRY_COMPARE(f.PanDBMgrDBS->width(), 310);
    f.resize(1000, 614);
    QTRY_COMPARE(f.PageControl1->width(), 1000);
    QTRY_COMPARE(f.PanDBMgrDBS->width(), 331);
    QCOMPARE(f.PanDBMgrDBA->width(), 331);
}

void TestMainWindow::makeVersionString_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("digits");
    // The first part is padded to four digits and the next two to two digits each; missing parts
    // count as zero and parts after the third are dropped. "1.2.3" gives "0001"+"02"+"03". Longer
    // parts stay whole: "12345.123.5" gives "12345"+"123"+"05". Text without dots is one long
    // first part followed by "00"+"00".
    QTest::newRow("full") << "2024.17.18.0" << "20241718";
    QTest::newRow("start value") << "9999.99.99" << "99999999";
    QTest::newRow("short parts padded") << "1.2.3" << "00010203";
    QTest::newRow("empty") << "" << "00000000";
    QTest::newRow("long parts stay whole") << "12345.123.5" << "1234512305";
    QTest::newRow("failure text") << "GetFileVersionInfo failed: (2) x" << "GetFileVersionInfo failed: (2) x0000";
}

void TestMainWindow::makeVersionString()
{
    QFETCH(QString, version);
    QFETCH(QString, digits);
    QCOMPARE(TForm1::MakeVersionString(version), digits);
}

void TestMainWindow::starterFileNamesWithoutStarters()
{
    FormFixture fx;
    fx.Create();
    // Without starter files, both versions are "9999.99.99". The plain starter's name uses zeros,
    // while the net starter's name uses the digits of that version.
    QCOMPARE(DAVStarterVersion, QStringLiteral("9999.99.99"));
    QCOMPARE(DAVNetStarterVersion, QStringLiteral("9999.99.99"));
    QCOMPARE(DAVStarterFileName, QStringLiteral("DEZEVUROVE00000000.exe"));
    QCOMPARE(DAVNetStarterFileName, QStringLiteral("DEZEVUROVENetDB99999999.exe"));
}

static bool MakePE(const QString &path, const QString &version)
{
    // Runs a fixture script that writes an executable with the given version information; exit
    // code 0 means it was written.
    return QProcess::execute(QStringLiteral("bash"),
                             {QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/make_pe.sh"), path, version}) == 0;
}

void TestMainWindow::netStarterHWinsOverB()
{
    FormFixture fx;
    fx.MakeDir(QStringLiteral("ClientUpdates"));
    QVERIFY(MakePE(fx.PathOf(QStringLiteral("ClientUpdates/DEZEVUROVENetDBB.exe")), QStringLiteral("2024.1.2.0")));
    QVERIFY(MakePE(fx.PathOf(QStringLiteral("ClientUpdates/DEZEVUROVENetDBH.exe")), QStringLiteral("2024.3.4.0")));
    // A starter without version information counts as older than every build.
    QVERIFY(MakePE(fx.PathOf(QStringLiteral("ClientUpdates/DEZEVUROVE.exe")), QString()));
    fx.Create();
    // The version comes from the DBH file, and the name carries its digits as MakeVersionString
    // forms them: 2024.3.4.0 gives 20240304.
    QCOMPARE(DAVNetStarterVersion, QStringLiteral("2024.3.4.0"));
    QCOMPARE(DAVNetStarterFileName, QStringLiteral("DEZEVUROVENetDB20240304.exe"));
    // The starter without version information gives failure text instead of a version, and its
    // file name gets zeros.
    QVERIFY2(DAVStarterVersion.startsWith(QStringLiteral("GetFileVersionInfo failed: (1813) ")), qPrintable(DAVStarterVersion));
    QCOMPARE(DAVStarterFileName, QStringLiteral("DEZEVUROVE00000000.exe"));
}

void TestMainWindow::executablePathSplit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("base");
    // The folder has no trailing separator, a file at the root gives an empty folder, and
    // backslashes also separate. The base name drops only ".exe", so "Lab.Manager" stays whole.
    QTest::newRow("host") << "/opt/lab/LabManager" << "/opt/lab" << "LabManager" << "LabManager";
    QTest::newRow("root") << "/LabManager" << "" << "LabManager" << "LabManager";
    QTest::newRow("drive root") << "C:\\LabManager.exe" << "C:" << "LabManager.exe" << "LabManager";
    QTest::newRow("dotted name") << "/opt/lab/Lab.Manager" << "/opt/lab" << "Lab.Manager" << "Lab.Manager";
}

void TestMainWindow::executablePathSplit()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QFETCH(QString, file);
    QFETCH(QString, base);
    const ExecutableParts parts = SplitExecutablePath(path);
    QCOMPARE(parts.ProgramDir, dir);
    QCOMPARE(parts.ExeFileName, file);
    QCOMPARE(ExecutableBaseName(file), base);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
