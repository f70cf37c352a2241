#pragma once
#include <QString>
#include <QStringList>

// Local databases on the lab computers and their client software, exchanged as
// files: a provided database is copied into the computer's attach folder with a
// ready file beside it; a database to drop is appended to the detach list; the
// local-database list file is deleted to ask the computer for a fresh one.

// Copies every listed file from source to target (created if missing, one level),
// overwriting; a failing copy is skipped. The window keeps painting during long
// copies. False (and nothing done) for an empty list.
bool CopyListedFiles(const QStringList &files, const QString &source, const QString &target);

// Deletes the computer's local-database list file; true when it existed.
bool RequestLocalDatabaseList(const QString &name);

// The lines of the ready file for database copied to the computer of that name.
QStringList ReadyFileLines(const QString &database, const QStringList &files, const QString &name);
// Copies ClientDBsDir\database into the computer's attach folder and writes the
// ready file after the files. False when the computer has no database folder.
bool CopyDatabaseToComputer(const QString &database, const QString &name);

// PossibleDBs without the entries equal to database (case-sensitive), order kept.
QString PossibleDBsWithout(const QString &possibleDBs, const QString &database);
// Appends database to the detach list (in the encoding the file has) unless it
// stands there already in any letter case (then false), and drops it from
// PossibleDBs in the record file, the status file and the local-database list file.
bool QueueDatabaseDetach(const QString &database, const QString &name);

// Data update into the school-book folder, software update over the client folder.
// False when the client folder is missing.
bool UpdateClientSoftware(const QString &name);

// The loops ("setting...", "copying...", "detaching...", "copying..."), each
// logged and reported under action (empty: the window's text for the item).
bool QueryLocalDatabasesOnSelected(const QStringList &selectedRows, const QStringList &names,
                                   const QString &action = QString());
bool AddLocalDatabaseOnSelected(const QString &database, const QStringList &selectedRows, const QStringList &names,
                                const QString &action = QString());
bool RemoveLocalDatabaseOnSelected(const QString &database, const QStringList &selectedRows,
                                   const QStringList &names, const QString &action = QString());
bool UpdateClientSoftwareOnSelected(const QStringList &selectedRows, const QStringList &names,
                                    const QString &action = QString());
