/*
 * Tests that the database routines write exactly the expected T-SQL scripts and batch files into a
 * temporary server folder, without running anything. init points the global folder, tool and
 * instance settings at a fresh temporary directory and swaps StartScript for a lambda that only
 * records each launch, with a listing of FWatched when that is set. Each test builds a database
 * folder with MakeDatabaseFolder, calls one routine, then reads the written files back. It
 * compares them with golden lines, in which Golden replaces {base} and {avail} with the Windows
 * forms of the two folders. cleanup unlocks folders, installs a refusing StartScript and resets
 * the globals, so no test sees another's state.
 */
#include "support_sqlfixture.h"

#include "app/GlobalVar.h"
#include "db/BatchCommands.h"
#include "db/DbOperations.h"
#include "db/SqlScriptText.h"
#include "db/SqlScripts.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// Golden content of every script and batch file, on small fixture folders. The
// start of the batch is recorded here instead of run (the runner has its own test).
class TestSqlScripts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void logicalPrefix_data();
    void logicalPrefix();
    void useTarget_data();
    void useTarget();
    void attachInPlace_data();
    void attachInPlace();
    void detachAndRemove();
    void queries();
    void surfaceStatements_data();
    void surfaceStatements();
    void renameKeepsOldPrefix();
    void backUp();
    void copyRenamesInsideCopy();
    void multiCopy_data();
    void multiCopy();
    void multiCopyOutsideServerFolder();
    void specialNames_data();
    void specialNames();
    void unwritableServerFolder_data();
    void unwritableServerFolder();
    void leftoverLocksDoNotBlock();
    void lineBreakInNameRefused_data();
    void lineBreakInNameRefused();

private:
    // One recorded StartScript call: the program, its parameter string and, only when FWatched is
    // non-empty, the file names in that folder at the moment of the call.
    struct Start {
        QString File;
        QString Parameters;
        QStringList FilesAtStart; // of FWatched when it is set
    };
    // POSIX path under the temporary server folder, used both to build fixtures and to read back
    // what the routines wrote; FBase is the Windows form of the same folder.
    QString Host(const QString &rel) const { return FTmp->path() + u"/ServerDBs/"_s + rel; }
    QString Script(const QString &rel) const { return Host(rel); }
    // Replaces the {base} and {avail} placeholders in each expected line; every expected line
    // holding a path must pass through here before comparison.
    QStringList Golden(const QStringList &lines) const;
    static QString SqlCmd(const QString &script)
    {
        // Leaves {base} unreplaced, so the result must go through Golden; the tool path and
        // instance are the same values init stores in SqlCmdPath and ServerInstance.
        return u"\"C:\\Tools\\SQLCMD.EXE\" -S SRV\\SQLEXPRESS -x -i \"{base}\\"_s + script + u"\""_s;
    }
    // The eight lines of a detach script; specialNames relies on the ALTER line sitting at index 2
    // and the sp_detach_db line at index 6.
    static QStringList Detach(const QString &name);
    void WriteReadOnly(bool locked);

    // Held by pointer so that each init can replace it; destroying the old QTemporaryDir removes
    // the previous test's folders.
    std::unique_ptr<QTemporaryDir> FTmp;
    QString FBase;  // Windows form of <tmp>/ServerDBs
    QString FAvail; // Windows form of <tmp>/DBs
    // Empty means StartScript records no listing.
    QString FWatched;
    QList<Start> FStarts;
    // Folders that WriteReadOnly locked, so that unlocking restores exactly those.
    QStringList FLocked;
};

void TestSqlScripts::init()
{
    // Replacing the pointer destroys the previous temporary directory before the new one is made.
    FTmp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTmp->isValid());
    QDir(FTmp->path()).mkpath(u"ServerDBs"_s);
    QDir(FTmp->path()).mkpath(u"DBs"_s);
    // The routines receive Windows-style paths, while the test itself creates and reads files
    // through the POSIX paths that Host returns.
    FBase = WinPath(FTmp->path() + u"/ServerDBs"_s);
    FAvail = WinPath(FTmp->path() + u"/DBs"_s);
    // The routines read these globals, so every test runs against the temporary folders and a
    // fixed tool and instance.
    ServerDBsDir = FBase;
    AvailableDBsDir = FAvail;
    SqlCmdPath = u"C:\\Tools\\SQLCMD.EXE"_s;
    ServerInstance = u"SRV\\SQLEXPRESS"_s;
    FStarts.clear();
    FWatched.clear();
    // Returns true as if the launch succeeded, so the routines continue normally while nothing is
    // executed.
    StartScript = [this](QObject *, const QString &file, const QString &parameters) {
        FStarts.append({file, parameters, FWatched.isEmpty() ? QStringList() : FileNamesIn(FWatched)});
        return true;
    };
}

void TestSqlScripts::cleanup()
{
    // Locked folders are unlocked first, otherwise the temporary directory could not be removed.
    WriteReadOnly(false);
    // No lambda capturing this test object stays installed once the test ends.
    StartScript = [](QObject *, const QString &, const QString &) { return false; };
    ResetGlobalVars();
}

QStringList TestSqlScripts::Golden(const QStringList &lines) const
{
    QStringList out;
    // The line is taken by value, so replace changes a copy and the caller's list stays unchanged.
    for (QString line : lines)
        out << line.replace(u"{base}"_s, FBase).replace(u"{avail}"_s, FAvail);
    return out;
}

