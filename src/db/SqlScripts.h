#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// The database operations as T-SQL scripts and batch files: each routine writes its
// files (ANSI, CR LF) into the server databases' folder, starts one process and
// returns without waiting. A file that cannot be written raises EFCreateError naming
// it; nothing is started then.

// Refusal shown while the batch of an earlier operation still runs.
inline const QString BatchStillRunningMessage =
    QStringLiteral("Ein zuvor gestarteter Datenbankauftrag läuft noch. Bitte warten Sie, bis er beendet ist.");

// Whether a batch started in folder (the server databases' folder) still runs: its
// lock file beside the batch is held, by the program from before it writes the
// scripts and then by the batch runner until it ends; a lock file left behind by a
// process that has ended holds nothing.
bool BatchStillRunning(const QString &folder);
bool BatchStillRunning(); // in ServerDBsDir

// Every routine below refuses with LabError(BatchStillRunningMessage) and writes
// nothing while BatchStillRunning() for its folder; callers check it first so that
// they change nothing either. A routine that starts a batch takes its lock before
// it writes anything and hands it to the runner.

QString FindLogicalPrefix(const QString &base, const QString &name);
// Appends the attach script of base\name to sql and the REN lines for a copy to ren.
// With a source, the files are listed in base\source; without, files whose prefix
// differs from newPrefix are renamed in base\name at once.
void BuildAttachScript(const QString &base, const QString &name, const QString &source, const QString &newPrefix,
                       QStringList &sql, QStringList &ren);

void AttachDatabase(const QString &base, const QString &name, QObject *owner = nullptr);
void DetachAndRemoveDatabase(const QString &base, const QString &name, QObject *owner = nullptr);
void RunDatabaseQuery(const QString &name, const QString &statement, QObject *owner = nullptr);
void RunServerQuery(const QString &statement, QObject *owner = nullptr);
void RenameDatabase(const QString &base, const QString &oldName, const QString &newName, QObject *owner = nullptr);
void BackUpDatabase(const QString &base, const QString &name, QObject *owner = nullptr);
void CopyDatabase(const QString &base, const QString &name, const QString &newName, QObject *owner = nullptr);
// Returns the names of the copies that the caller adds, denied, to the server list
// (only when base is ServerDBsDir) before it saves the selection registry.
QStringList MultiCopyDatabase(const QString &base, const QString &name, qint64 first, qint64 last,
                              QObject *owner = nullptr);

// How the routines start a file; ShellOpen unless a test records the starts instead.
using ScriptStarter = std::function<bool(QObject *owner, const QString &file, const QString &parameters)>;
extern ScriptStarter StartScript;
