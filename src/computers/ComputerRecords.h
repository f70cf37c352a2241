#pragma once
#include <QString>
#include <QStringList>

class IniFile;

// A lab computer's record file (ComputersDir\<name>.ini, section [<name>]) and
// the places on the computer, all reached through its network share.

// Room number of the first row of ComputerRows captioned name (case-sensitive)
// that has a room; 0 when there is none.
int RoomOfComputer(const QString &name);
// Index into the room path arrays: the room itself for 0..20, else 0 (general).
int RoomPathIndex(int room);

QString ComputerClientFolder(const QString &name, int room); // \\name\ + RoomClientORVAPath
QString ComputerDBFolder(const QString &name, int room);     // \\name\ + RoomClientDBPath
QString ComputerRecordPath(const QString &name);             // ComputersDir\name.ini

// Whether a listed file can be a record: "<name>.ini" (the extension in any letter
// case) with a name Windows could hold (IsValidWindowsName). The name becomes a
// computer's network name and part of paths on its share and in the program folder.
bool IsRecordFileName(const QString &fileName);
// The record files of a record folder (files only, no folders), in listing order.
QStringList ListRecordFiles(const QString &folder);

// Record keys; a missing file, section or key reads as empty.
QString ReadLastTimeOnline(const QString &name);
QString ReadRecordedDatabases(const QString &name);
// Writes the current local time as LastTimeOnline ("hh:nn dd.mm.yyyy") and returns it.
QString StampLastTimeOnline(const QString &name);
// The time text of a stamp.
QString FormatOnlineStamp(const class QDateTime &when);

// "YES" when the client folder holds the school-book lessons file, else "NO";
// records SchoolBookLogin "1" or "0".
QString ProbeSchoolBookLogin(const QString &name);
// The same three with the room RoomOfComputer gave already (one look-up, not three).
QString ProbeSchoolBookLogin(const QString &name, int room);
QString ReadLocalDatabases(const QString &name, int room);
QString ReadLoginDatabase(const QString &name, int room);
// The lines of the computer's local-database list file, trailing blanks removed,
// joined with ";"; empty when the file is missing. A non-empty result is recorded
// as PossibleDBs when the record file exists.
QString ReadLocalDatabases(const QString &name);
// ActiveAlias of the computer's status file, "?" when missing or empty.
QString ReadLoginDatabase(const QString &name);
