/*
 * Carries out database operations by writing T-SQL scripts and batch files built from
 * SqlScriptText and starting them through StartScript. Each batch operation takes a lock file
 * beside its batch before writing anything, then writes its scripts and batch. StartBatch then
 * hands the lock to the batch runner, or releases it if the start fails, and BatchStillRunning
 * looks for such held locks. StartingLock is set only around the StartScript call in StartBatch
 * and is how StartScript knows which lock to pass on. AttachDatabase instead starts SQLCMD
 * directly, with no lock, after checking that no batch runs.
 */
#include "db/SqlScripts.h"

#include "app/GlobalVar.h"
#include "db/BatchCommands.h"
#include "db/BatchWatch.h"
#include "db/SqlScriptText.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/PeVersion.h"
#include "platform/ProcessLock.h"
#include "platform/ProcessState.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Used only to word the message when the lock name is taken.
constexpr int AccessDeniedError = 5;
// The lock of the batch being started; the runner gets it.
const HeldLock *StartingLock = nullptr;
} // namespace

ScriptStarter StartScript = [](QObject *owner, const QString &file, const QString &parameters) {
    // Only a ".cmd" file started from inside StartBatch goes to the batch runner; it counts as
    // started when the runner returns a positive value.
    if (StartingLock && file.endsWith(QLatin1String(".cmd"), Qt::CaseInsensitive))
        return StartBatchRunner(file, *StartingLock) > 0;
    // SQLCMD starts, and any start outside StartBatch, go through ShellOpen.
    return ShellOpen(owner, file, parameters);
};

namespace {
QString In(const QString &folder, const QString &file)
{
    return folder + QLatin1Char('\\') + file;
}

SqlCmdCall CurrentSqlCmd()
{
    // Reads the global program path and instance anew at each call.
    return SqlCmdCall{SqlCmdPath, ServerInstance};
}

void RefuseWhileBatchRuns(const QString &folder)
{
    // Guards AttachDatabase, which takes no lock of its own.
    if (BatchStillRunning(folder))
        throw LabError(BatchStillRunningMessage);
}

QStringList DatabaseFilesIn(const QString &folder)
{
    QStringList files;
    ListFiles(folder, files);
    return files;
}

// The attach script of a database (and the REN lines for its copy), ending with
// USE {name} and GO.
QStringList AttachLines(const QString &base, const QString &name, const QString &source, const QString &newPrefix,
                        QStringList &ren)
{
    QStringList sql;
    BuildAttachScript(base, name, source, newPrefix, sql, ren);
    // Added even when the attach text is empty.
    sql << UseDatabaseLines(name);
    return sql;
}

void Start(QObject *owner, const QString &file, const QString &parameters = QString())
{
    // The start result is ignored here.
    StartScript(owner, file, parameters);
}

// Something other than a file under the lock's name: a link, a folder, a FIFO.
bool NameTakenByNonFile(const QString &hostPath)
{
    const QFileInfo info(hostPath);
    // isSymLink is checked first because exists() follows a link, and a dangling link would
    // otherwise look absent.
    return info.isSymLink() || (info.exists() && !info.isFile());
}

// Taken before anything is written and held until the batch's runner ends, so that
// no second operation can write its scripts in between. A lock that cannot be made
// because its name is taken by something else stops the operation; where the folder
// cannot be written, the writes that follow fail with their own error.
HeldLock TakeBatchLock(const QString &folder, const QString &batch)
{
    bool busy = false;
    // The lock file is the batch path plus BatchLockSuffix, the form BatchStillRunning scans for.
    const QString lockPath = HostPath(batch) + BatchLockSuffix;
    // The lock file holds the current process id.
    HeldLock lock = TakeLockIfFolderFree(HostPath(folder), QStringLiteral(".cmd") + BatchLockSuffix, lockPath,
                                         LockFileContent(CurrentProcessId()), busy);
    // Another operation's lock is held; nothing has been written yet.
    if (busy)
        throw LabError(BatchStillRunningMessage);
    // A lock that is not held for other reasons is returned as is and the operation goes on.
    if (!lock.IsHeld() && NameTakenByNonFile(lockPath))
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(batch + BatchLockSuffix, WindowsErrorMessage(AccessDeniedError)),
                       ErrorClass::FCreate);
    return lock;
}

