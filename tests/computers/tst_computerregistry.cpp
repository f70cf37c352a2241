/*
 * Qt Test suite for the registry of lab computers and users. It covers loading record files into
 * the shared name lists and rows, grouping rows by room, room lookup, client folder paths and
 * record keys, and reading databases and login state from client files. Each test builds a fresh
 * FakeLab and writes record and client files through it. It then calls the registry functions and
 * checks what they return, the files they leave, and the globals they fill: ComputerNames,
 * ComputerRows, UserNames, UserRows, RoomClientORVAPath and RecordFile. Data-driven tests pair a
 * _data function that defines the rows with a body that QFETCHes them.
 */
#include "FakeLab.h"

#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/ComputerRefresh.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"

#include <QDateTime>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QString RecordValue(const QString &name, const QString &key)
{
    return IniFile(ComputersDir + QLatin1Char('\\') + name + QStringLiteral(".ini")).ReadString(name, key, QStringLiteral("<none>"));
}

// Collects each row's Caption in row order, so a list of rows can be compared directly with a name
// list.
QStringList Captions(const QList<ListRow> &rows)
{
    QStringList captions;
    for (const ListRow &row : rows)
        captions << row.Caption;
    return captions;
}
} // namespace

class TestComputerRegistry : public QObject {
    Q_OBJECT
private slots:
    void loadsRecordFiles();
    void invalidRoomStopsLoading_data();
    void invalidRoomStopsLoading();
    void hostileRecordNamesLeftOut_data();
    void hostileRecordNamesLeftOut();
    void grouping_data();
    void grouping();
    void roomOfComputer_data();
    void roomOfComputer();
    void roomPathsFallBackToGeneral();
    void recordKeys();
    void schoolBookLogin_data();
    void schoolBookLogin();
    void localDatabases_data();
    void localDatabases();
    void loginDatabase_data();
    void loginDatabase();
};

void TestComputerRegistry::loadsRecordFiles()
{
    FakeLab lab;
    QVERIFY(lab.IsValid());
    // Files are written out of order and in mixed case to show that the result order comes from
    // loading, not from creation.
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC02.ini")), "[PC02]\r\nRoom=2\r\n"));
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nLastTimeOnline=x\r\n"));
    // The extension in any letter case; the room is read from the listed file under the base name.
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC07.INI")), "[PC07]\r\nRoom=3\r\n"));
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("pc05.ini")), "[pc05]\r\nRoom=0\r\n"));
    // A folder inside the record folder must not become a computer.
    QVERIFY(QDir().mkpath(lab.ComputerRecord(QStringLiteral("Archiv"))));
    QVERIFY(lab.Write(lab.UserRecord(QStringLiteral("Meier.ini")), "[Meier]\r\nClass=3\r\n"));
    QVERIFY(lab.Write(lab.UserRecord(QStringLiteral("Huber.ini")), "[Huber]\r\n"));

    LoadComputerAndUserLists();

    // The expected order is case-insensitive: pc05 sits between PC02 and PC07, where a
    // case-sensitive order would put it last.
    const QStringList computers{QStringLiteral("PC01"), QStringLiteral("PC02"), QStringLiteral("pc05"), QStringLiteral("PC07")};
    QCOMPARE(ComputerNames, computers);
    QCOMPARE(Captions(ComputerRows), computers);
    QList<int> groups;
    for (const ListRow &row : std::as_const(ComputerRows)) {
        groups << row.GroupId;
        QCOMPARE(row.SubItems, QStringList(5, QStringLiteral("?")));
    }
    // GroupId is the room minus one. PC02 has Room=2 and gets 1, and PC07 has Room=3 and gets 2.
    // Both PC01 (no Room key) and pc05 (Room=0) get -1.
    QCOMPARE(groups, QList<int>({-1, 1, -1, 2}));
    QCOMPARE(RoomOfComputer(QStringLiteral("PC07")), 3);
    // Every later access to PC07's record goes to PC07.ini, which is the listed PC07.INI.
    QCOMPARE(ComputerRecordPath(QStringLiteral("PC07")), ComputersDir + QStringLiteral("\\PC07.ini"));
    // HostPath maps the Windows-style record path back to the file FakeLab actually wrote, proving
    // the differently cased extension still resolves.
    QCOMPARE(HostPath(ComputerRecordPath(QStringLiteral("PC07"))), lab.ComputerRecord(QStringLiteral("PC07.INI")));

    // Users follow the same rules with the Class key: Huber has no Class and gets -1, and Meier
    // has Class=3 and gets 2. User rows carry four "?" sub-items where computer rows carry five.
    QCOMPARE(UserNames, QStringList({QStringLiteral("Huber"), QStringLiteral("Meier")}));
    QCOMPARE(UserRows.at(0).GroupId, -1);
    QCOMPARE(UserRows.at(1).GroupId, 2);
    QCOMPARE(UserRows.at(1).SubItems, QStringList(4, QStringLiteral("?")));
}

