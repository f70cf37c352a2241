/*
 * Tests the refresh of computer rows against FakeLab, a share tree faked under a temporary folder.
 * RefreshComputer takes a 1-based row, the name list and an interim status text, and first marks
 * the row with that text. If the share answers, it fills the row from the computer and its record,
 * writes LastTimeOnline and PossibleDBs, and brings starters and folders up to date. Otherwise it
 * shows the offline text from the record. RefreshAllComputers and RefreshSelectedComputers run it
 * in a loop guarded by ComputerLoop, reporting each step through ComputerListView hooks that
 * RecordHooks turns into an event list. State is global: LoadLab fills ComputerNames and
 * ComputerRows from record files, FillUpdates sets starter versions, and each test builds a new
 * FakeLab.
 */
#include "FakeLab.h"

#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/ComputerRefresh.h"
#include "computers/StarterProvisioning.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "util/Tools.h"

#include <QtTest>

using namespace Qt::StringLiterals;

#include <future>
#include <unistd.h>

namespace {
// Reads a key from the section named after the computer in its record file; an absent key gives an
// empty string.
QString RecordValue(const QString &name, const QString &key)
{
    return IniFile(ComputersDir + QLatin1Char('\\') + name + QStringLiteral(".ini")).ReadString(name, key, QString());
}

// Records every call the window would get.
QStringList &Events()
{
    // A function-local static lets the captureless hooks below reach the list.
    static QStringList events;
    return events;
}

void RecordHooks()
{
    // The list outlives each test, so earlier events are dropped first.
    Events().clear();
    ComputerListView.RowChanged = [](int row) {
        // Each row event carries the status column at call time, so both the interim text and the
        // final text appear.
        Events() << QStringLiteral("row %1 %2").arg(row).arg(ComputerRows.at(row).SubItems.at(ccStatus));
    };
    ComputerListView.ProgressShow = [](int max) { Events() << QStringLiteral("show %1").arg(max); };
    ComputerListView.ProgressPosition = [](int pos) { Events() << QStringLiteral("pos %1").arg(pos); };
    ComputerListView.ProgressHide = [] { Events() << QStringLiteral("hide"); };
    ComputerListView.LoopRunningChanged = [](bool on) { Events() << QStringLiteral("loop %1").arg(int(on)); };
}
} // namespace

class TestComputerRefresh : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void versionBelow_data();
    void versionBelow();
    void statusTexts();
    void firstContact();
    void setUpComputer_data();
    void setUpComputer();
    void offline_data();
    void offline();
    void blockedShareCountsAsOffline();
    void onlineShowsComputerState_data();
    void onlineShowsComputerState();
    void roomPaths_data();
    void roomPaths();
    void rowOutOfRange();
    void refreshAllDrivesProgress();
    void refreshSelected();
    void secondLoopIsRefused();
    void writeProtectedComputersDirStopsLoop();

private:
    // Executables made once: file version -> host path.
    QString Fixture(const QString &version) const { return FFixtures.path() + QLatin1Char('/') + (version.isEmpty() ? QStringLiteral("none") : version) + QStringLiteral(".exe"); }
    void LoadLab(FakeLab &lab, const QStringList &records);
    void FillUpdates(FakeLab &lab, const QString &starterVersion);
    // Lives as long as the test object, so the executables made in initTestCase serve every test.
    QTemporaryDir FFixtures;
};

void TestComputerRefresh::initTestCase()
{
    // One executable per version, plus none.exe without a version resource for the empty string.
    for (const QString &v : {QStringLiteral("3.2.1.0"), QStringLiteral("5.9.0.0"), QStringLiteral("5.10.0.0"),
                             QStringLiteral("5.1.0.0"), QStringLiteral("5.2.0.0"), QString()})
        QVERIFY2(FakeLab::MakePE(Fixture(v), v), qPrintable(v));
    // Confirms the version reader returns the stamped text for these fake executables, two-digit
    // part included.
    QCOMPARE(GetFileVersionText(Fixture(QStringLiteral("5.10.0.0"))), QStringLiteral("5.10.0.0"));
}

