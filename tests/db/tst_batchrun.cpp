/*
 * Runs the batchrun program on real batch files in a fresh temporary tree, both batches written by
 * the database routines and hand-written ones. SqlCmdPath points at a fake SQLCMD that records
 * each call in bin/calls.log. init points the global folders at that tree for each test and
 * cleanup resets them. The routines start the runner detached, so those tests poll BatchFinished
 * until the summary line is written and the lock file is gone; RunDirect and RunRunner start it
 * and wait. Other tests cover line parsing, path checks, exit codes and their outcome texts, UNC
 * mapping and the lock that refuses a second operation.
 */
#include "support_sqlfixture.h"

#include "app/GlobalVar.h"
#include "db/BatchCommands.h"
#include "db/BatchWatch.h"
#include "db/SqlScripts.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The real batch runner on batches written by the database routines, against a
// fixture server folder and a fake SQLCMD that records its calls.
class TestBatchRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void parsesLines_data();
    void parsesLines();
    void absoluteArguments_data();
    void absoluteArguments();
    void copyWithBlanks();
    void renameWithBlanks();
    void removeWithBlanksKeepsNeighbours();
    void backUpOverwrites();
    void multiCopy();
    void databaseQuery();
    void missingSqlCmd();
    void runningBatchRefusesNextOperation();
    void builtInCommands();
    void programArguments();
    void exitCodes_data();
    void exitCodes();
    void outcomes_data();
    void outcomes();
    void shareRootFromSettingsBeside_data();
    void shareRootFromSettingsBeside();
    void secondOperationRightAfterFirst();
    void killedRunnerLeavesNoLock();
    void lockNameTaken_data();
    void lockNameTaken();

private:
    // One recorded SQLCMD call: its arguments and the lines of the script it was given.
    struct Call {
        QStringList Arguments;
        QStringList Script;
    };
    // The host path under ServerDBs; the routines themselves are handed the "C:" form in FBase.
    QString Host(const QString &rel) const { return FTmp->path() + u"/ServerDBs/"_s + rel; }
    QList<Call> Calls() const;
    // Whether the batch started detached has ended: summary written, lock gone.
    bool BatchFinished(const QString &batchName) const;
    QStringList LogOf(const QString &batchName) const;
    QStringList SqlCmdArgs(const QString &script) const
    {
        // The runner turns the "C:" script path back into the host path before starting the
        // program, so -i names Host(script).
        return {u"-S"_s, u"SRV\\SQLEXPRESS"_s, u"-x"_s, u"-i"_s, Host(script)};
    }
    // Writes the lines as an ANSI batch, runs it, waits up to 60 seconds and returns its log split
    // at CR LF.
    QStringList RunDirect(const QString &batchHostPath, const QStringList &lines, int &exitCode) const;
    // Returns -1 when the runner does not end within 60 seconds or does not end normally.
    static int RunRunner(const QString &runner, const QStringList &args);

    // A new folder for every test, so no file outlives it.
    std::unique_ptr<QTemporaryDir> FTmp;
    QString FBase;
};

void TestBatchRun::init()
{
    FTmp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTmp->isValid());
    QDir(FTmp->path()).mkpath(u"ServerDBs"_s);
    QDir(FTmp->path()).mkpath(u"DBs"_s);
    QDir(FTmp->path()).mkpath(u"bin"_s);
    // FBase is the form the database routines receive; ServerDBsDir and the other globals must be
    // set before any routine runs.
    FBase = WinPath(FTmp->path() + u"/ServerDBs"_s);
    ServerDBsDir = FBase;
    AvailableDBsDir = WinPath(FTmp->path() + u"/DBs"_s);
    ServerInstance = u"SRV\\SQLEXPRESS"_s;
    SqlCmdPath = FTmp->path() + u"/bin/sqlcmd"_s;
    // calls.log lands beside it in bin, where Calls reads it.
    InstallFakeSqlCmd(SqlCmdPath);
}

void TestBatchRun::cleanup()
{
    // Removing the hold lets a fake SQLCMD that waits on it end.
    QFile::remove(FTmp->path() + u"/bin/hold"_s);
    ResetGlobalVars();
}

QList<TestBatchRun::Call> TestBatchRun::Calls() const
{
    QList<Call> calls;
    const QString text = QString::fromUtf8(ReadBytes(FTmp->path() + u"/bin/calls.log"_s));
    // A line that starts with "CALL" opens a call whose arguments follow the space, split at "|".
    // Every other line adds to the last call's script after a two-character prefix, and lines
    // before the first call are dropped.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"CALL"_s))
            calls.append({line.mid(5).split(u'|'), {}});
        else if (!calls.isEmpty())
            calls.last().Script << line.mid(2);
    }
    return calls;
}

bool TestBatchRun::BatchFinished(const QString &batchName) const
{
    const QStringList lines = LogOf(batchName);
    // The log ends in CR LF, so the split leaves an empty last item and the summary is second from
    // last; the lock file must also be gone.
    return lines.size() > 1 && lines.at(lines.size() - 2).startsWith(BatchSummaryPrefix)
        && !QFile::exists(Host(batchName + BatchLockSuffix));
}