QStringList TestSqlScripts::Detach(const QString &name)
{
    // The double blank in "SET  SINGLE_USER" is part of the expected text and must be kept letter
    // for letter.
    return {u"USE [master]"_s, u"GO"_s,
            u"ALTER DATABASE ["_s + name + u"] SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"_s, u"GO"_s,
            u"USE [master]"_s, u"GO"_s, u"EXEC master.dbo.sp_detach_db @dbname = N'"_s + name + u"'"_s, u"GO"_s};
}

void TestSqlScripts::logicalPrefix_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("data and log") << QStringList{u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s} << u"SCHOOL"_s;
    // The prefix is everything before the final _DATA.MDF, so an underscore inside it stays:
    // MY_DB_DATA.MDF gives MY_DB.
    QTest::newRow("prefix with underscore") << QStringList{u"MY_DB_DATA.MDF"_s} << u"MY_DB"_s;
    QTest::newRow("lower case") << QStringList{u"school_data.mdf"_s} << u"school"_s;
    // With two candidates the test pins which one FindLogicalPrefix picks: here the expected
    // result is a.
    QTest::newRow("first in listing order") << QStringList{u"B_DATA.MDF"_s, u"a_DATA.MDF"_s} << u"a"_s;
    // Only a name ending in _DATA.MDF, matched case-insensitively as the lower-case row shows,
    // yields a prefix; .NDF, a bare .MDF or a trailing .bak do not.
    QTest::newRow("no _DATA.MDF") << QStringList{u"SCHOOL.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"X_DATA.NDF"_s}
                                  << QString();
    QTest::newRow("_DATA of another extension") << QStringList{u"X_DATA.MDF.bak"_s} << QString();
    QTest::newRow("no files") << QStringList() << QString();
}

void TestSqlScripts::logicalPrefix()
{
    QFETCH(QStringList, files);
    QFETCH(QString, prefix);
    MakeDatabaseFolder(Host(u"SCHOOL"_s), files);
    QCOMPARE(FindLogicalPrefix(FBase, u"SCHOOL"_s), prefix);
    // A database folder that does not exist yields an empty prefix rather than an error.
    QCOMPARE(FindLogicalPrefix(FBase, u"MISSING"_s), QString());
}

void TestSqlScripts::useTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // Plain identifiers are written bare, anything else in brackets with each closing bracket
    // doubled: Kurs]A becomes [Kurs]]A].
    QTest::newRow("regular") << u"SCHOOL"_s << u"SCHOOL"_s;
    QTest::newRow("letters beyond ASCII") << u"Schüler_1"_s << u"Schüler_1"_s;
    QTest::newRow("underscore, hash, digit") << u"_x#1"_s << u"_x#1"_s;
    QTest::newRow("blank") << u"Mein Kurs"_s << u"[Mein Kurs]"_s;
    QTest::newRow("closing bracket") << u"Kurs]A"_s << u"[Kurs]]A]"_s;
    QTest::newRow("reserved word") << u"select"_s << u"[select]"_s;
    QTest::newRow("digit first") << u"1ABC"_s << u"[1ABC]"_s;
    QTest::newRow("hyphen") << u"A-B"_s << u"[A-B]"_s;
}

void TestSqlScripts::useTarget()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QCOMPARE(SqlUseTarget(name), written);
}