// Writes the record files (file name = text before the first "|", content after)
// and loads the lists as start-up does.
void TestComputerRefresh::LoadLab(FakeLab &lab, const QStringList &records)
{
    for (const QString &r : records) {
        // Text before the first '|' is the file name; section(..., 1) keeps everything after it,
        // further bars included. The content is written as Latin-1.
        const QString file = r.section(QLatin1Char('|'), 0, 0);
        QVERIFY(lab.Write(lab.ComputerRecord(file), r.section(QLatin1Char('|'), 1).toLatin1()));
    }
    // The record files must exist before this call, because the lists are read from them.
    LoadComputerAndUserLists();
}

// The updates folder with all starters of one version, and the versions start-up reads.
void TestComputerRefresh::FillUpdates(FakeLab &lab, const QString &starterVersion)
{
    // All three starters get the same fixture, so they share one version.
    for (const QString &f : {QStringLiteral("DEZEVUROVE.exe"), QStringLiteral("DEZEVUROVENetDBB.exe"),
                             QStringLiteral("DEZEVUROVENetDBH.exe")})
        QVERIFY(QFile::copy(Fixture(starterVersion), lab.Updates(f)));
    QVERIFY(lab.Write(lab.Updates(QStringLiteral("dav2-restore.cmd")), "@ECHO OFF\r\n"));
    QVERIFY(lab.Write(lab.Updates(QStringLiteral("OK.txt")), ""));
    // The globals are read back from the copied files, the way start-up reads them.
    DAVStarterVersion = GetFileVersionText(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVE.exe"));
    DAVNetStarterVersion = GetFileVersionText(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBH.exe"));
}

void TestComputerRefresh::versionBelow_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("below");
    QTest::newRow("9 is above 1") << "5.9.0.0" << "5.10.0.0" << false;
    QTest::newRow("1 is below 9") << "5.10.0.0" << "5.9.0.0" << true;
    QTest::newRow("plain older") << "5.1.0.0" << "5.2.0.0" << true;
    QTest::newRow("equal") << "5.2.0.0" << "5.2.0.0" << false;
    QTest::newRow("proper prefix") << "5.2" << "5.2.0.0" << true;
    QTest::newRow("longer") << "5.2.0.0" << "5.2" << false;
    QTest::newRow("failure text vs digits") << "GetFileVersionInfo failed: (2) x" << "5.10.0.0" << false;
    QTest::newRow("empty") << "" << "1" << true;
}

void TestComputerRefresh::versionBelow()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, below);
    QCOMPARE(VersionBelow(a, b), below);
}

void TestComputerRefresh::statusTexts()
{
    QCOMPARE(OnlineStatusText(QStringLiteral("5.2.0.0")), QStringLiteral("online (5.2.0.0)"));
    QCOMPARE(OfflineStatusText(QStringLiteral("07:04 05.03.2024")), QStringLiteral("offline since 07:04 05.03.2024"));
    // An empty stamp means the computer never answered.
    QCOMPARE(OfflineStatusText(QString()), QStringLiteral("never been online!"));
}