QStringList TestBatchRun::LogOf(const QString &batchName) const
{
    // ANSI bytes are decoded; a missing log gives a single empty item.
    return FromAnsi(ReadBytes(Host(batchName + BatchLogSuffix))).split(u"\r\n"_s);
}

QStringList TestBatchRun::RunDirect(const QString &batchHostPath, const QStringList &lines, int &exitCode) const
{
    WriteAnsiLines(batchHostPath, lines);
    QProcess run;
    run.start(QStringLiteral(LAB_BIN_DIR) + u"/batchrun"_s, {batchHostPath});
    // The exit code is read after at most 60 seconds.
    run.waitForFinished(60000);
    exitCode = run.exitCode();
    return FromAnsi(ReadBytes(batchHostPath + BatchLogSuffix)).split(u"\r\n"_s);
}

int TestBatchRun::RunRunner(const QString &runner, const QStringList &args)
{
    QProcess run;
    run.start(runner, args);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit)
        return -1;
    return run.exitCode();
}

void TestBatchRun::parsesLines_data()
{
    using K = BatchCommand::Kind;
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");   // ECHO text, unknown word, or program
    QTest::addColumn<QStringList>("items"); // paths or program arguments
    QTest::addColumn<QStringList>("switches");
    QTest::newRow("echo off") << u"@ECHO OFF"_s << int(K::EchoOff) << QString() << QStringList() << QStringList();
    QTest::newRow("blank line") << u"ECHO."_s << int(K::EchoBlank) << QString() << QStringList() << QStringList();
    // "%%" in ECHO text stands for a single percent sign.
    QTest::newRow("echo text, percent")
        << u"echo Aufgabe 1 von 10%%"_s << int(K::Echo) << u"Aufgabe 1 von 10%"_s << QStringList() << QStringList();
    QTest::newRow("echo state") << u"ECHO"_s << int(K::EchoState) << QString() << QStringList() << QStringList();
    // Only the whole word ECHO counts; an unknown word is kept in text.
    QTest::newRow("not echo") << u"ECHOS x"_s << int(K::Unknown) << u"ECHOS"_s << QStringList() << QStringList();
    // Quotes are removed and switches upper-cased; the backslash before a closing quote stays part
    // of the path here, unlike in the program row.
    QTest::newRow("xcopy") << u"XCOPY \"C:\\A B\\*.*\" \"C:\\C\\\" /y"_s << int(K::XCopy) << QString()
                           << QStringList{u"C:\\A B\\*.*"_s, u"C:\\C\\"_s} << QStringList{u"/Y"_s};
    // Without quotes the blank splits one path into two.
    QTest::newRow("unquoted rd splits at the blank")
        << u"RD C:\\My DB /S /Q"_s << int(K::Rd) << QString() << QStringList{u"C:\\My"_s, u"DB"_s}
        << QStringList{u"/S"_s, u"/Q"_s};
    // A quoted argument is a path even when it begins with a slash.
    QTest::newRow("quoted host path is no switch")
        << u"DEL \"/tmp/x%%y\""_s << int(K::Del) << QString() << QStringList{u"/tmp/x%y"_s} << QStringList();
    QTest::newRow("ren") << u"REN \"C:\\a\\OLD_LOG.LDF\" \"NEW_LOG.LDF\""_s << int(K::Ren) << QString()
                         << QStringList{u"C:\\a\\OLD_LOG.LDF"_s, u"NEW_LOG.LDF"_s} << QStringList();
    // The first token names the program; in program arguments a backslash before a quote gives a
    // literal quote, so "a\"b" yields a"b.
    QTest::newRow("program") << u"\"C:\\Tools\\SQLCMD.EXE\" -S SRV\\X -i \"C:\\A B\\s.txt\" \"a\\\"b\""_s
                             << int(K::Program) << u"C:\\Tools\\SQLCMD.EXE"_s
                             << QStringList{u"-S"_s, u"SRV\\X"_s, u"-i"_s, u"C:\\A B\\s.txt"_s, u"a\"b"_s}
                             << QStringList();
}

void TestBatchRun::parsesLines()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(QStringList, switches);
    const BatchCommand cmd = ParseBatchLine(line);
    QCOMPARE(int(cmd.Type), kind);
    // Programs carry their name and arguments in Program and Arguments, every other kind in Text
    // and Paths.
    QCOMPARE(cmd.Type == BatchCommand::Kind::Program ? cmd.Program : cmd.Text, text);
    QCOMPARE(cmd.Type == BatchCommand::Kind::Program ? cmd.Arguments : cmd.Paths, items);
    QCOMPARE(cmd.Switches, switches);
}

void TestBatchRun::absoluteArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("host") << u"/tmp/x"_s << true;
    QTest::newRow("unc") << u"\\\\PC07\\c$"_s << true;
    QTest::newRow("drive") << u"c:\\x"_s << true;
    QTest::newRow("instance") << u"SRV\\SQLEXPRESS"_s << false;
    QTest::newRow("option") << u"-S"_s << false;
    // "C:x" has no backslash after the colon, so it is relative to that drive's current folder; an
    // instance name with a backslash is no path either.
    QTest::newRow("drive-relative") << u"C:x"_s << false;
}