void TestSqlScripts::attachInPlace_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("filesAtStart");
    // Shared opening and closing lines of an attach script; rows add the FILENAME lines between
    // them, the last one without a trailing comma.
    const QStringList head{u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE [SCHOOL] ON"_s};
    const QStringList tail{u"FOR ATTACH ;"_s, u"GO"_s, u"USE SCHOOL"_s, u"GO"_s};
    // Files that are not .MDF, .NDF or .LDF are left out of the script; SQLCon.txt lands in the
    // database folder itself and is there when SQLCMD is launched.
    QTest::newRow("common prefix")
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"notes.txt"_s}
        << head + QStringList{u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_LOG.LDF' )"_s} + tail
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"SQLCon.txt"_s, u"notes.txt"_s};
    // A log file with a different prefix is renamed on disk before the launch, as the recorded
    // listing shows; FILENAME uses the new name, keeps the order of the original names, and a
    // MODIFY FILE step renames the logical file.
    QTest::newRow("other prefix renamed before start")
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s}
        << head + QStringList{u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_LOG.LDF' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' )"_s} + tail
               + QStringList{u"ALTER DATABASE [SCHOOL] MODIFY FILE (NAME=N'OLD_LOG', NEWNAME=N'SCHOOL_LOG')"_s,
                             u"GO"_s, u"USE SCHOOL"_s, u"GO"_s}
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"SQLCon.txt"_s};
    // Prefixes are compared case-sensitively: school_LOG differs from SCHOOL, so it is renamed to
    // SCHOOL_LOG.
    QTest::newRow("prefix differs only in case")
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"school_LOG.LDF"_s}
        << head + QStringList{u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_LOG.LDF' )"_s} + tail
               + QStringList{u"ALTER DATABASE [SCHOOL] MODIFY FILE (NAME=N'school_LOG', NEWNAME=N'SCHOOL_LOG')"_s,
                             u"GO"_s, u"USE SCHOOL"_s, u"GO"_s}
        << QStringList{u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"SQLCon.txt"_s};
    // The prefix is taken as written (school) and the extension keeps its lower case: x_log.ldf
    // becomes school_log.ldf.
    QTest::newRow("lower-case extension kept")
        << QStringList{u"school_data.mdf"_s, u"x_log.ldf"_s}
        << head + QStringList{u"( FILENAME = N'{base}\\SCHOOL\\school_data.mdf' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\school_log.ldf' )"_s} + tail
               + QStringList{u"ALTER DATABASE [SCHOOL] MODIFY FILE (NAME=N'x_log', NEWNAME=N'school_log')"_s,
                             u"GO"_s, u"USE SCHOOL"_s, u"GO"_s}
        << QStringList{u"SQLCon.txt"_s, u"school_data.mdf"_s, u"school_log.ldf"_s};
    // Without a _DATA.MDF file there is no prefix, so every database file is attached under its
    // own name and nothing is renamed.
    QTest::newRow("no _DATA.MDF: nothing renamed")
        << QStringList{u"SCHOOL.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"LOG_DATA.NDF"_s}
        << head + QStringList{u"( FILENAME = N'{base}\\SCHOOL\\LOG_DATA.NDF' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL.MDF' ),"_s,
                              u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_LOG.LDF' )"_s} + tail
        << QStringList{u"LOG_DATA.NDF"_s, u"SCHOOL.MDF"_s, u"SCHOOL_LOG.LDF"_s, u"SQLCon.txt"_s};
    // With no database files the script only switches to the database, with no CREATE DATABASE
    // part at all.
    QTest::newRow("no database files") << QStringList{u"notes.txt"_s} << QStringList{u"USE SCHOOL"_s, u"GO"_s}
                                       << QStringList{u"SQLCon.txt"_s, u"notes.txt"_s};
}

void TestSqlScripts::attachInPlace()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, script);
    QFETCH(QStringList, filesAtStart);
    MakeDatabaseFolder(Host(u"SCHOOL"_s), files);
    // Setting FWatched makes the recording lambda capture the folder listing at launch time, which
    // proves the renames happened before the start.
    FWatched = Host(u"SCHOOL"_s);
    AttachDatabase(FBase, u"SCHOOL"_s);
    QCOMPARE(ReadScriptLines(Host(u"SCHOOL/SQLCon.txt"_s)), Golden(script));
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, SqlCmdPath);
    // Attaching starts SQLCMD directly with the script as parameter instead of going through a
    // batch file.
    QCOMPARE(FStarts[0].Parameters, Golden({u"-S SRV\\SQLEXPRESS -x -i \"{base}\\SCHOOL\\SQLCon.txt\""_s}).first());
    QCOMPARE(FStarts[0].FilesAtStart, filesAtStart);
    // The SCHOOL folder exists, so this empty result shows that FileNamesIn lists only files and
    // that no batch was written into the server folder.
    QCOMPARE(FileNamesIn(FTmp->path() + u"/ServerDBs"_s), QStringList()); // no batch file
}

void TestSqlScripts::detachAndRemove()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    DetachAndRemoveDatabase(FBase, u"SCHOOL"_s);
    // The detach script goes into the server folder, not the database folder.
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)), Detach(u"SCHOOL"_s));
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.cmd"_s)),
             Golden({SqlCmd(u"SQLDisCon.txt"_s), u"RD \"{base}\\SCHOOL\" /S /Q"_s}));
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, FBase + u"\\SQLDisCon.cmd"_s);
    QCOMPARE(FStarts[0].Parameters, QString());
    // The routine only writes and starts the batch; deleting the folder is left to the RD line.
    QVERIFY(QFile::exists(Host(u"SCHOOL/SCHOOL_DATA.MDF"_s))); // the batch removes it, not the routine
}

void TestSqlScripts::queries()
{
    const QString statement = u"delete from kez.INP_INTPARAM where INP_INTPARAMGRUPPE = 'TOOLS_PARAMS'"_s;
    // Both kinds of query use the same batch, which runs the script and then deletes it.
    const QStringList batch = Golden({SqlCmd(u"SQLQuery.txt"_s), u"DEL \"{base}\\SQLQuery.txt\""_s});
    RunDatabaseQuery(u"SCHOOL"_s, statement);
    // A database query always brackets the database name in its USE line, unlike the attach
    // script, which writes USE SCHOOL bare.
    QCOMPARE(ReadScriptLines(Host(u"SQLQuery.txt"_s)), QStringList({u"USE [SCHOOL]"_s, u"GO"_s, statement, u"GO"_s}));
    QCOMPARE(ReadScriptLines(Host(u"SQLQueryExec.cmd"_s)), batch);

    const QString rise = u"ALTER SERVER ROLE [sysadmin] ADD MEMBER [ZUDED]"_s;
    // A server query has no USE line; it overwrites the same script and batch as the previous
    // call.
    RunServerQuery(rise);
    QCOMPARE(ReadScriptLines(Host(u"SQLQuery.txt"_s)), QStringList({rise, u"GO"_s}));
    QCOMPARE(ReadScriptLines(Host(u"SQLQueryExec.cmd"_s)), batch);
    QCOMPARE(FStarts.size(), 2);
    QCOMPARE(FStarts[1].File, FBase + u"\\SQLQueryExec.cmd"_s);
}

