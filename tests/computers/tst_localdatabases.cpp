/*
 * Exercises copying a database folder to client computers, queuing databases for detach, trimming
 * PossibleDBs lists and updating client software on a fake lab. In that lab PC01 has a client
 * folder and PC02 only has a record. Each test builds a Lab, which writes both records, points the
 * update folders below the program folder and loads the computer list, so ComputerNames and
 * ComputerRows match that lab. Rows passed as strings select computers by index into those lists.
 * Results are checked through the files left under the fake share root.
 */
#include "FakeLab.h"

#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QtTest>

// Local databases and the client software on a fake lab: PC01 answers, PC02 does not.
namespace {
const QString PC1 = QStringLiteral("PC01");

struct Lab : FakeLab {
    Lab()
    {
        // Both records use Room=1, but AddComputer creates a client folder only for PC01, so PC02
        // has no share and every loop must leave nothing under its name.
        for (const QString &pc : {PC1, QStringLiteral("PC02")})
            Write(ComputerRecord(pc + QStringLiteral(".ini")), QStringLiteral("[%1]\r\nRoom=1\r\n").arg(pc).toLatin1());
        AddComputer(PC1);
        ClientDBsDir = Prog + QStringLiteral("\\ClientDBs");
        SoftwareUpdateDir = Prog + QStringLiteral("\\ORVAUpdate");
        DataUpdateDir = Prog + QStringLiteral("\\DataUpdate");
        // fill sets the school-book path for every room. Only PC01's parent folder is made, so
        // clientSoftware can tell whether the KEZData folder itself was created.
        RoomClientSchoolBookPath.fill(QStringLiteral("C$\\Users\\Public\\KEZData"));
        QDir().mkpath(Unc + QStringLiteral("/PC01/C$/Users/Public"));
        LoadComputerAndUserLists();
    }
    // Host builds a path below the program folder, and Attach builds one below PC01's DBs2Attach
    // folder.
    QString Host(const QString &tail) const { return Prog + QLatin1Char('/') + tail; }
    QString Attach(const QString &tail) const { return Client(PC1, QStringLiteral("LokalDBs/DBs2Attach/") + tail); }
};

// Rebuilds the expected Ready file: source path, one line per copied file name, a blank line, then
// the target. An empty list gives the header with no names.
QByteArray ReadyBytes(const Lab &lab, const QStringList &files)
{
    QByteArray bytes = "Quell-Pfad:    " + lab.Prog.toUtf8() + "\\ClientDBs\\KURS\r\nQuell-Dateien: \r\n";
    for (const QString &f : files)
        bytes += f.toUtf8() + "\r\n";
    return bytes + "\r\nZiel: \\\\PC01\\VURUREV_PGM\\LokalDBs\\DBs2Attach\\KURS\r\n";
}

// Encodes with a UTF-16 LE byte order mark, so the detach tests can check that the file keeps its
// encoding after a line is added.
QByteArray Utf16(const QString &text)
{
    return EncodeText(text, TextEncoding::Utf16LeBom);
}
} // namespace

class TestLocalDatabases : public QObject {
    Q_OBJECT
private slots:
    void provideTwice();
    void missingSourceFolder();
    void noDatabaseFolder();
    void largeCopyKeepsWindowPainting();
    void detachList_data();
    void detachList();
    void possibleDBsWithout_data();
    void possibleDBsWithout();
    void removeFromPossibleDBs();
    void removeThroughLoop();
    void clientSoftware_data();
    void clientSoftware();
};