void TestComputerRegistry::invalidRoomStopsLoading_data()
{
    // The first four rows put a room that is not a plain decimal integer into PC02. The last row
    // keeps every room valid and puts the bad value into the user's Class instead. In that row
    // every computer loads and the failure comes while loading users.
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArray>("userClass");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<bool>("usersLoaded");
    QTest::newRow("word") << QByteArray("zwei") << QByteArray("3") << u"zwei"_s << false;
    QTest::newRow("dollar hex") << QByteArray("$2") << QByteArray("3") << u"$2"_s << false;
    QTest::newRow("0x hex") << QByteArray("0x2") << QByteArray("3") << u"0x2"_s << false;
    QTest::newRow("fraction") << QByteArray("2.0") << QByteArray("3") << u"2.0"_s << false;
    QTest::newRow("class in hex") << QByteArray("2") << QByteArray("$3") << u"$3"_s << true;
}

void TestComputerRegistry::invalidRoomStopsLoading()
{
    QFETCH(QByteArray, room);
    QFETCH(QByteArray, userClass);
    QFETCH(QString, bad);
    QFETCH(bool, usersLoaded);
    FakeLab lab;
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\n"));
    // PC02 sits between two valid records, so the test can see whether loading stops at the bad
    // record.
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC02.ini")), "[PC02]\r\nRoom=" + room + "\r\n"));
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC03.ini")), "[PC03]\r\nRoom=3\r\n"));
    QVERIFY(lab.Write(lab.UserRecord(QStringLiteral("Meier.ini")), "[Meier]\r\nClass=" + userClass + "\r\n"));
    try {
        LoadComputerAndUserLists();
        // Reached only if loading finished without throwing.
        QFAIL("no conversion error");
    } catch (const LabError &e) {
        QCOMPARE(e.ClassName(), ErrorClass::Convert);
        // The exact message text, including the offending value in quotes, is part of what is
        // checked.
        QCOMPARE(e.Message(), u"'"_s + bad + u"' ist kein gültiger Integerwert"_s);
    }
    // PC01 loaded before the failure (Room=1 gives GroupId 0) and its row stays in place after the
    // exception.
    QCOMPARE(ComputerRows.first().Caption, QStringLiteral("PC01"));
    QCOMPARE(ComputerRows.first().GroupId, 0);
    // PC03 appears only when the computer pass got past PC02. In the "class in hex" row, Meier's
    // row is expected even though its Class failed.
    QCOMPARE(Captions(ComputerRows).contains(QStringLiteral("PC03")), usersLoaded);
    QCOMPARE(UserRows.size(), usersLoaded ? 1 : 0);
}