void TestSqlScripts::surfaceStatements_data()
{
    // The statements the suite expects, letter for letter.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("literal");
    // Each shared statement constant is compared letter for letter with its literal and then shown
    // to pass through RunDatabaseQuery unchanged.
    QTest::newRow("klassisch")
        << ClassicSurfaceStatement
        << u"insert into kez.INP_INTPARAM (INP_INTPARAMGRUPPE, INP_INTPARAMNAME, INP_INTPARAMKEY, INP_INTPARAMWERT) "
           "values ('TOOLS_PARAMS', 'GS20_STYLE', 'GLOBAL', '0')"_s;
    QTest::newRow("Flex")
        << FlexSurfaceStatement
        << u"delete from kez.INP_INTPARAM where INP_INTPARAMGRUPPE = 'TOOLS_PARAMS' and INP_INTPARAMNAME = "
           "'GS20_STYLE' and INP_INTPARAMKEY = 'GLOBAL'"_s;
    QTest::newRow("ZUDED") << RiseZudedStatement << u"ALTER SERVER ROLE [sysadmin] ADD MEMBER [ZUDED]"_s;
}

void TestSqlScripts::surfaceStatements()
{
    QFETCH(QString, statement);
    QFETCH(QString, literal);
    QCOMPARE(statement, literal);
    RunDatabaseQuery(u"SCHOOL"_s, statement);
    QCOMPARE(ReadScriptLines(Host(u"SQLQuery.txt"_s)), QStringList({u"USE [SCHOOL]"_s, u"GO"_s, literal, u"GO"_s}));
}

void TestSqlScripts::renameKeepsOldPrefix()
{
    // OLD_LOG.LDF differs from the prefix SCHOOL, so the new database NEU keeps SCHOOL as logical
    // prefix: the log becomes SCHOOL_LOG.LDF, not NEU_LOG.LDF.
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    RenameDatabase(FBase, u"SCHOOL"_s, u"NEU"_s);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)), Detach(u"SCHOOL"_s));
    QCOMPARE(ReadScriptLines(Host(u"SQLCon.txt"_s)),
             Golden({u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE [NEU] ON"_s,
                     u"( FILENAME = N'{base}\\NEU\\SCHOOL_LOG.LDF' ),"_s,
                     u"( FILENAME = N'{base}\\NEU\\SCHOOL_DATA.MDF' )"_s, u"FOR ATTACH ;"_s, u"GO"_s,
                     u"USE NEU"_s, u"GO"_s,
                     u"ALTER DATABASE [NEU] MODIFY FILE (NAME=N'OLD_LOG', NEWNAME=N'SCHOOL_LOG')"_s, u"GO"_s,
                     u"USE NEU"_s, u"GO"_s}));
    // The batch detaches, renames the folder, then the log file inside the renamed folder, and
    // only then attaches it again.
    QCOMPARE(ReadScriptLines(Host(u"SQLRen.cmd"_s)),
             Golden({SqlCmd(u"SQLDisCon.txt"_s), u"REN \"{base}\\SCHOOL\" \"NEU\""_s,
                     u"REN \"{base}\\NEU\\OLD_LOG.LDF\" \"SCHOOL_LOG.LDF\""_s, SqlCmd(u"SQLCon.txt"_s)}));
    // Unlike attaching, renaming leaves the files on disk untouched until the batch runs.
    QCOMPARE(FileNamesIn(Host(u"SCHOOL"_s)), QStringList({u"OLD_LOG.LDF"_s, u"SCHOOL_DATA.MDF"_s}));
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, FBase + u"\\SQLRen.cmd"_s);
}

void TestSqlScripts::backUp()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    // A backup reattaches the database as it was: no file is renamed and no MODIFY FILE step is
    // written.
    BackUpDatabase(FBase, u"SCHOOL"_s);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)), Detach(u"SCHOOL"_s));
    QCOMPARE(ReadScriptLines(Host(u"SQLCon.txt"_s)),
             Golden({u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE [SCHOOL] ON"_s,
                     u"( FILENAME = N'{base}\\SCHOOL\\OLD_LOG.LDF' ),"_s,
                     u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' )"_s, u"FOR ATTACH ;"_s, u"GO"_s,
                     u"USE SCHOOL"_s, u"GO"_s}));
    // The copy goes to the {avail} folder; the trailing backslash on the target marks it as a
    // folder for XCOPY.
    QCOMPARE(ReadScriptLines(Host(u"SQLSave.cmd"_s)),
             Golden({SqlCmd(u"SQLDisCon.txt"_s), u"XCOPY \"{base}\\SCHOOL\\*.*\" \"{avail}\\SCHOOL\\\" /Y"_s,
                     SqlCmd(u"SQLCon.txt"_s)}));
    QCOMPARE(FileNamesIn(Host(u"SCHOOL"_s)), QStringList({u"OLD_LOG.LDF"_s, u"SCHOOL_DATA.MDF"_s}));
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, FBase + u"\\SQLSave.cmd"_s);
}