void TestBatchRun::absoluteArguments()
{
    QFETCH(QString, argument);
    QFETCH(bool, absolute);
    QCOMPARE(IsAbsoluteArgumentPath(argument), absolute);
}

void TestBatchRun::copyWithBlanks()
{
    // Folder names with blanks, plus a sub-folder that the copy must skip.
    MakeDatabaseFolder(Host(u"Mein Kurs"_s), {u"KURS_DATA.MDF"_s, u"OLD_LOG.LDF"_s, u"notes.txt"_s});
    MakeDatabaseFolder(Host(u"Mein Kurs/Archiv"_s), {u"old.bak"_s});
    CopyDatabase(FBase, u"Mein Kurs"_s, u"Mein Kurs Kopie"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLCopy.cmd"_s), 60000);

    // The log file is copied under the data file's prefix, so OLD_LOG.LDF becomes KURS_LOG.LDF,
    // while the source keeps its names.
    QCOMPARE(FileNamesIn(Host(u"Mein Kurs Kopie"_s)),
             QStringList({u"KURS_DATA.MDF"_s, u"KURS_LOG.LDF"_s, u"notes.txt"_s}));
    QVERIFY(!QFile::exists(Host(u"Mein Kurs Kopie/Archiv"_s))); // sub-folders are not copied
    QCOMPARE(FileNamesIn(Host(u"Mein Kurs"_s)), QStringList({u"KURS_DATA.MDF"_s, u"OLD_LOG.LDF"_s, u"notes.txt"_s}));
    const QList<Call> calls = Calls();
    // Three SQLCMD calls in this order, each fed the script file the routine wrote.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].Arguments, SqlCmdArgs(u"SQLDisCon.txt"_s));
    QCOMPARE(calls[1].Arguments, SqlCmdArgs(u"SQLCon1.txt"_s));
    QCOMPARE(calls[2].Arguments, SqlCmdArgs(u"SQLCon2.txt"_s));
    QCOMPARE(calls[0].Script, ReadScriptLines(Host(u"SQLDisCon.txt"_s)));
    QCOMPARE(calls[2].Script, ReadScriptLines(Host(u"SQLCon2.txt"_s)));
    // The last item is empty, so the summary is second from last and reports no failed line.
    QCOMPARE(LogOf(u"SQLCopy.cmd"_s).at(LogOf(u"SQLCopy.cmd"_s).size() - 2), BatchSummaryLine(0));
}

void TestBatchRun::renameWithBlanks()
{
    MakeDatabaseFolder(Host(u"Mein Kurs"_s), {u"KURS_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    RenameDatabase(FBase, u"Mein Kurs"_s, u"Neuer Kurs"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLRen.cmd"_s), 60000);

    QVERIFY(!QFile::exists(Host(u"Mein Kurs"_s)));
    QCOMPARE(FileNamesIn(Host(u"Neuer Kurs"_s)), QStringList({u"KURS_DATA.MDF"_s, u"KURS_LOG.LDF"_s}));
    const QList<Call> calls = Calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].Arguments, SqlCmdArgs(u"SQLDisCon.txt"_s));
    QCOMPARE(calls[1].Arguments, SqlCmdArgs(u"SQLCon.txt"_s));
    // The attach script names the log file under the new folder, in its "C:" form.
    QVERIFY(calls[1].Script.contains(u"( FILENAME = N'"_s + FBase + u"\\Neuer Kurs\\KURS_LOG.LDF' )"_s));
    QVERIFY(LogOf(u"SQLRen.cmd"_s).contains(BatchSummaryLine(0)));
}

void TestBatchRun::removeWithBlanksKeepsNeighbours()
{
    // "Mein" and "Kurs" are the halves an unquoted "Mein Kurs" would split into, as the RD parse
    // row shows, and they must survive.
    MakeDatabaseFolder(Host(u"Mein Kurs"_s), {u"KURS_DATA.MDF"_s});
    MakeDatabaseFolder(Host(u"Mein"_s), {u"MEIN_DATA.MDF"_s});
    MakeDatabaseFolder(Host(u"Kurs"_s), {u"KURS_DATA.MDF"_s});
    DetachAndRemoveDatabase(FBase, u"Mein Kurs"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLDisCon.cmd"_s), 60000);

    QVERIFY(!QFile::exists(Host(u"Mein Kurs"_s)));
    QVERIFY(QFile::exists(Host(u"Mein/MEIN_DATA.MDF"_s)));
    QVERIFY(QFile::exists(Host(u"Kurs/KURS_DATA.MDF"_s)));
    QCOMPARE(Calls().size(), 1);
    // The seventh line of the detach script names the database with its blank.
    QCOMPARE(Calls()[0].Script.at(6), u"EXEC master.dbo.sp_detach_db @dbname = N'Mein Kurs'"_s);
}

void TestBatchRun::backUpOverwrites()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s});
    // A back-up folder with an older data file and an extra file.
    MakeDatabaseFolder(FTmp->path() + u"/DBs/SCHOOL"_s, {u"SCHOOL_DATA.MDF"_s, u"older.txt"_s});
    WriteBytes(FTmp->path() + u"/DBs/SCHOOL/SCHOOL_DATA.MDF"_s, "an older backup");
    BackUpDatabase(FBase, u"SCHOOL"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLSave.cmd"_s), 60000);

    // The old data file is overwritten with the current one while older.txt stays, so the folder
    // is not emptied first.
    QCOMPARE(ReadBytes(FTmp->path() + u"/DBs/SCHOOL/SCHOOL_DATA.MDF"_s), QByteArray("pages of SCHOOL_DATA.MDF"));
    QCOMPARE(FileNamesIn(FTmp->path() + u"/DBs/SCHOOL"_s),
             QStringList({u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"older.txt"_s}));
    QCOMPARE(Calls().size(), 2);
    QCOMPARE(Calls()[1].Arguments, SqlCmdArgs(u"SQLCon.txt"_s));
}