void TestComputerRegistry::hostileRecordNamesLeftOut_data()
{
    QTest::addColumn<QString>("file");   // created in both record folders
    QTest::addColumn<bool>("folder");    // created as a folder instead of a file
    QTest::addColumn<QString>("victim"); // folder below the lab's temporary root that the name would reach
    QTest::newRow("parent of the record folder") << u"..\\outside.ini"_s << false << u"outside/VURUREV_PGM"_s;
    QTest::newRow("three dots") << u"...ini"_s << false << u"VURUREV_PGM"_s;
    QTest::newRow("no extension") << u"PC99"_s << false << u"unc/VURUREV_PGM"_s;
    QTest::newRow("other extension") << u"PC98.bak"_s << false << QString();
    QTest::newRow("only the extension") << u".ini"_s << false << u"unc/VURUREV_PGM"_s;
    QTest::newRow("line feed and command") << u"PC1\n\"\\bin\\touch\" x.ini"_s << false << QString();
    QTest::newRow("carriage return") << u"PC1\rALIAS7=x.ini"_s << false << QString();
    QTest::newRow("tab") << u"PC\t1.ini"_s << false << QString();
    QTest::newRow("quote") << u"x\" \"y.ini"_s << false << QString();
    QTest::newRow("colon") << u"C:x.ini"_s << false << QString();
    QTest::newRow("wildcards and pipes") << u"a*?<>|b.ini"_s << false << QString();
    QTest::newRow("device name") << u"CON.ini"_s << false << QString();
    QTest::newRow("device name with extension") << u"com1.txt.ini"_s << false << QString();
    QTest::newRow("trailing dot") << u"PC01..ini"_s << false << QString();
    QTest::newRow("trailing blank") << u"PC01 .ini"_s << false << QString();
    QTest::newRow("folder with record name") << u"PC50.ini"_s << true << QString();
    QTest::newRow("hidden folder with record name") << u".PC51.ini"_s << true << QString();
}