void TestSqlScripts::copyRenamesInsideCopy()
{
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    // Only the copy gets the prefix fix; the original is reattached from SQLCon1.txt exactly as it
    // was.
    CopyDatabase(FBase, u"SCHOOL"_s, u"SCHOOL_Copy"_s);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)), Detach(u"SCHOOL"_s));
    QCOMPARE(ReadScriptLines(Host(u"SQLCon1.txt"_s)),
             Golden({u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE [SCHOOL] ON"_s,
                     u"( FILENAME = N'{base}\\SCHOOL\\OLD_LOG.LDF' ),"_s,
                     u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' )"_s, u"FOR ATTACH ;"_s, u"GO"_s,
                     u"USE SCHOOL"_s, u"GO"_s}));
    QCOMPARE(ReadScriptLines(Host(u"SQLCon2.txt"_s)),
             Golden({u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE [SCHOOL_Copy] ON"_s,
                     u"( FILENAME = N'{base}\\SCHOOL_Copy\\SCHOOL_LOG.LDF' ),"_s,
                     u"( FILENAME = N'{base}\\SCHOOL_Copy\\SCHOOL_DATA.MDF' )"_s, u"FOR ATTACH ;"_s, u"GO"_s,
                     u"USE SCHOOL_Copy"_s, u"GO"_s,
                     u"ALTER DATABASE [SCHOOL_Copy] MODIFY FILE (NAME=N'OLD_LOG', NEWNAME=N'SCHOOL_LOG')"_s,
                     u"GO"_s, u"USE SCHOOL_Copy"_s, u"GO"_s}));
    // The REN acts inside the copy folder after XCOPY, so the source folder keeps OLD_LOG.LDF.
    QCOMPARE(ReadScriptLines(Host(u"SQLCopy.cmd"_s)),
             Golden({SqlCmd(u"SQLDisCon.txt"_s), u"XCOPY \"{base}\\SCHOOL\\*.*\" \"{base}\\SCHOOL_Copy\\\" /Y"_s,
                     u"REN \"{base}\\SCHOOL_Copy\\OLD_LOG.LDF\" \"SCHOOL_LOG.LDF\""_s, SqlCmd(u"SQLCon1.txt"_s),
                     SqlCmd(u"SQLCon2.txt"_s)}));
    QCOMPARE(FileNamesIn(Host(u"SCHOOL"_s)), QStringList({u"OLD_LOG.LDF"_s, u"SCHOOL_DATA.MDF"_s}));
    // The routine creates no copy folder itself; XCOPY creates it when the batch runs.
    QVERIFY(!QFile::exists(Host(u"SCHOOL_Copy"_s)));
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, FBase + u"\\SQLCopy.cmd"_s);
}

void TestSqlScripts::multiCopy_data()
{
    // Copy numbers are zero-padded to the width of last: 1 to 10 gives 01 to 10, 98 to 100 gives
    // 098 to 100, 5 to 9 needs no padding, and equal bounds give no copy at all.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("1 to 10") << qint64(1) << qint64(10)
                             << QStringList{u"01"_s, u"02"_s, u"03"_s, u"04"_s, u"05"_s,
                                            u"06"_s, u"07"_s, u"08"_s, u"09"_s, u"10"_s};
    QTest::newRow("98 to 100") << qint64(98) << qint64(100) << QStringList{u"098"_s, u"099"_s, u"100"_s};
    QTest::newRow("5 to 9") << qint64(5) << qint64(9) << QStringList{u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    QTest::newRow("5 to 5: no copy") << qint64(5) << qint64(5) << QStringList();
}

void TestSqlScripts::multiCopy()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QStringList, numbers);
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"OLD_LOG.LDF"_s});
    // Returns the names of the copies it set up, checked against expectedRows below.
    const QStringList rows = MultiCopyDatabase(FBase, u"SCHOOL"_s, first, last);

    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)), Detach(u"SCHOOL"_s));
    // Only the CREATE line and the two FILENAME lines of the reattach script are checked.
    QCOMPARE(ReadScriptLines(Host(u"SQLCon.txt"_s)).mid(2, 3),
             Golden({u"CREATE DATABASE [SCHOOL] ON"_s, u"( FILENAME = N'{base}\\SCHOOL\\OLD_LOG.LDF' ),"_s,
                     u"( FILENAME = N'{base}\\SCHOOL\\SCHOOL_DATA.MDF' )"_s}));
    // The batch switches echo off and detaches once; then each copy gets a three-line progress
    // banner, its XCOPY, its REN and its attach, and the original is reattached last.
    QStringList batch{u"@ECHO OFF"_s, SqlCmd(u"SQLDisCon.txt"_s)};
    QStringList expectedRows;
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        const QString copy = u"SCHOOL"_s + numbers[k];
        const QString ren = u"REN \"{base}\\"_s + copy + u"\\OLD_LOG.LDF\" \"SCHOOL_LOG.LDF\""_s;
        batch << u"ECHO."_s
              << u"ECHO =================   Aufgabe %1 von %2   =================="_s.arg(k + 1).arg(numbers.size())
              << u"ECHO."_s << u"XCOPY \"{base}\\SCHOOL\\*.*\" \"{base}\\"_s + copy + u"\\\" /Y"_s << ren
              << SqlCmd(u"SQLCon"_s + numbers[k] + u".txt"_s);
        const QString script = u"SQLCon"_s + numbers[k] + u".txt"_s;
        QCOMPARE(ReadScriptLines(Host(script)),
                 Golden({u"USE [master]"_s, u"GO"_s, u"CREATE DATABASE ["_s + copy + u"] ON"_s,
                         u"( FILENAME = N'{base}\\"_s + copy + u"\\SCHOOL_LOG.LDF' ),"_s,
                         u"( FILENAME = N'{base}\\"_s + copy + u"\\SCHOOL_DATA.MDF' )"_s, u"FOR ATTACH ;"_s,
                         u"GO"_s, u"USE "_s + copy, u"GO"_s,
                         u"ALTER DATABASE ["_s + copy + u"] MODIFY FILE (NAME=N'OLD_LOG', NEWNAME=N'SCHOOL_LOG')"_s,
                         u"GO"_s, u"USE "_s + copy, u"GO"_s}));
        // Each copy's REN line is also written to its own SQLMultiCopyRen file.
        QCOMPARE(ReadScriptLines(Host(u"SQLMultiCopyRen"_s + numbers[k] + u".txt"_s)), Golden({ren}));
        // Unlike CopyDatabase, MultiCopyDatabase creates each copy folder before starting the
        // batch.
        QVERIFY2(QFileInfo(Host(copy)).isDir(), qPrintable(copy));
        expectedRows << copy;
    }
    batch << SqlCmd(u"SQLCon.txt"_s);
    QCOMPARE(ReadScriptLines(Host(u"SQLMultiCopy.cmd"_s)), Golden(batch));
    QCOMPARE(rows, expectedRows);
    QCOMPARE(FStarts.size(), 1);
    QCOMPARE(FStarts[0].File, FBase + u"\\SQLMultiCopy.cmd"_s);
}