void TestBatchRun::multiCopy()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    // Copies numbered 1 to 3 get the number appended to the name.
    const QStringList rows = MultiCopyDatabase(FBase, u"SCHOOL"_s, 1, 3);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLMultiCopy.cmd"_s), 60000);

    QCOMPARE(rows, QStringList({u"SCHOOL1"_s, u"SCHOOL2"_s, u"SCHOOL3"_s}));
    for (const QString &copy : rows)
        QCOMPARE(FileNamesIn(Host(copy)), QStringList({u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s}));
    const QList<Call> calls = Calls();
    // One detach, one attach per copy, then SQLCon.txt.
    QCOMPARE(calls.size(), 5);
    const QStringList scripts{u"SQLDisCon.txt"_s, u"SQLCon1.txt"_s, u"SQLCon2.txt"_s, u"SQLCon3.txt"_s,
                              u"SQLCon.txt"_s};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(calls[i].Arguments, SqlCmdArgs(scripts[i]));
    const QStringList log = LogOf(u"SQLMultiCopy.cmd"_s);
    // One progress line per copy.
    QVERIFY(log.contains(u"=================   Aufgabe 2 von 3   =================="_s));
    QVERIFY(!log.join(u'\n').contains(u'>')); // echo is off: no command lines shown
    QVERIFY(log.contains(BatchSummaryLine(0)));
}

void TestBatchRun::databaseQuery()
{
    const QString statement = u"delete from kez.INP_INTPARAM where INP_INTPARAMNAME = 'GS20_STYLE'"_s;
    // No folder is needed; the statement runs against the named database.
    RunDatabaseQuery(u"SCHOOL"_s, statement);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLQueryExec.cmd"_s), 60000);
    // The temporary query script is gone after the run.
    QVERIFY(!QFile::exists(Host(u"SQLQuery.txt"_s)));
    QCOMPARE(Calls().size(), 1);
    QCOMPARE(Calls()[0].Script, QStringList({u"USE [SCHOOL]"_s, u"GO"_s, statement, u"GO"_s}));
}