void TestComputerRefresh::firstContact()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\nRoom=1\r\n")});
    FillUpdates(lab, QStringLiteral("5.10.0.0"));
    lab.AddComputer(QStringLiteral("PC01"));
    // PC01 holds only the client program, so the refresh has to copy every starter and the restore
    // script and create WORK and LokalDBs.
    QVERIFY(QFile::copy(Fixture(QStringLiteral("3.2.1.0")), lab.Client(QStringLiteral("PC01"), QStringLiteral("VURUREV.exe"))));

    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));

    const ListRow &row = ComputerRows.at(0);
    QCOMPARE(row.SubItems, QStringList({u"online (3.2.1.0)"_s, u"NO"_s, u"?"_s, u""_s, u"?"_s}));
    for (const QString &f : {QStringLiteral("DEZEVUROVE.exe"), QStringLiteral("DEZEVUROVENetDBB.exe"),
                             QStringLiteral("DEZEVUROVENetDBH.exe"), QStringLiteral("dav2-restore.cmd")})
        QCOMPARE(lab.Read(lab.Client(QStringLiteral("PC01"), f)), lab.Read(lab.Updates(f)));
    // OK.txt of the updates folder is the OK.TXT that marks the computer as set up.
    QCOMPARE(QDir(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK"))).entryList(QDir::Files), QStringList{u"OK.TXT"_s});
    QVERIFY(QFileInfo(lab.Client(QStringLiteral("PC01"), QStringLiteral("LokalDBs"))).isDir());
    // LastTimeOnline is stamped as "hh:mm dd.MM.yyyy", the form the offline status text shows.
    QVERIFY(QDateTime::fromString(RecordValue(QStringLiteral("PC01"), QStringLiteral("LastTimeOnline")),
                                  QStringLiteral("hh:mm dd.MM.yyyy")).isValid());
    // No lessons file exists on PC01, so SchoolBookLogin is 0; onlineShowsComputerState writes one
    // and expects 1.
    QCOMPARE(RecordValue(QStringLiteral("PC01"), QStringLiteral("SchoolBookLogin")), QStringLiteral("0"));
}

void TestComputerRefresh::setUpComputer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("onComputer"); // version; "missing"; "" = no version resource
    QTest::addColumn<QString>("inUpdates");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("5.9 stays against 5.10") << "DEZEVUROVE.exe" << "5.9.0.0" << "5.10.0.0" << false;
    QTest::newRow("older starter") << "DEZEVUROVE.exe" << "5.1.0.0" << "5.2.0.0" << true;
    QTest::newRow("same starter") << "DEZEVUROVE.exe" << "5.2.0.0" << "5.2.0.0" << false;
    QTest::newRow("missing starter") << "DEZEVUROVE.exe" << "missing" << "5.2.0.0" << true;
    QTest::newRow("unversioned starter") << "DEZEVUROVE.exe" << "" << "5.2.0.0" << false;
    QTest::newRow("net B 5.9 stays") << "DEZEVUROVENetDBB.exe" << "5.9.0.0" << "5.10.0.0" << false;
    QTest::newRow("net B older") << "DEZEVUROVENetDBB.exe" << "5.1.0.0" << "5.2.0.0" << true;
    QTest::newRow("net H older") << "DEZEVUROVENetDBH.exe" << "5.1.0.0" << "5.2.0.0" << true;
    QTest::newRow("net H text-wise older") << "DEZEVUROVENetDBH.exe" << "5.10.0.0" << "5.9.0.0" << true;
    QTest::newRow("missing net starter") << "DEZEVUROVENetDBH.exe" << "missing" << "5.2.0.0" << false;
}

void TestComputerRefresh::setUpComputer()
{
    QFETCH(QString, file);
    QFETCH(QString, onComputer);
    QFETCH(QString, inUpdates);
    QFETCH(bool, replaced);
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC02.ini|[PC02]\r\nRoom=1\r\n")});
    FillUpdates(lab, inUpdates);
    // The restore script in the updates folder differs from the one on the computer, to show it is
    // overwritten in every row whatever happens to the starter.
    QVERIFY(lab.Write(lab.Updates(QStringLiteral("dav2-restore.cmd")), "@ECHO neu\r\n"));
    const QString pc = QStringLiteral("PC02");
    // An existing Work/ok.txt must survive; its content is checked at the end.
    QVERIFY(lab.Write(lab.Client(pc, QStringLiteral("Work/ok.txt")), "set up"));
    QVERIFY(lab.Write(lab.Client(pc, QStringLiteral("dav2-restore.cmd")), "@ECHO alt\r\n"));
    // The other starters are up to date, so only the one under test can change.
    for (const QString &f : {QStringLiteral("DEZEVUROVE.exe"), QStringLiteral("DEZEVUROVENetDBB.exe"),
                             QStringLiteral("DEZEVUROVENetDBH.exe")}) {
        // The other two starters get the update version, so they are neither below it nor missing.
        const QString version = f == file ? onComputer : inUpdates;
        if (version != QLatin1String("missing"))
            QVERIFY(QFile::copy(Fixture(version), lab.Client(pc, f)));
    }
    const QByteArray before = lab.Read(lab.Client(pc, file));

    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));

    const QByteArray after = lab.Read(lab.Client(pc, file));
    // Replaced means the file now equals the update copy and differs from before. For "same
    // starter" it equals the update copy but also the old file, so the result is false as
    // expected.
    QCOMPARE(after == lab.Read(lab.Updates(file)) && after != before, replaced);
    if (!replaced)
        QCOMPARE(after, before);
    QCOMPARE(lab.Read(lab.Client(pc, QStringLiteral("dav2-restore.cmd"))), QByteArray("@ECHO neu\r\n"));
    QCOMPARE(lab.Read(lab.Client(pc, QStringLiteral("Work/ok.txt"))), QByteArray("set up"));
}

