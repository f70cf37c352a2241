#pragma once
#include <QString>

// The places on a lab computer that the commands write, for a computer known by
// name only (its room comes from RoomOfComputer), and the writes into its status
// file and record file.

QString ComputerClientFolderOf(const QString &name);     // \\name\ + RoomClientORVAPath[room]
QString ComputerDBFolderOf(const QString &name);         // \\name\ + RoomClientDBPath[room]
QString ComputerAttachFolderOf(const QString &name);     // \\name\ + RoomAttachDir[room]
QString ComputerSchoolBookFolderOf(const QString &name); // \\name\ + RoomClientSchoolBookPath[room]
QString ComputerStatusFile(const QString &name);         // client folder + StatusFileRel
QString ComputerLocalDBsFile(const QString &name);       // client folder + LocalDBsFileRel

inline const QString StatusSection = QStringLiteral("GENERAL");

// Writes key in section [name] of the record file (RecordFile names it afterwards).
void WriteRecordValue(const QString &name, const QString &key, const QString &value);
// Writes key into section GENERAL of the status file, then into the record file.
// A write that fails raises "In <file> kann nicht geschrieben werden".
void WriteStatusAndRecord(const QString &name, const QString &key, const QString &value);