void TestBatchRun::missingSqlCmd()
{
    // A path that does not exist, so every SQLCMD line fails.
    SqlCmdPath = FTmp->path() + u"/bin/missing/SQLCMD.EXE"_s;
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    RenameDatabase(FBase, u"SCHOOL"_s, u"NEU"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLRen.cmd"_s), 60000);

    // The rename still took place, since a failing line does not stop the batch.
    QVERIFY(QFile::exists(Host(u"NEU/SCHOOL_DATA.MDF"_s))); // the batch went on after the failing line
    const QStringList log = LogOf(u"SQLRen.cmd"_s);
    // Both SQLCMD lines report the unknown command with the path in doubled quotes, and the
    // summary counts 2.
    QCOMPARE(log.count(u"Der Befehl \"\""_s + SqlCmdPath + u"\"\" ist entweder falsch geschrieben oder"_s), 2);
    QCOMPARE(log.at(log.size() - 2), BatchSummaryLine(2));
}

void TestBatchRun::runningBatchRefusesNextOperation()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    // While the hold file exists the fake SQLCMD does not end, so the batch keeps running.
    WriteBytes(FTmp->path() + u"/bin/hold"_s, "");
    DetachAndRemoveDatabase(FBase, u"SCHOOL"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchStillRunning(), 60000);
    const QByteArray detach = ReadBytes(Host(u"SQLDisCon.txt"_s));

    try {
        // Must be refused before anything is written: the detach script is unchanged, and neither
        // the copy batch nor its first script exists.
        CopyDatabase(FBase, u"SCHOOL"_s, u"SCHOOL_Copy"_s);
        QFAIL("no refusal");
    } catch (const LabError &e) {
        QCOMPARE(e.Message(), BatchStillRunningMessage);
    }
    QCOMPARE(ReadBytes(Host(u"SQLDisCon.txt"_s)), detach);
    QVERIFY(!QFile::exists(Host(u"SQLCopy.cmd"_s)));
    QVERIFY(!QFile::exists(Host(u"SQLCon1.txt"_s)));

    // Lets the fake end; the held batch then finishes and removes SCHOOL.
    QFile::remove(FTmp->path() + u"/bin/hold"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLDisCon.cmd"_s), 60000);
    QVERIFY(!BatchStillRunning());
    QVERIFY(!QFile::exists(Host(u"SCHOOL"_s)));
}

void TestBatchRun::builtInCommands()
{
    const QString w = FTmp->path() + u"/work"_s;
    const QString ww = WinPath(w);
    // "Ä.txt" checks that non-ASCII names survive the ANSI batch.
    MakeDatabaseFolder(w + u"/src"_s, {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"Ä.txt"_s});
    MakeDatabaseFolder(w + u"/src/sub"_s, {u"d.txt"_s});
    MakeDatabaseFolder(w + u"/dst/neu"_s, {u"a.txt"_s});
    WriteBytes(w + u"/dst/neu/a.txt"_s, "old a");
    // A folder with content, which RD /S must remove whole.
    MakeDatabaseFolder(w + u"/leer"_s, {u"x.txt"_s});
    int exitCode = -1;
    // The three failures the summary counts are the REN onto the existing b.txt, the unknown FOO
    // and the RD of the missing "gone".
    const QStringList log = RunDirect(w + u"/job.cmd"_s,
        {u"@ECHO OFF"_s, u"ECHO Start 100%%"_s, u"ECHO."_s,
         u"XCOPY \""_s + ww + u"\\src\\*.*\" \""_s + ww + u"\\dst\\neu\\\" /Y"_s,
         u"REN \""_s + ww + u"\\dst\\neu\\a.txt\" \"b.txt\""_s,
         u"REN \""_s + ww + u"\\src\\Ä.txt\" \"ä2.txt\""_s,
         u"REN \""_s + ww + u"\\src\\b.txt\" \"B.txt\""_s, // only the case changes
         u"DEL \""_s + ww + u"\\src\\c.txt\""_s,
         u"FOO bar"_s,
         u"RD \""_s + ww + u"\\leer\" /S /Q"_s,
         u"RD \""_s + ww + u"\\gone\" /S /Q"_s,
         u"ECHO Ende"_s},
        exitCode);

    // XCOPY copied four files and no sub-folder; a.txt stayed because the REN onto b.txt failed.
    QCOMPARE(FileNamesIn(w + u"/dst/neu"_s), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"Ä.txt"_s}));
    // /Y overwrote the old a.txt.
    QCOMPARE(ReadBytes(w + u"/dst/neu/a.txt"_s), QByteArray("pages of a.txt"));
    QVERIFY(!QFile::exists(w + u"/dst/neu/sub"_s));
    QStringList srcNames = FileNamesIn(w + u"/src"_s);
    // Sorted by code point, so "B.txt" comes before "a.txt" and "ä2.txt" comes last.
    srcNames.sort();
    QCOMPARE(srcNames, QStringList({u"B.txt"_s, u"a.txt"_s, u"ä2.txt"_s}));
    QVERIFY(!QFile::exists(w + u"/leer"_s));
    // With echo off the log starts with the ECHO text, its percent undoubled, and the blank line
    // from "ECHO.".
    QCOMPARE(log.mid(0, 2), QStringList({u"Start 100%"_s, QString()}));
    QVERIFY(log.contains(u"4 Datei(en) kopiert"_s));
    QVERIFY(log.contains(u"Eine doppelte Datei ist vorhanden, oder die Datei konnte nicht gefunden werden."_s));
    QVERIFY(log.contains(u"Der Befehl \"FOO\" ist entweder falsch geschrieben oder"_s));
    QVERIFY(log.contains(u"Ende"_s));
    QCOMPARE(log.at(log.size() - 2), BatchSummaryLine(3)); // REN onto b.txt, FOO, RD of a missing folder
    QCOMPARE(exitCode, 3);
    // The runner removes the lock beside the batch.
    QVERIFY(!QFile::exists(w + u"/job.cmd.lock"_s));
}

void TestBatchRun::programArguments()
{
    const QString w = FTmp->path() + u"/work"_s;
    MakeDatabaseFolder(w + u"/My DB"_s, {u"x.txt"_s});
    // One drive path with a blank, a relative path, a quoted argument with a blank and a UNC path.
    const QString line = u"\""_s + SqlCmdPath + u"\" -S SRV\\SQLEXPRESS -i \""_s + WinPath(w)
        + u"\\My DB\\x.txt\" rel\\path \"a b\" \\\\PC07\\share\\f"_s;
    int exitCode = -1;
    const QStringList log = RunDirect(w + u"/prog.cmd"_s, {line}, exitCode);

    QCOMPARE(Calls().size(), 1);
    // The drive path maps to the host path and the UNC path goes under /cifs, while the relative
    // path stays as written.
    QCOMPARE(Calls()[0].Arguments, QStringList({u"-S"_s, u"SRV\\SQLEXPRESS"_s, u"-i"_s, w + u"/My DB/x.txt"_s,
                                                u"rel\\path"_s, u"a b"_s, u"/cifs/PC07/share/f"_s}));
    // Echo is on, so each command line appears behind a prompt naming the batch's folder.
    QVERIFY(log.contains(w + u">"_s + line)); // echo is on: the console shows the command
    QVERIFY(log.contains(u"fake sqlcmd: done"_s));
    QCOMPARE(exitCode, 0);
}