void TestComputerRefresh::offline_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("localDBs");
    // With a stamp, the local database column comes from PossibleDBs in the record, empty when
    // absent. The never-online row keeps the column's old text, "alt" here.
    QTest::newRow("earlier stamp") << "[PC03]\r\nRoom=1\r\nLastTimeOnline=07:04 05.03.2024\r\nPossibleDBs=A;B\r\n"
                                   << "offline since 07:04 05.03.2024" << "A;B";
    QTest::newRow("stamp without databases") << "[PC03]\r\nLastTimeOnline=23:00 31.12.2023\r\n"
                                             << "offline since 23:00 31.12.2023" << "";
    QTest::newRow("never online") << "[PC03]\r\nRoom=1\r\nPossibleDBs=A;B\r\n" << "never been online!" << "alt";
}

void TestComputerRefresh::offline()
{
    QFETCH(QString, record);
    QFETCH(QString, status);
    QFETCH(QString, localDBs);
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC03.ini|") + record});
    FillUpdates(lab, QStringLiteral("5.2.0.0"));
    // The row is pre-filled so the check can show which columns the offline refresh overwrites:
    // status and local databases only.
    ComputerRows[0].SubItems = QStringList{u"online (1.0.0.0)"_s, u"YES"_s, u"KURS"_s, u"alt"_s, u"?"_s};
    const QByteArray recordBefore = lab.Read(lab.ComputerRecord(QStringLiteral("PC03.ini")));

    // The refresh of an unreachable computer returns false.
    QVERIFY(!RefreshComputer(1, ComputerNames, StatusChecking));

    QCOMPARE(ComputerRows.at(0).SubItems, QStringList({status, u"YES"_s, u"KURS"_s, localDBs, u"?"_s}));
    // Nothing is written: the record is byte for byte the same, and no share folder is created.
    QCOMPARE(lab.Read(lab.ComputerRecord(QStringLiteral("PC03.ini"))), recordBefore);
    QVERIFY(!QFileInfo::exists(lab.Unc + QStringLiteral("/PC03")));
}

void TestComputerRefresh::blockedShareCountsAsOffline()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC04.ini|[PC04]\r\nLastTimeOnline=08:15 01.02.2024\r\n")});
    lab.AddComputer(QStringLiteral("PC04"));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The share exists, but the directory check blocks until the gate opens, so only the 50 ms
    // NetworkTimeout can end the wait.
    SetNetDirCheck([opened](const QString &) {
        opened.wait();
        return true;
    });
    NetworkTimeout = 50;

    // The refresh gives up after the timeout and treats the computer as offline, keeping the
    // earlier LastTimeOnline.
    QVERIFY(!RefreshComputer(1, ComputerNames, StatusChecking));
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccStatus), QStringLiteral("offline since 08:15 01.02.2024"));
    QCOMPARE(RecordValue(QStringLiteral("PC04"), QStringLiteral("LastTimeOnline")), QStringLiteral("08:15 01.02.2024"));

    // Opening the gate lets the blocked worker finish and the hook is cleared. QTRY_COMPARE then
    // waits until no worker remains, so none outlives the test.
    gate.set_value();
    SetNetDirCheck({});
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
}