void TestLocalDatabases::provideTwice()
{
    Lab lab;
    // The sub folder is placed in the source to show that only files are copied, not folders.
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.mdf")), "one"));
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS_log.ldf")), "log"));
    QVERIFY(QDir().mkpath(lab.Host(QStringLiteral("ClientDBs/KURS/sub"))));
    // An existing LocalDBs.ini on the client is deleted by adding a database.
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini")), "A\r\n"));
    const QStringList rows{QStringLiteral("0"), QStringLiteral("1")};
    QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames));
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/KURS.mdf"))), QByteArray("one"));
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/Ready"))), ReadyBytes(lab, {u"KURS.mdf"_qs, u"KURS_log.ldf"_qs}));
    QVERIFY(!QFileInfo::exists(lab.Attach(QStringLiteral("KURS/sub"))));
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini"))));

    // The second run overwrites the copy with the new content and writes Ready anew instead of
    // keeping the stale "old" text.
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.mdf")), "two"));
    QVERIFY(lab.Write(lab.Attach(QStringLiteral("KURS/Ready")), "old"));
    QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames));
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/KURS.mdf"))), QByteArray("two"));
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/Ready"))), ReadyBytes(lab, {u"KURS.mdf"_qs, u"KURS_log.ldf"_qs}));
    // PC02 is selected by row 1 but has no share, so nothing may appear under its name.
    QVERIFY(!QFileInfo::exists(lab.Unc + QStringLiteral("/PC02")));
}

void TestLocalDatabases::missingSourceFolder()
{
    Lab lab;
    // Without a source folder the add still succeeds and leaves only a Ready file that lists no
    // files.
    QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), {QStringLiteral("0")}, ComputerNames));
    QCOMPARE(QDir(lab.Attach(QStringLiteral("KURS"))).entryList(QDir::Files), QStringList{u"Ready"_qs});
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/Ready"))), ReadyBytes(lab, {}));
}

void TestLocalDatabases::noDatabaseFolder()
{
    Lab lab;
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.mdf")), "one"));
    // Without a LokalDBs folder on the client the copy fails and does not create that folder.
    QVERIFY(!CopyDatabaseToComputer(QStringLiteral("KURS"), PC1));
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("LokalDBs"))));
}

void TestLocalDatabases::largeCopyKeepsWindowPainting()
{
    Lab lab;
    // 20 MiB + 5 bytes splits into pieces of 8 MiB, 8 MiB and 4 MiB + 5, so events follow the
    // first two pieces and then the end of each file: 2 + 1 + 1 = 4.
    const QByteArray big(20 * 1024 * 1024 + 5, 'd');
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.mdf")), big));
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.ndf")), "n"));
    int events = 0;
    // Counts the calls instead of processing events.
    ComputerListView.ProcessEvents = [&] { ++events; };
    QDir().mkpath(lab.Client(PC1, QStringLiteral("LokalDBs")));
    QVERIFY(CopyDatabaseToComputer(QStringLiteral("KURS"), PC1));
    // Two pieces of 8 MB inside the big file, and once after each of the two files.
    QCOMPARE(events, 4);
    QCOMPARE(lab.Read(lab.Attach(QStringLiteral("KURS/KURS.mdf"))), big);
    // The copy keeps the source's modification time.
    QCOMPARE(QFileInfo(lab.Attach(QStringLiteral("KURS/KURS.mdf"))).lastModified(),
             QFileInfo(lab.Host(QStringLiteral("ClientDBs/KURS/KURS.mdf"))).lastModified());
}