void TestBatchRun::exitCodes_data()
{
    QTest::addColumn<QStringList>("lines"); // written to job.cmd; "{w}" is the work folder
    QTest::addColumn<QStringList>("args");  // "{batch}" is job.cmd's path
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("unreadable"); // job.cmd without any rights, run as a user without root rights
    const QStringList ok{u"@ECHO OFF"_s, u"ECHO gut"_s};
    const QStringList batch{u"{batch}"_s};
    QTest::newRow("all lines went well") << ok << batch << 0 << false;
    // Each failing line adds one to the exit code.
    QTest::newRow("one failed") << QStringList{u"ECHO a"_s, u"FOO"_s, u"ECHO b"_s} << batch << 1 << false;
    QTest::newRow("two failed, program and built-in")
        << QStringList{u"\"{w}\\missing.exe\" -x"_s, u"DEL \"{w}\\nothing.txt\""_s} << batch << 2 << false;
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << u"FOO%1"_s.arg(i);
    // The exit code stops at 254, so 300 failures still give 254.
    QTest::newRow("300 failed: capped") << many << batch << 254 << false;
    QTest::newRow("254 failed") << many.mid(0, 254) << batch << 254 << false;
    QTest::newRow("253 failed") << many.mid(0, 253) << batch << 253 << false;
    QTest::newRow("empty batch") << QStringList() << batch << 0 << false;
    // 255 marks a batch that was not run: bad arguments, a missing or unreadable file, or a
    // folder.
    QTest::newRow("no argument") << ok << QStringList() << 255 << false;
    QTest::newRow("two files") << ok << QStringList{u"{batch}"_s, u"{batch}"_s} << 255 << false;
    QTest::newRow("empty file name") << ok << QStringList{QString()} << 255 << false;
    QTest::newRow("lock descriptor no number") << ok << QStringList{u"--lock-fd"_s, u"x"_s, u"{batch}"_s} << 255 << false;
    QTest::newRow("missing file") << ok << QStringList{u"{w}/gone.cmd"_s} << 255 << false;
    QTest::newRow("folder, not a file") << ok << QStringList{u"{w}"_s} << 255 << false;
    // A descriptor that is not the batch's lock: the runner takes its own.
    QTest::newRow("stray lock descriptor") << ok << QStringList{u"--lock-fd"_s, u"0"_s, u"{batch}"_s} << 0 << false;
    QTest::newRow("unreadable file") << ok << batch << 255 << true;
    QTest::newRow("readable, same user") << ok << batch << 0 << false;
}

void TestBatchRun::exitCodes()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, unreadable);
    const QString w = FTmp->path() + u"/work"_s;
    QVERIFY(QDir().mkpath(w));
    // In batch lines "{w}" becomes the "C:" form, in arguments the host form.
    for (QString &line : lines)
        line.replace(u"{w}"_s, WinPath(w));
    WriteAnsiLines(w + u"/job.cmd"_s, lines);
    for (QString &a : args)
        a.replace(u"{batch}"_s, w + u"/job.cmd"_s).replace(u"{w}"_s, w);

    QString runner = QStringLiteral(LAB_BIN_DIR) + u"/batchrun"_s;
    if (unreadable) {
        QVERIFY(QFile::setPermissions(w + u"/job.cmd"_s, {}));
        if (::geteuid() == 0) { // root reads any file: run as a user without root rights
            // Lets nobody enter the temporary folder and write the log and the lock in the work
            // folder.
            QVERIFY(::chmod(QFile::encodeName(FTmp->path()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(w).constData(), 0777) == 0);
            // setpriv runs the runner as nobody with no extra groups.
            args = QStringList{u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, runner} + args;
            runner = u"setpriv"_s;
        }
    }
    QCOMPARE(RunRunner(runner, args), exitCode);
    // No run leaves its lock, whatever its exit code.
    QVERIFY(!QFile::exists(w + u"/job.cmd.lock"_s));
    // Only runs below BatchNotRunExitCode write a log; its summary beats a capped exit code, so
    // 300 failed lines count as 300, not 254.
    if (exitCode < BatchNotRunExitCode) {
        const QStringList log = FromAnsi(ReadBytes(w + u"/job.cmd.log"_s)).split(u"\r\n"_s);
        QCOMPARE(OutcomeOf(exitCode, ReadBytes(w + u"/job.cmd.log"_s)).FailedLines,
                 lines.size() == 300 ? 300 : exitCode);
        QVERIFY(log.at(log.size() - 2).startsWith(BatchSummaryPrefix));
    }
}