void TestComputerRefresh::onlineShowsComputerState_data()
{
    QTest::addColumn<QByteArray>("localList"); // "-" = no list file
    QTest::addColumn<bool>("clientProgram");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("recorded");
    // Lines of LocalDBs.ini are trimmed, joined with ';' and stored as PossibleDBs, and an empty
    // or missing file falls back to the record's list. Without the client program the status holds
    // the version-read failure, compared only by its start.
    QTest::newRow("list with blanks") << QByteArray("A  \r\nB\r\n") << true
                                      << QStringList{u"online (3.2.1.0)"_s, u"YES"_s, u"KURS_4BK"_s, u"A;B"_s, u"?"_s} << "A;B";
    QTest::newRow("empty list shows the record") << QByteArray() << true
                                                 << QStringList{u"online (3.2.1.0)"_s, u"YES"_s, u"KURS_4BK"_s, u"X;Y"_s, u"?"_s} << "X;Y";
    QTest::newRow("no list, no client program")
        << QByteArray("-") << false << QStringList{u"online (GetFileVersionInfo failed: (2) "_s, u"YES"_s, u"KURS_4BK"_s, u"X;Y"_s, u"?"_s}
        << "X;Y";
}

void TestComputerRefresh::onlineShowsComputerState()
{
    QFETCH(QByteArray, localList);
    QFETCH(bool, clientProgram);
    QFETCH(QStringList, shown);
    QFETCH(QString, recorded);
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC05.ini|[PC05]\r\nRoom=1\r\nPossibleDBs=X;Y\r\n")});
    const QString pc = QStringLiteral("PC05");
    lab.AddComputer(pc);
    if (clientProgram)
        QVERIFY(QFile::copy(Fixture(QStringLiteral("3.2.1.0")), lab.Client(pc, QStringLiteral("VURUREV.exe"))));
    QVERIFY(lab.Write(lab.Client(pc, QStringLiteral("KEZSchoolbookLessons.xml")), "<x/>"));
    // The ActiveAlias from the computer's status file fills the login-database column, KURS_4BK
    // here.
    QVERIFY(lab.Write(lab.Client(pc, QStringLiteral("WORK/QuendalStatus.ini")), "[GENERAL]\r\nActiveAlias=KURS_4BK\r\n"));
    if (localList != "-")
        QVERIFY(lab.Write(lab.Client(pc, QStringLiteral("WORK/LocalDBs.ini")), localList));

    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));

    QStringList items = ComputerRows.at(0).SubItems;
    // Only the start of the status is fixed by the test, so that column is replaced with the
    // expected text before the full comparison.
    QVERIFY2(items.at(0).startsWith(shown.at(0)), qPrintable(items.at(0)));
    items[0] = shown.at(0);
    QCOMPARE(items, shown);
    QCOMPARE(RecordValue(pc, QStringLiteral("PossibleDBs")), recorded);
    QCOMPARE(RecordValue(pc, QStringLiteral("SchoolBookLogin")), QStringLiteral("1"));
}

void TestComputerRefresh::roomPaths_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("clientShare"); // below the computer's folder
    // A room with its own entries in RoomClientORVAPath and RoomClientDBPath uses them. Rooms 0,
    // 25 and -3 fall back to VURUREV_PGM and LokalDBs.
    QTest::newRow("room with own paths") << "2" << "C$/Lab2";
    QTest::newRow("room 0") << "0" << "VURUREV_PGM";
    QTest::newRow("room beyond 20") << "25" << "VURUREV_PGM";
    QTest::newRow("negative room") << "-3" << "VURUREV_PGM";
}