// Starts the batch handing it the lock; a batch that does not start leaves no lock.
void StartBatch(QObject *owner, const QString &batch, HeldLock &lock)
{
    // Reset right after the call so that later starts do not reach the runner.
    StartingLock = &lock;
    const bool started = StartScript(owner, batch, QString());
    StartingLock = nullptr;
    // HandOver leaves the lock to the runner; Release frees it so that BatchStillRunning no longer
    // refuses.
    if (started)
        lock.HandOver();
    else
        lock.Release();
}
} // namespace

bool BatchStillRunning(const QString &folder)
{
    // Any held lock whose name ends in ".cmd" + BatchLockSuffix, in any case, counts, whatever
    // operation wrote it.
    for (const FolderEntry &e : EnumerateFolder(folder)) {
        if (e.Name.endsWith(QStringLiteral(".cmd") + BatchLockSuffix, Qt::CaseInsensitive)
            && LockHeld(HostPath(In(folder, e.Name))))
            return true;
    }
    return false;
}

bool BatchStillRunning()
{
    return BatchStillRunning(ServerDBsDir);
}

QString FindLogicalPrefix(const QString &base, const QString &name)
{
    return LogicalPrefixOf(DatabaseFilesIn(In(base, name)));
}

void BuildAttachScript(const QString &base, const QString &name, const QString &source, const QString &newPrefix,
                       QStringList &sql, QStringList &ren)
{
    // A non-empty source switches to listing base\source and producing REN lines instead of
    // in-place renames.
    const bool fromSource = !source.isEmpty();
    const QString listed = In(base, fromSource ? source : name);
    const AttachScriptText text = AttachScriptFor(base, name, DatabaseFilesIn(listed), fromSource, newPrefix);
    for (const auto &[from, to] : text.Renames)
        RenamePath(In(listed, from), In(listed, to)); // a failure leaves the file as it was
    sql << text.Sql;
    ren << text.Ren;
}

void AttachDatabase(const QString &base, const QString &name, QObject *owner)
{
    RefuseWhileBatchRuns(base);
    QStringList ren;
    // The new prefix is the database's own "_DATA.MDF" prefix, so only files with a different
    // prefix are renamed to it in place.
    const QStringList sql = AttachLines(base, name, QString(), FindLogicalPrefix(base, name), ren);
    const QString script = In(In(base, name), QStringLiteral("SQLCon.txt"));
    WriteAnsiLines(script, sql);
    // Started directly with parameters rather than through a batch, so RefuseWhileBatchRuns is its
    // only guard.
    Start(owner, SqlCmdPath, CurrentSqlCmd().Parameters(script));
}

void DetachAndRemoveDatabase(const QString &base, const QString &name, QObject *owner)
{
    const QString batch = In(base, QStringLiteral("SQLDisCon.cmd"));
    // Throws before any write while another batch holds a lock in base.
    HeldLock lock = TakeBatchLock(base, batch);
    WriteAnsiLines(In(base, QStringLiteral("SQLDisCon.txt")), DetachScript(name));
    WriteAnsiLines(batch, RemoveBatch(CurrentSqlCmd(), base, name));
    StartBatch(owner, batch, lock);
}

namespace {
void RunQueryScript(const QStringList &script, QObject *owner)
{
    // Queries always run in ServerDBsDir, whatever folder the databases are in.
    const QString batch = In(ServerDBsDir, QStringLiteral("SQLQueryExec.cmd"));
    HeldLock lock = TakeBatchLock(ServerDBsDir, batch);
    // QueryBatch deletes this script after SQLCMD has run it.
    WriteAnsiLines(In(ServerDBsDir, QStringLiteral("SQLQuery.txt")), script);
    WriteAnsiLines(batch, QueryBatch(CurrentSqlCmd(), ServerDBsDir));
    StartBatch(owner, batch, lock);
}
} // namespace

void RunDatabaseQuery(const QString &name, const QString &statement, QObject *owner)
{
    RunQueryScript(DatabaseQueryScript(name, statement), owner);
}

void RunServerQuery(const QString &statement, QObject *owner)
{
    RunQueryScript(ServerQueryScript(statement), owner);
}

void RenameDatabase(const QString &base, const QString &oldName, const QString &newName, QObject *owner)
{
    const QString batch = In(base, QStringLiteral("SQLRen.cmd"));
    HeldLock lock = TakeBatchLock(base, batch);
    WriteAnsiLines(In(base, QStringLiteral("SQLDisCon.txt")), DetachScript(oldName));
    QStringList ren;
    // The prefix comes from the old folder; base\newName does not exist until the batch renames
    // it.
    const QString prefix = FindLogicalPrefix(base, oldName);
    // Files are listed in base\oldName, while the FILENAME and REN paths name base\newName.
    WriteAnsiLines(In(base, QStringLiteral("SQLCon.txt")), AttachLines(base, newName, oldName, prefix, ren));
    WriteAnsiLines(batch, RenameBatch(CurrentSqlCmd(), base, oldName, newName, ren));
    StartBatch(owner, batch, lock);
}