// A name Windows could not hold is no record: no row, no entry in the names, and
// no refresh reaches a place outside the lab through it.
void TestComputerRegistry::hostileRecordNamesLeftOut()
{
    QFETCH(QString, file);
    QFETCH(bool, folder);
    QFETCH(QString, victim);
    FakeLab lab;
    // Parent of the lab's share root; victim folders are created below it so a stray path can be
    // detected.
    const QString root = lab.Unc + u"/.."_s;
    if (!victim.isEmpty())
        QVERIFY(QDir().mkpath(root + u'/' + victim));
    QVERIFY(lab.Write(lab.ComputerRecord(u"PC01.ini"_s), "[PC01]\r\nRoom=1\r\n"));
    QVERIFY(lab.Write(lab.UserRecord(u"Meier.ini"_s), "[Meier]\r\nClass=1\r\n"));
    // The section header is the file name without its last four characters, so each bad record is
    // otherwise well formed with Room and Class. For "PC99" this gives an empty section name.
    const QByteArray content = "[" + file.chopped(4).toUtf8() + "]\r\nRoom=1\r\nClass=1\r\n";
    for (const QString &path : {lab.ComputerRecord(file), lab.UserRecord(file)})
        QVERIFY(folder ? QDir().mkpath(path) : lab.Write(path, content));
    // Registers PC01 with FakeLab so the refresh below has a client to work on.
    lab.AddComputer(u"PC01"_s);

    LoadComputerAndUserLists();
    QCOMPARE(ComputerNames, QStringList{u"PC01"_s});
    QCOMPARE(Captions(ComputerRows), ComputerNames);
    QCOMPARE(UserNames, QStringList{u"Meier"_s});
    QCOMPARE(Captions(UserRows), UserNames);

    // Refreshing every loaded name must succeed, and the only client it touches must be PC01,
    // whose LokalDBs entry then exists.
    QVERIFY(RefreshAllComputers(ComputerNames));
    QVERIFY(QFileInfo::exists(lab.Client(u"PC01"_s, u"LokalDBs"_s)));
    // The victim folder must stay empty, showing that no refresh wrote through the rejected name.
    if (!victim.isEmpty())
        QCOMPARE(QDir(root + u'/' + victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The program folder must still hold only its three folders, so nothing landed beside them.
    QCOMPARE(QDir(lab.Prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({u"ClientUpdates"_s, u"Computers"_s, u"Users"_s}));
}

void TestComputerRegistry::grouping_data()
{
    // GroupRows returns one group per header, in header order, even when a group is empty. Rows
    // whose GroupId has no header go to a final "ohne Zuordnung" group, which appears only when it
    // has members. For example, groups {-1,0,5,1} with headers R1,R2 give R1:1, R2:3 and ohne
    // Zuordnung:0,2.
    QTest::addColumn<QList<int>>("rowGroups");
    QTest::addColumn<int>("headerCount");
    QTest::addColumn<QStringList>("expected"); // "header:rows" per shown group
    QTest::newRow("all assigned") << QList<int>{1, 0, 1} << 2 << QStringList{u"R1:1"_s, u"R2:0,2"_s};
    QTest::newRow("room 0 and undefined room at the end")
        << QList<int>{-1, 0, 5, 1} << 2 << QStringList{u"R1:1"_s, u"R2:3"_s, u"ohne Zuordnung:0,2"_s};
    QTest::newRow("no groups defined") << QList<int>{0, -1} << 0 << QStringList{u"ohne Zuordnung:0,1"_s};
    QTest::newRow("empty group kept") << QList<int>{1} << 2 << QStringList{u"R1:"_s, u"R2:0"_s};
    QTest::newRow("negative room") << QList<int>{-4} << 1 << QStringList{u"R1:"_s, u"ohne Zuordnung:0"_s};
}

void TestComputerRegistry::grouping()
{
    QFETCH(QList<int>, rowGroups);
    QFETCH(int, headerCount);
    QFETCH(QStringList, expected);
    QList<ListRow> rows;
    for (int g : rowGroups)
        rows.append({QStringLiteral("PC"), {}, g});
    QStringList headers;
    for (int i = 1; i <= headerCount; ++i)
        headers << QStringLiteral("R%1").arg(i);
    QStringList shown;
    for (const RowGroup &group : GroupRows(rows, headers)) {
        QStringList members;
        for (int r : group.Rows)
            members << QString::number(r);
        shown << group.Header + QLatin1Char(':') + members.join(QLatin1Char(','));
        // Each shown group's GroupId is its header's index, or UnassignedGroupId for the leftover
        // group.
        QCOMPARE(group.GroupId, group.Header == UnassignedGroupHeader ? UnassignedGroupId : int(headers.indexOf(group.Header)));
    }
    QCOMPARE(shown, expected);
}

void TestComputerRegistry::roomOfComputer_data()
{
    // RoomOfComputer matches the name case-sensitively and returns GroupId plus one from the first
    // matching row whose GroupId is not -1. It returns 0 when no such row exists. PC09's first row
    // has -1 and is skipped, so its later row with 3 gives 4. PC01's first row with 1 gives 2, and
    // its later row with 5 is ignored. PC30 with 29 gives 30, with no bound applied.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("room");
    QTest::newRow("first with a room") << "PC01" << 2;
    QTest::newRow("row without room does not end the walk") << "PC09" << 4;
    QTest::newRow("case matters") << "pc01" << 0;
    QTest::newRow("only without room") << "PC03" << 0;
    QTest::newRow("unknown") << "PC77" << 0;
    QTest::newRow("room beyond the paths") << "PC30" << 30;
}

void TestComputerRegistry::roomOfComputer()
{
    QFETCH(QString, name);
    QFETCH(int, room);
    FakeLab lab;
    ComputerRows = {{QStringLiteral("PC09"), {}, -1}, {QStringLiteral("PC01"), {}, 1}, {QStringLiteral("PC03"), {}, -1},
                    {QStringLiteral("PC09"), {}, 3},  {QStringLiteral("PC01"), {}, 5}, {QStringLiteral("PC30"), {}, 29}};
    QCOMPARE(RoomOfComputer(name), room);
}

void TestComputerRegistry::roomPathsFallBackToGeneral()
{
    FakeLab lab;
    // Entry 0 serves as the general path. Only rooms 2 and 20 get their own entries here.
    RoomClientORVAPath[0] = QStringLiteral("GEN");
    RoomClientORVAPath[2] = QStringLiteral("C$\\Lab2");
    RoomClientORVAPath[20] = QStringLiteral("C$\\Lab20");
    // The client folder is "\\" + name + "\" + the room's path entry.
    QCOMPARE(ComputerClientFolder(QStringLiteral("PC1"), 2), QStringLiteral("\\\\PC1\\C$\\Lab2"));
    QCOMPARE(ComputerClientFolder(QStringLiteral("PC1"), 20), QStringLiteral("\\\\PC1\\C$\\Lab20"));
    // Room 21, whose entry is not set here, and room -3 both fall back to entry 0.
    QCOMPARE(ComputerClientFolder(QStringLiteral("PC1"), 21), QStringLiteral("\\\\PC1\\GEN"));
    QCOMPARE(ComputerClientFolder(QStringLiteral("PC1"), -3), QStringLiteral("\\\\PC1\\GEN"));
    // The database folder for room 0 does not use the "GEN" entry set above.
    QCOMPARE(ComputerDBFolder(QStringLiteral("PC1"), 0), QStringLiteral("\\\\PC1\\VURUREV_PGM\\LokalDBs"));
}

void TestComputerRegistry::recordKeys()
{
    FakeLab lab;
    const QString pc = QStringLiteral("PC04");
    // An unknown computer reads as empty for both keys.
    QCOMPARE(ReadLastTimeOnline(pc), QString());
    QCOMPARE(ReadRecordedDatabases(pc), QString());
    QVERIFY(!QFile::exists(lab.ComputerRecord(QStringLiteral("PC04.ini")))); // reading creates nothing

    // The stamp format is "hh:mm dd.MM.yyyy" and seconds are dropped, so 07:04:59 becomes 07:04.
    QCOMPARE(FormatOnlineStamp(QDateTime(QDate(2024, 3, 5), QTime(7, 4, 59))), QStringLiteral("07:04 05.03.2024"));
    QCOMPARE(FormatOnlineStamp(QDateTime(QDate(2023, 12, 31), QTime(23, 0))), QStringLiteral("23:00 31.12.2023"));

    // Stamping writes the current time into the record. Reading it back must give the same text,
    // and it leaves RecordFile set to that record's path.
    const QString stamp = StampLastTimeOnline(pc);
    QVERIFY(QDateTime::fromString(stamp, QStringLiteral("hh:mm dd.MM.yyyy")).isValid());
    QCOMPARE(ReadLastTimeOnline(pc), stamp);
    QCOMPARE(RecordFile, ComputerRecordPath(pc));
    // The new record file begins with its section header and uses CRLF line ends.
    QVERIFY(lab.Read(lab.ComputerRecord(QStringLiteral("PC04.ini"))).startsWith("[PC04]\r\nLastTimeOnline="));
}

void TestComputerRegistry::schoolBookLogin_data()
{
    // The lessons file name matches case-insensitively; a prefixed name does not count. The probe
    // answers YES or NO and records 1 or 0 under SchoolBookLogin.
    QTest::addColumn<QString>("lessonsFile");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("lessons file") << "KEZSchoolbookLessons.xml" << "YES" << "1";
    QTest::newRow("other case") << "kezschoolbooklessons.XML" << "YES" << "1";
    QTest::newRow("switched off name") << "xKEZSchoolbookLessons.xml" << "NO" << "0";
    QTest::newRow("none") << "" << "NO" << "0";
}

void TestComputerRegistry::schoolBookLogin()
{
    QFETCH(QString, lessonsFile);
    QFETCH(QString, answer);
    QFETCH(QString, recorded);
    FakeLab lab;
    RoomClientORVAPath[3] = QStringLiteral("C$\\Room3");
    // GroupId 2 puts PC05 in room 3, so the probe must look in the room-3 client folder.
    ComputerRows = {{QStringLiteral("PC05"), {}, 2}};
    const QString client = lab.Unc + QStringLiteral("/PC05/C$/Room3");
    QVERIFY(QDir().mkpath(client));
    if (!lessonsFile.isEmpty())
        QVERIFY(lab.Write(client + QLatin1Char('/') + lessonsFile, "<x/>"));
    // The same file in the general client folder must not count for a room-3 computer.
    QVERIFY(lab.Write(lab.Client(QStringLiteral("PC05"), QStringLiteral("KEZSchoolbookLessons.xml")), "<x/>"));

    QCOMPARE(ProbeSchoolBookLogin(QStringLiteral("PC05")), answer);
    QCOMPARE(RecordValue(QStringLiteral("PC05"), QStringLiteral("SchoolBookLogin")), recorded);
}

void TestComputerRegistry::localDatabases_data()
{
    // ReadLocalDatabases joins the lines of WORK/LocalDBs.ini with ';' and keeps empty lines as
    // empty entries. Only trailing blanks are trimmed; a trailing tab survives in the result. The
    // rows cover a file without BOM, a UTF-8 BOM and a UTF-16 BOM. A non-empty list overwrites
    // PossibleDBs in the record. An empty or missing list returns "" and leaves Alt1;Alt2
    // untouched.
    QTest::addColumn<bool>("listFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("possibleDBs");
    QTest::newRow("trailing blanks") << true << QByteArray("A  \r\nB\r\n") << true << "A;B" << "A;B";
    QTest::newRow("only blanks trimmed") << true << QByteArray("A\t \nB \t\n") << true << "A\t;B \t" << "A\t;B"; // reading the record trims the tab
    QTest::newRow("empty lines") << true << QByteArray("A\r\n\r\nB") << true << "A;;B" << "A;;B";
    QTest::newRow("empty file") << true << QByteArray() << true << "" << "Alt1;Alt2";
    QTest::newRow("no list file") << false << QByteArray() << true << "" << "Alt1;Alt2";
    QTest::newRow("ansi") << true << QByteArray("\xDC" "bung\r\n") << true << "Übung" << "Übung";
    QTest::newRow("utf-8 bom") << true << QByteArray("\xEF\xBB\xBF\xC3\x9C" "bung\r\nB") << true << "Übung;B" << "Übung;B";
    // The explicit length of 12 is needed because the bytes contain NULs; without it the array
    // would end at the first zero byte.
    QTest::newRow("utf-16 bom") << true << QByteArray("\xFF\xFE\xDC\x00" "b\x00\r\x00\n\x00" "C\x00", 12) << true << "Üb;C"
                                << "Üb;C";
    // With no record file the list is still returned, but no record is created.
    QTest::newRow("no record file") << true << QByteArray("A\r\n") << false << "A" << "<none>";
}

void TestComputerRegistry::localDatabases()
{
    QFETCH(bool, listFile);
    QFETCH(QByteArray, content);
    QFETCH(bool, record);
    QFETCH(QString, result);
    QFETCH(QString, possibleDBs);
    FakeLab lab;
    lab.AddComputer(QStringLiteral("PC06"));
    if (listFile)
        QVERIFY(lab.Write(lab.Client(QStringLiteral("PC06"), QStringLiteral("WORK/LocalDBs.ini")), content));
    if (record)
        QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC06.ini")), "[PC06]\r\nPossibleDBs=Alt1;Alt2\r\n"));

    // The last check confirms a record file exists afterwards only where the row wrote one.
    QCOMPARE(ReadLocalDatabases(QStringLiteral("PC06")), result);
    QCOMPARE(RecordValue(QStringLiteral("PC06"), QStringLiteral("PossibleDBs")), possibleDBs);
    QCOMPARE(QFile::exists(lab.ComputerRecord(QStringLiteral("PC06.ini"))), record);
}

void TestComputerRegistry::loginDatabase_data()
{
    QTest::addColumn<QByteArray>("status"); // empty: no status file
    QTest::addColumn<QString>("result");
    // ReadLoginDatabase returns ActiveAlias from the [GENERAL] section of the client's
    // Work/quendalstatus.ini. It returns "?" when the value is empty, sits in another section, or
    // the file is missing.
    QTest::newRow("alias") << QByteArray("[GENERAL]\r\nActiveAlias=KURS_2AK\r\n") << "KURS_2AK";
    QTest::newRow("empty alias") << QByteArray("[GENERAL]\r\nActiveAlias=\r\n") << "?";
    QTest::newRow("other section") << QByteArray("[OTHER]\r\nActiveAlias=X\r\n") << "?";
    QTest::newRow("no status file") << QByteArray() << "?";
}

void TestComputerRegistry::loginDatabase()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, result);
    FakeLab lab;
    lab.AddComputer(QStringLiteral("PC08"));
    if (!status.isEmpty())
        QVERIFY(lab.Write(lab.Client(QStringLiteral("PC08"), QStringLiteral("Work/quendalstatus.ini")), status));
    QCOMPARE(ReadLoginDatabase(QStringLiteral("PC08")), result);
}

// Runs the suite without a GUI application object. The moc include is required because the
// Q_OBJECT test class is declared in this source file.
QTEST_GUILESS_MAIN(TestComputerRegistry)
#include "tst_computerregistry.moc"