void TestComputerRefresh::roomPaths()
{
    QFETCH(QString, room);
    QFETCH(QString, clientShare);
    FakeLab lab;
    // Index 2 is the room. Backslash paths become folders below the computer's share, so C$\Lab2
    // is unc/PC06/C$/Lab2.
    RoomClientORVAPath[2] = QStringLiteral("C$\\Lab2");
    RoomClientDBPath[2] = QStringLiteral("C$\\Lab2\\DBs");
    LoadLab(lab, {QStringLiteral("PC06.ini|[PC06]\r\nRoom=") + room + QStringLiteral("\r\n")});
    const QString client = lab.Unc + QStringLiteral("/PC06/") + clientShare;
    QVERIFY(QDir().mkpath(client));

    QVERIFY(RefreshComputer(1, ComputerNames, StatusChecking));
    QVERIFY(QFileInfo(client + QStringLiteral("/WORK")).isDir());
    // WORK is created in the client folder; the database folder is DBs for room 2 and LokalDBs
    // otherwise.
    QVERIFY(QFileInfo(client + (room == QLatin1String("2") ? QStringLiteral("/DBs") : QStringLiteral("/LokalDBs"))).isDir());
}

void TestComputerRefresh::rowOutOfRange()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\n")});
    RecordHooks();
    // Rows are 1-based, so with one computer both 0 and 2 are refused before anything changes: the
    // status stays "?" and no hook fires.
    QVERIFY(!RefreshComputer(2, ComputerNames, StatusChecking));
    QVERIFY(!RefreshComputer(0, ComputerNames, StatusChecking));
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccStatus), QStringLiteral("?"));
    QVERIFY(Events().isEmpty());
}

void TestComputerRefresh::refreshAllDrivesProgress()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\n"), QStringLiteral("PC02.ini|[PC02]\r\n")});
    lab.AddComputer(QStringLiteral("PC02"));
    RecordHooks();
    ComputerListView.ProcessEvents = [] { Events() << QStringLiteral("events"); };

    QVERIFY(RefreshAllComputers(ComputerNames));
    // For each computer the loop posts position i counting from 1, then events, the row with the
    // interim text, events again, and the row with its final status. The bar is shown with the
    // count before the first computer and hidden after the last, inside loop on and off. PC01 has
    // no share and no stamp, so it was never online. PC02 has a share without the client program,
    // so its status is the online text around whatever the version reader returns for the missing
    // file.
    QCOMPARE(Events(), QStringList({u"loop 1"_s, u"show 2"_s, u"pos 1"_s, u"events"_s, u"row 0 checking..."_s, u"events"_s,
                                    u"row 0 never been online!"_s, u"pos 2"_s, u"events"_s, u"row 1 checking..."_s, u"events"_s,
                                    u"row 1 "_s + OnlineStatusText(GetFileVersionText(u"\\\\PC02\\VURUREV_PGM\\VURUREV.exe"_s)),
                                    u"hide"_s, u"loop 0"_s}));

    // An empty list still shows and hides the bar.
    ComputerNames.clear();
    ComputerRows.clear();
    Events().clear();
    QVERIFY(RefreshAllComputers(ComputerNames));
    // Zero names still turn the loop on, show a bar of 0 and hide it.
    QCOMPARE(Events(), QStringList({u"loop 1"_s, u"show 0"_s, u"hide"_s, u"loop 0"_s}));
}