void TestSqlScripts::multiCopyOutsideServerFolder()
{
    // ServerDBsDir now differs from the folder handed to the routine; in that case no copy is
    // returned, no folder is created and no REN file is written, yet attach scripts and the batch
    // still are.
    ServerDBsDir = FBase + u"\\elsewhere"_s;
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s});
    QCOMPARE(MultiCopyDatabase(FBase, u"SCHOOL"_s, 1, 2), QStringList());
    QVERIFY(!QFile::exists(Host(u"SCHOOL1"_s)));
    QVERIFY(!QFile::exists(Host(u"SQLMultiCopyRen1.txt"_s))); // no REN lines, no file
    QVERIFY(QFile::exists(Host(u"SQLCon2.txt"_s)));
    QCOMPARE(ReadScriptLines(Host(u"SQLMultiCopy.cmd"_s)).at(5),
             Golden({u"XCOPY \"{base}\\SCHOOL\\*.*\" \"{base}\\SCHOOL1\\\" /Y"_s}).first());
    QCOMPARE(ReadScriptLines(Host(u"SQLMultiCopy.cmd"_s)).at(6), Golden({SqlCmd(u"SQLCon1.txt"_s)}).first());
}

// Names with blanks, brackets, quotes, percent signs and letters beyond ASCII go
// into batch lines and T-SQL intact.
void TestSqlScripts::specialNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QStringList>("expected"); // detach 3, 7; RD; XCOPY; REN; CREATE; FILENAME; USE; ALTER; SQLCMD
    QTest::newRow("blanks") << u"Mein Kurs"_s << u"Mein Kurs Kopie"_s
        << QStringList{u"ALTER DATABASE [Mein Kurs] SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"_s,
                       u"EXEC master.dbo.sp_detach_db @dbname = N'Mein Kurs'"_s,
                       u"RD \"{base}\\Mein Kurs\" /S /Q"_s,
                       u"XCOPY \"{base}\\Mein Kurs\\*.*\" \"{base}\\Mein Kurs Kopie\\\" /Y"_s,
                       u"REN \"{base}\\Mein Kurs Kopie\\Y_LOG.LDF\" \"X_LOG.LDF\""_s,
                       u"CREATE DATABASE [Mein Kurs Kopie] ON"_s,
                       u"( FILENAME = N'{base}\\Mein Kurs Kopie\\X_DATA.MDF' ),"_s,
                       u"USE [Mein Kurs Kopie]"_s,
                       u"ALTER DATABASE [Mein Kurs Kopie] MODIFY FILE (NAME=N'Y_LOG', NEWNAME=N'X_LOG')"_s,
                       SqlCmd(u"SQLCon2.txt"_s)};
    // Inside brackets a closing bracket is doubled, inside N'...' a quote is doubled, while batch
    // lines carry the name unchanged.
    QTest::newRow("bracket and quote") << u"Kurs]'A"_s << u"Kurs]'B"_s
        << QStringList{u"ALTER DATABASE [Kurs]]'A] SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"_s,
                       u"EXEC master.dbo.sp_detach_db @dbname = N'Kurs]''A'"_s,
                       u"RD \"{base}\\Kurs]'A\" /S /Q"_s,
                       u"XCOPY \"{base}\\Kurs]'A\\*.*\" \"{base}\\Kurs]'B\\\" /Y"_s,
                       u"REN \"{base}\\Kurs]'B\\Y_LOG.LDF\" \"X_LOG.LDF\""_s,
                       u"CREATE DATABASE [Kurs]]'B] ON"_s,
                       u"( FILENAME = N'{base}\\Kurs]''B\\X_DATA.MDF' ),"_s,
                       u"USE [Kurs]]'B]"_s,
                       u"ALTER DATABASE [Kurs]]'B] MODIFY FILE (NAME=N'Y_LOG', NEWNAME=N'X_LOG')"_s,
                       SqlCmd(u"SQLCon2.txt"_s)};
    // Batch lines double each percent sign so the command interpreter keeps it, while T-SQL lines
    // keep a single one.
    QTest::newRow("percent") << u"50%Kurs"_s << u"50%Kurs_2"_s
        << QStringList{u"ALTER DATABASE [50%Kurs] SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"_s,
                       u"EXEC master.dbo.sp_detach_db @dbname = N'50%Kurs'"_s,
                       u"RD \"{base}\\50%%Kurs\" /S /Q"_s,
                       u"XCOPY \"{base}\\50%%Kurs\\*.*\" \"{base}\\50%%Kurs_2\\\" /Y"_s,
                       u"REN \"{base}\\50%%Kurs_2\\Y_LOG.LDF\" \"X_LOG.LDF\""_s,
                       u"CREATE DATABASE [50%Kurs_2] ON"_s,
                       u"( FILENAME = N'{base}\\50%Kurs_2\\X_DATA.MDF' ),"_s,
                       u"USE [50%Kurs_2]"_s,
                       u"ALTER DATABASE [50%Kurs_2] MODIFY FILE (NAME=N'Y_LOG', NEWNAME=N'X_LOG')"_s,
                       SqlCmd(u"SQLCon2.txt"_s)};
    // SqlUseTarget accepts letters beyond ASCII, so USE writes Schüler2 without brackets.
    QTest::newRow("umlaut, written as ANSI") << u"Schüler"_s << u"Schüler2"_s
        << QStringList{u"ALTER DATABASE [Schüler] SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"_s,
                       u"EXEC master.dbo.sp_detach_db @dbname = N'Schüler'"_s,
                       u"RD \"{base}\\Schüler\" /S /Q"_s,
                       u"XCOPY \"{base}\\Schüler\\*.*\" \"{base}\\Schüler2\\\" /Y"_s,
                       u"REN \"{base}\\Schüler2\\Y_LOG.LDF\" \"X_LOG.LDF\""_s,
                       u"CREATE DATABASE [Schüler2] ON"_s,
                       u"( FILENAME = N'{base}\\Schüler2\\X_DATA.MDF' ),"_s,
                       u"USE Schüler2"_s,
                       u"ALTER DATABASE [Schüler2] MODIFY FILE (NAME=N'Y_LOG', NEWNAME=N'X_LOG')"_s,
                       SqlCmd(u"SQLCon2.txt"_s)};
}