void TestBatchRun::outcomes_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("detail");
    const QByteArray summary300 = "FOO\r\n\r\nFehlgeschlagene Zeilen: 300\r\n";
    QTest::newRow("done") << 0 << QByteArray("\r\nFehlgeschlagene Zeilen: 0\r\n") << u"DB löschen SCHOOL: erledigt"_s
                          << u"erledigt"_s << u"0"_s;
    QTest::newRow("failed lines") << 2 << QByteArray("\r\nFehlgeschlagene Zeilen: 2\r\n")
                                  << u"DB löschen SCHOOL: 2 Zeilen fehlgeschlagen"_s << u"Fehler"_s << u"2"_s;
    // The log's 300 replaces the capped exit code 254.
    QTest::newRow("more than the exit code holds") << 254 << summary300
                                                   << u"DB löschen SCHOOL: 300 Zeilen fehlgeschlagen"_s << u"Fehler"_s
                                                   << u"300"_s;
    // Without a log the exit code gives the count.
    QTest::newRow("log gone: the exit code counts")
        << 3 << QByteArray() << u"DB löschen SCHOOL: 3 Zeilen fehlgeschlagen"_s << u"Fehler"_s << u"3"_s;
    // A log count below the exit code is ignored, so 1 gives way to 3.
    QTest::newRow("stale summary below the exit code")
        << 3 << QByteArray("Fehlgeschlagene Zeilen: 1\r\n") << u"DB löschen SCHOOL: 3 Zeilen fehlgeschlagen"_s
        << u"Fehler"_s << u"3"_s;
    // A negative count is ignored as well.
    QTest::newRow("hostile summary") << 1 << QByteArray("Fehlgeschlagene Zeilen: -5\r\n")
                                     << u"DB löschen SCHOOL: 1 Zeilen fehlgeschlagen"_s << u"Fehler"_s << u"1"_s;
    // 255 means not run, whatever the log says.
    QTest::newRow("could not run") << 255 << QByteArray("Fehlgeschlagene Zeilen: 0\r\n")
                                   << u"DB löschen SCHOOL: nicht ausgeführt"_s << u"Fehler"_s << u"nicht ausgeführt"_s;
    // -1, which RunRunner returns for a crash or time-out, also counts as not run.
    QTest::newRow("killed") << -1 << QByteArray() << u"DB löschen SCHOOL: nicht ausgeführt"_s << u"Fehler"_s
                            << u"nicht ausgeführt"_s;
}

void TestBatchRun::outcomes()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, log);
    QFETCH(QString, label);
    QFETCH(QString, result);
    QFETCH(QString, detail);
    const BatchOutcome outcome = OutcomeOf(exitCode, log);
    QCOMPARE(BatchStatusText(u"DB löschen"_s, u"SCHOOL"_s, outcome), label);
    QCOMPARE(BatchLogResult(outcome), result);
    QCOMPARE(BatchLogDetail(outcome), detail);
}

void TestBatchRun::shareRootFromSettingsBeside_data()
{
    QTest::addColumn<QByteArray>("settings"); // Settings.ini beside the runner; "{root}" is the lab folder
    QTest::addColumn<bool>("inLab");          // whether \\PC07\share maps into the lab folder
    QTest::newRow("UNCRoot set") << QByteArray("[GENERAL]\r\nUNCRoot={root}\r\n") << true;
    QTest::newRow("trailing slash, other keys")
        << QByteArray("[GENERAL]\r\nNetworkTimeout=100\r\nUNCRoot={root}/\r\n") << true;
    QTest::newRow("other section only") << QByteArray("[Room1]\r\nUNCRoot={root}\r\n") << false;
    QTest::newRow("no Settings.ini") << QByteArray() << false;
}

// The runner maps UNC paths as the program does: under the UNCRoot of the
// Settings.ini beside it, else under /cifs.
void TestBatchRun::shareRootFromSettingsBeside()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, inLab);
    const QString programDir = FTmp->path() + u"/program"_s;
    const QString lab = FTmp->path() + u"/lab"_s;
    MakeDatabaseFolder(lab + u"/PC07/share"_s, {u"f.txt"_s});
    QVERIFY(QDir().mkpath(programDir));
    // A private copy, so the Settings.ini beside it is the test's own.
    QVERIFY(QFile::copy(QStringLiteral(LAB_BIN_DIR) + u"/batchrun"_s, programDir + u"/batchrun"_s));
    if (!settings.isEmpty())
        WriteBytes(programDir + u"/Settings.ini"_s, settings.replace("{root}", lab.toUtf8()));
    const QString batch = FTmp->path() + u"/work/share.cmd"_s;
    QVERIFY(QDir().mkpath(FTmp->path() + u"/work"_s));
    // A program line with a UNC script path, then a DEL of that file.
    WriteAnsiLines(batch, {u"\""_s + SqlCmdPath + u"\" -i \\\\PC07\\share\\f.txt"_s,
                           u"DEL \\\\PC07\\share\\f.txt"_s});

    const int exitCode = RunRunner(programDir + u"/batchrun"_s, {batch});
    // Inside the lab the script is found and the file deleted; under DefaultUNCRoot neither
    // exists, so both lines fail and the exit code is 2.
    const QString mapped = (inLab ? lab : DefaultUNCRoot) + u"/PC07/share/f.txt"_s;
    QCOMPARE(Calls().value(0).Arguments, QStringList({u"-i"_s, mapped}));
    QCOMPARE(QFile::exists(lab + u"/PC07/share/f.txt"_s), !inLab);
    QCOMPARE(exitCode, inLab ? 0 : 2); // outside the lab the script and the file are not found
}