void BackUpDatabase(const QString &base, const QString &name, QObject *owner)
{
    const QString batch = In(base, QStringLiteral("SQLSave.cmd"));
    HeldLock lock = TakeBatchLock(base, batch);
    WriteAnsiLines(In(base, QStringLiteral("SQLDisCon.txt")), DetachScript(name));
    QStringList ren;
    // Without a prefix nothing is renamed, so the same files are re-attached after the copy.
    WriteAnsiLines(In(base, QStringLiteral("SQLCon.txt")), AttachLines(base, name, QString(), QString(), ren));
    WriteAnsiLines(batch, SaveBatch(CurrentSqlCmd(), base, name, AvailableDBsDir));
    StartBatch(owner, batch, lock);
}

void CopyDatabase(const QString &base, const QString &name, const QString &newName, QObject *owner)
{
    const QString batch = In(base, QStringLiteral("SQLCopy.cmd"));
    HeldLock lock = TakeBatchLock(base, batch);
    WriteAnsiLines(In(base, QStringLiteral("SQLDisCon.txt")), DetachScript(name));
    QStringList ren;
    // With no source this call leaves ren empty; only the copy's call below fills it.
    WriteAnsiLines(In(base, QStringLiteral("SQLCon1.txt")), AttachLines(base, name, QString(), QString(), ren));
    const QString prefix = FindLogicalPrefix(base, name);
    // Lists the original's files and adds the REN lines that give the copy's files the name's
    // prefix inside base\newName.
    WriteAnsiLines(In(base, QStringLiteral("SQLCon2.txt")), AttachLines(base, newName, name, prefix, ren));
    WriteAnsiLines(batch, CopyBatch(CurrentSqlCmd(), base, name, newName, ren));
    StartBatch(owner, batch, lock);
}

namespace {
// Writes the attach script (and REN lines) of copy nn; returns its REN lines.
QStringList WriteCopyScripts(const QString &base, const QString &name, const QString &nn)
{
    QStringList ren;
    const QString prefix = FindLogicalPrefix(base, name);
    // The file name SQLCon{nn}.txt matches the line MultiCopyBatch writes for copy nn.
    WriteAnsiLines(In(base, QStringLiteral("SQLCon") + nn + QStringLiteral(".txt")),
                   AttachLines(base, name + nn, name, prefix, ren));
    if (!ren.isEmpty())
        WriteAnsiLines(In(base, QStringLiteral("SQLMultiCopyRen") + nn + QStringLiteral(".txt")), ren);
    return ren;
}
} // namespace

QStringList MultiCopyDatabase(const QString &base, const QString &name, qint64 first, qint64 last, QObject *owner)
{
    const QString batch = In(base, QStringLiteral("SQLMultiCopy.cmd"));
    HeldLock lock = TakeBatchLock(base, batch);
    WriteAnsiLines(In(base, QStringLiteral("SQLDisCon.txt")), DetachScript(name));
    QStringList ren;
    WriteAnsiLines(In(base, QStringLiteral("SQLCon.txt")), AttachLines(base, name, QString(), QString(), ren));
    QList<QStringList> renPerCopy;
    QStringList rows;
    // Uses the same guard and range as MultiCopyBatch, so the scripts and the batch steps cover
    // the same copies.
    for (qint64 i = first; first < last && i <= last; ++i) {
        const QString nn = CopyNumberText(i, last);
        renPerCopy << WriteCopyScripts(base, name, nn);
        // The returned rows and the pre-made folders apply only to the server folder.
        if (base == ServerDBsDir) {
            rows << name + nn;
            // Creates the target folder before the batch's XCOPY fills it.
            if (!DirectoryExists(In(base, name + nn)))
                CreateDir(In(base, name + nn));
        }
    }
    WriteAnsiLines(batch, MultiCopyBatch(CurrentSqlCmd(), base, name, first, last, renPerCopy));
    StartBatch(owner, batch, lock);
    // Empty when base is not ServerDBsDir or when first >= last.
    return rows;
}