void TestSqlScripts::specialNames()
{
    QFETCH(QString, name);
    QFETCH(QString, copy);
    QFETCH(QStringList, expected);
    // Only the expected rows need substitution; the indices below match the order given in the
    // column comment.
    expected = Golden(expected);
    MakeDatabaseFolder(Host(name), {u"X_DATA.MDF"_s, u"Y_LOG.LDF"_s});
    DetachAndRemoveDatabase(FBase, name);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)).at(2), expected[0]);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.txt"_s)).at(6), expected[1]);
    QCOMPARE(ReadScriptLines(Host(u"SQLDisCon.cmd"_s)).at(1), expected[2]);

    CopyDatabase(FBase, name, copy);
    const QStringList batch = ReadScriptLines(Host(u"SQLCopy.cmd"_s));
    // SQLCopy.cmd holds the detach call at 0, XCOPY and REN at 1 and 2, the original's reattach at
    // 3 and the copy's attach at 4.
    QCOMPARE(batch.mid(1, 2), expected.mid(3, 2));
    QCOMPARE(batch.at(4), expected[9]);
    const QStringList attach = ReadScriptLines(Host(u"SQLCon2.txt"_s));
    // In the copy's attach script CREATE is at 2 and the first FILENAME (X_DATA.MDF) at 3; with
    // two files USE is at 7 and, after its GO, the MODIFY FILE line at 9.
    QCOMPARE(attach.at(2), expected[5]);
    QCOMPARE(attach.at(3), expected[6]);
    QCOMPARE(attach.at(7), expected[7]);
    QCOMPARE(attach.at(9), expected[8]);
    QCOMPARE(attach.last(), u"GO"_s);
    if (name.contains(u'ü'))
        QVERIFY(ReadBytes(Host(u"SQLCopy.cmd"_s)).contains("Sch\xFCler2"));
}

// Makes the server folder and the database folder unwritable (even for root).
void TestSqlScripts::WriteReadOnly(bool locked)
{
    // Unlocking clears the immutable flag first, since permissions cannot be changed while it is
    // set; the result of chattr is ignored.
    if (!locked) {
        for (const QString &f : std::as_const(FLocked)) {
            QProcess::execute(u"chattr"_s, {u"-i"_s, f});
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        FLocked.clear();
        return;
    }
    // The database folder comes first so that it can still be reached while its parent is being
    // locked.
    FLocked = {Host(u"SCHOOL"_s), FTmp->path() + u"/ServerDBs"_s};
    for (const QString &f : std::as_const(FLocked)) {
        QFile::setPermissions(f, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(f + u"/probe"_s);
        // If the probe can still be written, dropping write permission had no effect, so the
        // folder is made immutable with chattr instead.
        if (probe.open(QIODevice::WriteOnly)) { // root ignores permissions
            probe.remove();
            QProcess::execute(u"chattr"_s, {u"+i"_s, f});
        }
    }
}

void TestSqlScripts::unwritableServerFolder_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("file");
    // Attaching writes into the database folder, both queries write SQLQuery.txt and the other
    // routines fail on their first script, SQLDisCon.txt.
    for (const char *r : {"attach", "remove", "databaseQuery", "serverQuery", "rename", "backUp", "copy", "multiCopy"}) {
        const QString routine = QString::fromLatin1(r);
        const QString file = routine == u"attach"_s ? u"SCHOOL\\SQLCon.txt"_s
            : routine.endsWith(u"Query"_s)          ? u"SQLQuery.txt"_s
                                                    : u"SQLDisCon.txt"_s;
        QTest::newRow(r) << routine << file;
    }
}

void TestSqlScripts::unwritableServerFolder()
{
    QFETCH(QString, routine);
    QFETCH(QString, file);
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s});
    WriteReadOnly(true);
    // If the server folder still accepts a file, neither way of locking worked and the test cannot
    // prove anything.
    QFile probe(Host(u"probe"_s));
    if (probe.open(QIODevice::WriteOnly))
        QSKIP("this system cannot make a folder unwritable");
    try {
        if (routine == u"attach"_s)
            AttachDatabase(FBase, u"SCHOOL"_s);
        else if (routine == u"remove"_s)
            DetachAndRemoveDatabase(FBase, u"SCHOOL"_s);
        else if (routine == u"databaseQuery"_s)
            RunDatabaseQuery(u"SCHOOL"_s, u"select 1"_s);
        else if (routine == u"serverQuery"_s)
            RunServerQuery(u"select 1"_s);
        else if (routine == u"rename"_s)
            RenameDatabase(FBase, u"SCHOOL"_s, u"NEU"_s);
        else if (routine == u"backUp"_s)
            BackUpDatabase(FBase, u"SCHOOL"_s);
        else if (routine == u"copy"_s)
            CopyDatabase(FBase, u"SCHOOL"_s, u"NEU"_s);
        else
            MultiCopyDatabase(FBase, u"SCHOOL"_s, 1, 3);
        QFAIL("no error raised");
    } catch (const LabError &e) {
        // The error names the Windows path of the script it could not create.
        QCOMPARE(e.ClassName(), ErrorClass::FCreate);
        QVERIFY2(e.Message().contains(FBase + u"\\"_s + file), qPrintable(e.Message()));
    }
    // Failing to write means nothing is started.
    QVERIFY(FStarts.isEmpty());
    WriteReadOnly(false);
    // After unlocking, the server folder holds only the fixture folder, so no partial script or
    // batch was left behind.
    QCOMPARE(QDir(FTmp->path() + u"/ServerDBs"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"SCHOOL"_s});
}