void TestLocalDatabases::detachList_data()
{
    QTest::addColumn<QByteArray>("before"); // "-" = no file
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray("-") << "KURS" << true << QByteArray("KURS\r\n");
    QTest::newRow("appended") << QByteArray("A\r\n") << "KURS" << true << QByteArray("A\r\nKURS\r\n");
    QTest::newRow("no last line end") << QByteArray("A") << "KURS" << true << QByteArray("A\r\nKURS\r\n");
    // Names match regardless of letter case: "kurs" already queued blocks KURS, returns false and
    // leaves the file unchanged.
    QTest::newRow("other letter case") << QByteArray("A\r\nkurs\r\n") << "KURS" << false << QByteArray("A\r\nkurs\r\n");
    // A file without a byte order mark keeps its single-byte encoding for the new name, and all
    // line ends become CR LF.
    QTest::newRow("LF lines get CR LF") << QByteArray("A\nB\n") << "Übung" << true << QByteArray("A\r\nB\r\n\xDC" "bung\r\n");
    QTest::newRow("CR lines get CR LF") << QByteArray("A\rB") << "C" << true << QByteArray("A\r\nB\r\nC\r\n");
    // Each of LF, CR LF and CR ends a line, and an empty line keeps its place.
    QTest::newRow("mixed, empty line kept") << QByteArray("A\n\r\nB\r") << "C" << true << QByteArray("A\r\n\r\nB\r\nC\r\n");
    QTest::newRow("utf-16 LF lines") << Utf16(u"A\nB"_qs) << "C" << true << Utf16(u"A\r\nB\r\nC\r\n"_qs);
    QTest::newRow("utf-8 LF lines") << QByteArray("\xEF\xBB\xBF" "A\n") << "Ä" << true << QByteArray("\xEF\xBB\xBF" "A\r\n\xC3\x84\r\n");
    // A file holding only the byte order mark counts as empty, and the new name is written in
    // UTF-16 after it.
    QTest::newRow("utf-16 BOM only") << Utf16(QString()) << "C" << true << Utf16(u"C\r\n"_qs);
    QTest::newRow("utf-16") << Utf16(u"A\r\n"_qs) << "Übung" << true << Utf16(u"A\r\nÜbung\r\n"_qs);
    QTest::newRow("utf-16 queued") << Utf16(u"übung\r\n"_qs) << "ÜBUNG" << false << Utf16(u"übung\r\n"_qs);
    QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBF" "A\r\n") << "Ä" << true << QByteArray("\xEF\xBB\xBF" "A\r\n\xC3\x84\r\n");
}

void TestLocalDatabases::detachList()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, database);
    QFETCH(bool, queued);
    QFETCH(QByteArray, after);
    Lab lab;
    QDir().mkpath(lab.Client(PC1, QStringLiteral("WORK")));
    const QString list = lab.Client(PC1, QStringLiteral("WORK/Detach.ini"));
    if (before != "-")
        QVERIFY(lab.Write(list, before));
    QCOMPARE(QueueDatabaseDetach(database, PC1), queued);
    QCOMPARE(lab.Read(list), after);
    // Only Detach.ini is left in WORK, so no temporary or backup file survives the rewrite.
    QCOMPARE(QDir(lab.Client(PC1, QStringLiteral("WORK"))).entryList(QDir::Files), QStringList{u"Detach.ini"_qs});
}

void TestLocalDatabases::possibleDBsWithout_data()
{
    QTest::addColumn<QString>("possible");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("rest");
    // Removal is exact in letter case and removes every occurrence. Empty entries between names
    // are kept, and empty entries at the end are dropped.
    QTest::newRow("middle") << "A;B;C" << "B" << "A;C";
    QTest::newRow("only") << "B" << "B" << "";
    QTest::newRow("twice") << "B;A;B" << "B" << "A";
    QTest::newRow("not listed") << "A;C" << "B" << "A;C";
    QTest::newRow("case counts") << "A;b;C" << "B" << "A;b;C";
    QTest::newRow("empty entry inside") << "A;;C" << "B" << "A;;C";
    QTest::newRow("empty entry at the end") << "A;;" << "B" << "A";
}

void TestLocalDatabases::possibleDBsWithout()
{
    QFETCH(QString, possible);
    QFETCH(QString, database);
    QFETCH(QString, rest);
    QCOMPARE(PossibleDBsWithout(possible, database), rest);
}

void TestLocalDatabases::removeFromPossibleDBs()
{
    Lab lab;
    // Queuing a detach also removes the name from the record, the client status file and
    // LocalDBs.ini, as the reads below show.
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\nPossibleDBs=A;B;C\r\n"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini")), "[GENERAL]\r\nPossibleDBs=A;B;C\r\n"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini")), "A\r\nB\r\nC\r\n"));
    QVERIFY(QueueDatabaseDetach(QStringLiteral("B"), PC1));
    QCOMPARE(lab.Read(lab.ComputerRecord(QStringLiteral("PC01.ini"))), QByteArray("[PC01]\r\nRoom=1\r\nPossibleDBs=A;C\r\n"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/QuendalStatus.ini"))), QByteArray("[GENERAL]\r\nPossibleDBs=A;C\r\n"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini"))), QByteArray("A\r\nC\r\n"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/Detach.ini"))), QByteArray("B\r\n"));
    // Queued already: nothing is written.
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\nPossibleDBs=B\r\n"));
    // "b" matches the queued "B" regardless of case, so the call returns false and leaves the
    // record listing B untouched.
    QVERIFY(!QueueDatabaseDetach(QStringLiteral("b"), PC1));
    QCOMPARE(lab.Read(lab.ComputerRecord(QStringLiteral("PC01.ini"))), QByteArray("[PC01]\r\nRoom=1\r\nPossibleDBs=B\r\n"));
}

