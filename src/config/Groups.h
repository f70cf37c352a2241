#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Rooms and classes of Groups.ini: numbered from 1 without gaps.
struct GroupEntry {
    int Number;
    QString Name;
};
struct GroupLists {
    QList<GroupEntry> Rooms;
    QList<GroupEntry> Classes;
};

// Creates Groups.ini with its example entries when missing, then reads the rooms
// and classes up to the first gap.
GroupLists LoadGroupsFile(const QString &groupsFile);

// The combo box entries: "Room<n>=<name>" for every room, then "Class<n>=<name>".
QStringList GroupComboEntries(const GroupLists &groups);

// Writes the two-line record file for each non-empty line (existing files are left
// untouched), for the combo entry chosen. A line that is no valid file name, or
// one that would reach outside the folder, raises
// "Datei "<file>" kann nicht erstellt werden. <reason>"; files of earlier lines stay.
void CreateGroupMembers(const QString &comboEntry, const QStringList &lines);