// Lock files that no running batch holds: one of a process that has ended, one
// whose id now belongs to a process that is no batch runner.
void TestSqlScripts::leftoverLocksDoNotBlock()
{
    // A process that has already finished, so its id belongs to no running batch.
    QProcess ended;
    ended.start(u"true"_s, {});
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s});
    WriteBytes(Host(u"SQLRen.cmd.lock"_s), LockFileContent(endedPid));
    // This test's own id belongs to a live process that is not a batch runner.
    WriteBytes(Host(u"SQLCopy.cmd.lock"_s), LockFileContent(QCoreApplication::applicationPid()));
    // Both lock files count as leftovers, so no batch is reported as running.
    QVERIFY(!BatchStillRunning());
    RenameDatabase(FBase, u"SCHOOL"_s, u"NEU"_s);
    QCOMPARE(FStarts.size(), 1);
}

void TestSqlScripts::lineBreakInNameRefused_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("name");
    // Each name breaks the line with LF, CR LF or a lone CR, with batch text after the break in
    // the first two.
    const QString lf = u"Klasse 4a\n\"\\bin\\touch\" C:\\x"_s;
    const QString crlf = u"X\r\nRD /S /Q \"C:\\victim\""_s;
    const QString cr = u"Kurs\rA"_s;
    for (const char *r : {"remove", "databaseQuery", "rename", "backUp", "copy", "multiCopy"}) {
        QTest::addRow("%s, line feed", r) << QString::fromLatin1(r) << lf;
        QTest::addRow("%s, CR LF", r) << QString::fromLatin1(r) << crlf;
        QTest::addRow("%s, carriage return", r) << QString::fromLatin1(r) << cr;
    }
}

// A name holding a line break never becomes a line of its own in a script or a
// batch: the routine raises before the batch is written and starts nothing.
void TestSqlScripts::lineBreakInNameRefused()
{
    QFETCH(QString, routine);
    QFETCH(QString, name);
    // The name goes into the argument each routine turns into a folder or database name: the
    // target for rename and copy, the source for the others.
    MakeDatabaseFolder(Host(u"SCHOOL"_s), {u"SCHOOL_DATA.MDF"_s, u"SCHOOL_LOG.LDF"_s});
    try {
        if (routine == u"remove"_s)
            DetachAndRemoveDatabase(FBase, name);
        else if (routine == u"databaseQuery"_s)
            RunDatabaseQuery(name, u"select 1"_s);
        else if (routine == u"rename"_s)
            RenameDatabase(FBase, u"SCHOOL"_s, name);
        else if (routine == u"backUp"_s)
            BackUpDatabase(FBase, name);
        else if (routine == u"copy"_s)
            CopyDatabase(FBase, u"SCHOOL"_s, name);
        else
            MultiCopyDatabase(FBase, name, 1, 2);
        QFAIL("no error raised");
    } catch (const LabError &e) {
        QCOMPARE(e.ClassName(), ErrorClass::FCreate);
        // The message ends with the fixed "cannot be created" text followed by
        // LineBreakInLineMessage.
        QVERIFY2(e.Message().endsWith(u"kann nicht erstellt werden. "_s + LineBreakInLineMessage), qPrintable(e.Message()));
    }
    QVERIFY(FStarts.isEmpty());
    // No .cmd file may exist, and no written file may contain the name's Latin-1 bytes.
    for (const QString &file : FileNamesIn(FTmp->path() + u"/ServerDBs"_s)) {
        QVERIFY2(!file.endsWith(u".cmd"_s), qPrintable(file));
        QVERIFY2(!ReadBytes(Host(file)).contains(name.toLatin1()), qPrintable(file));
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which provides the applicationPid
// used in leftoverLocksDoNotBlock.
QTEST_GUILESS_MAIN(TestSqlScripts)
#include "tst_sqlscripts.moc"
