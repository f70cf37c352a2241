#pragma once
#include <QList>
#include <QString>

// A dry run: while it is on, the platform's write primitives (INI writes, file
// write/delete/rename/copy, folder create/delete) change nothing and record what
// they would have done, and where. One recorder for the whole process.

enum class DryRunOperation {
    WriteKey,       // an INI key set
    EraseSection,   // an INI section removed
    ReplaceSection, // an INI section rewritten as a whole
    WriteFile,
    DeleteFile,
    Rename,
    Copy,
    CreateFolder,
    DeleteFolder,
};

struct DryRunEntry {
    DryRunOperation Operation;
    QString Path;   // host path of the file or folder that would change
    QString Detail; // "[section] key", the rename or copy target, ...
};

void SetDryRun(bool on);
bool IsDryRun();

// Called first by a write primitive: during a dry run the entry is recorded and
// true returned, and the primitive then returns as if it had succeeded.
bool DryRunRecords(DryRunOperation operation, const QString &hostPath, const QString &detail = QString());

// The entries recorded since the last call, oldest first; the recorder is emptied.
QList<DryRunEntry> TakeDryRunEntries();

// German text of an operation, as labctl prints it.
QString DryRunOperationText(DryRunOperation operation);