// A second operation right after the first is refused every time: the first holds
// the lock from before its runner starts until it ends, and runs its own scripts.
void TestBatchRun::secondOperationRightAfterFirst()
{
    // Empties the list of started batches so that the final count covers only these rounds.
    TakeStartedBatches();
    for (int round = 0; round < 25; ++round) {
        const QString first = u"ERST%1"_s.arg(round);
        MakeDatabaseFolder(Host(first), {first + u"_DATA.MDF"_s});
        MakeDatabaseFolder(Host(u"ZWEIT"_s), {u"ZWEIT_DATA.MDF"_s});
        // Removes the previous round's log so that BatchFinished cannot see its summary.
        QFile::remove(Host(u"SQLDisCon.cmd"_s + BatchLogSuffix));
        DetachAndRemoveDatabase(FBase, first);
        try {
            // Called at once after the first operation, so the lock must already refuse it.
            DetachAndRemoveDatabase(FBase, u"ZWEIT"_s);
            QFAIL(qPrintable(u"second operation accepted in round %1"_s.arg(round)));
        } catch (const LabError &e) {
            QCOMPARE(e.Message(), BatchStillRunningMessage);
        }
        QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLDisCon.cmd"_s), 60000);
        QVERIFY(!QFile::exists(Host(first)));
        QVERIFY(QFile::exists(Host(u"ZWEIT/ZWEIT_DATA.MDF"_s)));
        // One call per round, because the refused operation never ran SQLCMD.
        QCOMPARE(Calls().size(), round + 1);
        QVERIFY(Calls().last().Script.contains(u"EXEC master.dbo.sp_detach_db @dbname = N'"_s + first + u'\''));
    }
    // Exactly one batch was started per round.
    QCOMPARE(TakeStartedBatches().size(), 25);
}

// A runner that dies holds nothing: the lock file it leaves does not refuse the next
// operation.
void TestBatchRun::killedRunnerLeavesNoLock()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    // Holds the fake SQLCMD so that the runner is still alive when killed.
    WriteBytes(FTmp->path() + u"/bin/hold"_s, "");
    TakeStartedBatches();
    DetachAndRemoveDatabase(FBase, u"SCHOOL"_s);
    // The started job, with the process id checked below.
    const QList<BatchJob> started = TakeStartedBatches();
    QCOMPARE(started.size(), 1);
    QVERIFY(BatchStillRunning());
    // The runner took the lock over; the file names it for people looking.
    QTRY_COMPARE_WITH_TIMEOUT(ReadLockProcessId(ReadBytes(Host(u"SQLDisCon.cmd.lock"_s))), started[0].Pid, 60000);
    // SIGKILL gives the runner no chance to remove its lock file.
    QVERIFY(::kill(pid_t(started[0].Pid), SIGKILL) == 0);
    // The fake SQLCMD it started did not get the lock; it ends when the hold goes.
    BatchWatch watch;
    // BatchWatch reports the job once its runner is gone.
    watch.Add(started[0]);
    QList<std::pair<BatchJob, BatchOutcome>> ended;
    // The comma expression adds what TakeEnded returns on each poll, then tests the collected
    // list.
    QTRY_VERIFY_WITH_TIMEOUT((ended += watch.TakeEnded(), !ended.isEmpty()), 60000);
    // A killed runner counts as not run.
    QVERIFY(!ended[0].second.Ran);
    QVERIFY(watch.IsEmpty());
    // The lock file is still on disk, yet BatchStillRunning is false.
    QVERIFY(QFile::exists(Host(u"SQLDisCon.cmd.lock"_s)));
    QVERIFY(!BatchStillRunning());
    QFile::remove(FTmp->path() + u"/bin/hold"_s);
    // A new operation is accepted and finishes while the stale lock file remains.
    BackUpDatabase(FBase, u"SCHOOL"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BatchFinished(u"SQLSave.cmd"_s), 60000);
}

void TestBatchRun::lockNameTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("link to a file outside") << u"link"_s;
    QTest::newRow("dangling link") << u"dangling"_s;
    QTest::newRow("fifo") << u"fifo"_s;
}

// Whatever takes the lock's name, the operation stops before it writes or starts
// anything, and nothing is written through a link.
void TestBatchRun::lockNameTaken()
{
    QFETCH(QString, kind);
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    const QString lock = Host(u"SQLDisCon.cmd.lock"_s);
    const QString outside = FTmp->path() + u"/outside.txt"_s;
    WriteBytes(outside, "not yours");
    // Each kind puts a different entry at the lock's path before the operation starts.
    if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(lock));
    else if (kind == u"link"_s)
        QVERIFY(QFile::link(outside, lock));
    else if (kind == u"dangling"_s)
        QVERIFY(QFile::link(FTmp->path() + u"/nowhere.txt"_s, lock));
    else
        QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0644) == 0);
    TakeStartedBatches();
    try {
        DetachAndRemoveDatabase(FBase, u"SCHOOL"_s);
        QFAIL("the operation went on");
    } catch (const LabError &e) {
        // The routine fails with EFCreateError and names the lock file.
        QCOMPARE(e.ClassName(), u"EFCreateError"_s);
        QVERIFY(e.Message().contains(u"SQLDisCon.cmd.lock"_s));
    }
    // The link target is unchanged, and the dangling link's target was not created.
    QCOMPARE(ReadBytes(outside), QByteArray("not yours"));
    QVERIFY(!QFile::exists(FTmp->path() + u"/nowhere.txt"_s));
    // Neither the batch nor its script was written, and no runner started.
    QVERIFY(!QFile::exists(Host(u"SQLDisCon.cmd"_s)));
    QVERIFY(!QFile::exists(Host(u"SQLDisCon.txt"_s)));
    QVERIFY(TakeStartedBatches().isEmpty());
    QVERIFY(!BatchStillRunning());
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
