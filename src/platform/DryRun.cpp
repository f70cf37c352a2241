/*
 * Keeps one process-wide dry-run switch and the list of operations recorded while it is on. The
 * switch is an atomic flag read without a lock, while the list is guarded by a mutex, so write
 * primitives on several threads can record at once. DryRunRecords checks the switch and appends;
 * TakeDryRunEntries hands the list over and empties it. Turning the switch off does not clear
 * entries already recorded.
 */
#include "platform/DryRun.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <utility>

namespace {
// Read and written without the mutex; only Entries needs it.
std::atomic<bool> Active{false};
QMutex EntriesMutex;
QList<DryRunEntry> Entries;
} // namespace

void SetDryRun(bool on)
{
    Active = on;
}

bool IsDryRun()
{
    return Active;
}

bool DryRunRecords(DryRunOperation operation, const QString &hostPath, const QString &detail)
{
    // Outside a dry run nothing is recorded and the caller goes on to do the real work.
    if (!Active)
        return false;
    const QMutexLocker lock(&EntriesMutex);
    Entries.append({operation, hostPath, detail});
    return true;
}

QList<DryRunEntry> TakeDryRunEntries()
{
    const QMutexLocker lock(&EntriesMutex);
    // The whole list goes to the caller and an empty one is left, so each entry is taken once.
    return std::exchange(Entries, {});
}

QString DryRunOperationText(DryRunOperation operation)
{
    switch (operation) {
    case DryRunOperation::WriteKey: return QStringLiteral("Schlüssel schreiben");
    case DryRunOperation::EraseSection: return QStringLiteral("Abschnitt löschen");
    case DryRunOperation::ReplaceSection: return QStringLiteral("Abschnitt ersetzen");
    case DryRunOperation::WriteFile: return QStringLiteral("Datei schreiben");
    case DryRunOperation::DeleteFile: return QStringLiteral("Datei löschen");
    case DryRunOperation::Rename: return QStringLiteral("umbenennen");
    case DryRunOperation::Copy: return QStringLiteral("kopieren");
    case DryRunOperation::CreateFolder: return QStringLiteral("Ordner anlegen");
    case DryRunOperation::DeleteFolder: return QStringLiteral("Ordner löschen");
    }
    // Reached only for a value outside the enumerators; the caller then gets an empty text.
    return QString();
}