void TestComputerRefresh::refreshSelected()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\n"), QStringLiteral("PC02.ini|[PC02]\r\n"),
                  QStringLiteral("PC03.ini|[PC03]\r\n")});
    for (const QString &pc : ComputerNames)
        lab.AddComputer(pc);
    RecordHooks();

    // The selection holds 0-based row indices as text, processed in the given order, 2 then 0; row
    // 1 keeps "?".
    QVERIFY(RefreshSelectedComputers({QStringLiteral("2"), QStringLiteral("0")}, ComputerNames));
    QCOMPARE(ComputerRows.at(1).SubItems.at(ccStatus), QStringLiteral("?"));
    QVERIFY(ComputerRows.at(0).SubItems.at(ccStatus).startsWith(QLatin1String("online (")));
    QVERIFY(ComputerRows.at(2).SubItems.at(ccStatus).startsWith(QLatin1String("online (")));
    QCOMPARE(Events().filter(QRegularExpression(QStringLiteral("^(show|pos|hide)"))),
             QStringList({u"show 2"_s, u"pos 1"_s, u"pos 2"_s, u"hide"_s}));
    QCOMPARE(Events().filter(QStringLiteral("checking")), QStringList({u"row 2 checking..."_s, u"row 0 checking..."_s}));

    // Without names nothing is refreshed, but the bar is shown and hidden.
    Events().clear();
    QVERIFY(RefreshSelectedComputers({QStringLiteral("0")}, QStringList()));
    // The bar still counts the selection entry though no names exist to refresh, and no row event
    // follows.
    QCOMPARE(Events(), QStringList({u"loop 1"_s, u"show 1"_s, u"hide"_s, u"loop 0"_s}));
}

void TestComputerRefresh::secondLoopIsRefused()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\n"), QStringLiteral("PC02.ini|[PC02]\r\n")});
    RecordHooks();
    int nested = 0;
    // The user picks "Infos aktuallisieren" while the start-up refresh runs.
    ComputerListView.ProcessEvents = [&nested] {
        // The hook runs inside the outer loop, so every nested call sees ComputerLoop running.
        QVERIFY(ComputerLoop::Running());
        if (!RefreshSelectedComputers({QStringLiteral("0")}, ComputerNames))
            ++nested;
    };
    QVERIFY(RefreshAllComputers(ComputerNames));
    // Two computers, each calling ProcessEvents twice, give four refused calls; the bar is shown
    // only for the outer loop.
    QCOMPARE(nested, 4);
    QCOMPARE(Events().count(QStringLiteral("show 2")), 1);
    QCOMPARE(Events().filter(QStringLiteral("show")).size(), 1);
    QVERIFY(!ComputerLoop::Running());
}

void TestComputerRefresh::writeProtectedComputersDirStopsLoop()
{
    FakeLab lab;
    LoadLab(lab, {QStringLiteral("PC01.ini|[PC01]\r\n"), QStringLiteral("PC02.ini|[PC02]\r\n"),
                  QStringLiteral("PC03.ini|[PC03]\r\n")});
    for (const QString &pc : ComputerNames)
        lab.AddComputer(pc);
    const QString dir = lab.Prog + QStringLiteral("/Computers");
    // Only the owner's write bit is dropped. Root ignores mode bits, so the immutable attribute is
    // tried as well.
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    bool immutable = false;
    if (geteuid() == 0) // root writes regardless of permissions
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir}) == 0;
    // The guard undoes both, so FakeLab can delete its folder afterwards.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir});
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Without any way to block writes here, the test cannot run.
    if (QFileInfo(dir).isWritable() && !immutable)
        QSKIP("cannot write-protect a folder here");
    RecordHooks();

    try {
        // The result is not needed; the call must throw.
        RefreshAllComputers(ComputerNames);
        QFAIL("the failed write was not reported");
    } catch (const LabError &e) {
        // The error comes from writing the first computer's record, PC01.ini.
        QCOMPARE(e.ClassName(), ErrorClass::IniFile);
        QVERIFY2(e.Message().endsWith(QLatin1String(" kann nicht geschrieben werden")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QLatin1String("PC01.ini")), qPrintable(e.Message()));
    }
    // The loop stopped at the first computer; the bar stays as it was.
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccStatus), StatusChecking);
    QCOMPARE(ComputerRows.at(1).SubItems.at(ccStatus), QStringLiteral("?"));
    QCOMPARE(Events().filter(QRegularExpression(QStringLiteral("^(show|pos|hide)"))), QStringList({u"show 3"_s, u"pos 1"_s}));
    // A later loop can run again.
    QVERIFY(!ComputerLoop::Running());
    QCOMPARE(Events().last(), QStringLiteral("loop 0"));
}

QTEST_GUILESS_MAIN(TestComputerRefresh)
#include "tst_computerrefresh.moc"