void TestLocalDatabases::removeThroughLoop()
{
    Lab lab;
    QVERIFY(lab.Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\nPossibleDBs=A;B;C\r\n"));
    // The detach list already holds B in lower case before the loop runs.
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/Detach.ini")), "b\r\n"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini")), "A\r\nB\r\nC\r\n"));
    QVERIFY(RemoveLocalDatabaseOnSelected(QStringLiteral("B"), {QStringLiteral("0")}, ComputerNames));
    // Queued in another letter case: the list file is still deleted, nothing else changes.
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("WORK/LocalDBs.ini"))));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/Detach.ini"))), QByteArray("b\r\n"));
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccLocalDBs), QStringLiteral("A;B;C"));

    // With the list emptied, the second run queues B and the row's LocalDBs column drops B.
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("WORK/Detach.ini")), ""));
    QVERIFY(RemoveLocalDatabaseOnSelected(QStringLiteral("B"), {QStringLiteral("0")}, ComputerNames));
    QCOMPARE(ComputerRows.at(0).SubItems.at(ccLocalDBs), QStringLiteral("A;C"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("WORK/Detach.ini"))), QByteArray("B\r\n"));
}

void TestLocalDatabases::clientSoftware_data()
{
    QTest::addColumn<bool>("dataUpdate");
    QTest::newRow("with data update") << true;
    QTest::newRow("without data update") << false;
}

void TestLocalDatabases::clientSoftware()
{
    QFETCH(bool, dataUpdate);
    Lab lab;
    // The update copies the ORVAUpdate tree over the client folder. Files the source lacks, such
    // as Alt.rpt, stay in place.
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ORVAUpdate/VURUREV.dll")), "new"));
    QVERIFY(lab.Write(lab.Host(QStringLiteral("ORVAUpdate/Reports/Liste.rpt")), "report"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("VURUREV.dll")), "old"));
    QVERIFY(lab.Write(lab.Client(PC1, QStringLiteral("Reports/Alt.rpt")), "kept"));
    if (dataUpdate) {
        QVERIFY(lab.Write(lab.Host(QStringLiteral("DataUpdate/Stunden.xml")), "lessons"));
        // Files in a subfolder of DataUpdate are not copied; only Stunden.xml reaches the
        // school-book folder.
        QVERIFY(lab.Write(lab.Host(QStringLiteral("DataUpdate/Archiv/alt.xml")), "not copied"));
    }
    QVERIFY(UpdateClientSoftwareOnSelected({QStringLiteral("0"), QStringLiteral("1")}, ComputerNames));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("VURUREV.dll"))), QByteArray("new"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("Reports/Liste.rpt"))), QByteArray("report"));
    QCOMPARE(lab.Read(lab.Client(PC1, QStringLiteral("Reports/Alt.rpt"))), QByteArray("kept"));
    const QString book = lab.Unc + QStringLiteral("/PC01/C$/Users/Public/KEZData");
    // In the run without DataUpdate files the school-book folder is not created.
    QCOMPARE(QFileInfo(book).isDir(), dataUpdate);
    if (dataUpdate) {
        QCOMPARE(QDir(book).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"Stunden.xml"_qs});
        QCOMPARE(lab.Read(book + QStringLiteral("/Stunden.xml")), QByteArray("lessons"));
    }
    QVERIFY(!QFileInfo::exists(lab.Unc + QStringLiteral("/PC02")));
    QVERIFY(UpdateClientSoftware(PC1));
    // PC02 has no share, so updating it directly returns false.
    QVERIFY(!UpdateClientSoftware(QStringLiteral("PC02")));
}

QTEST_GUILESS_MAIN(TestLocalDatabases)
#include "tst_localdatabases.moc"
