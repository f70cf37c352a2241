/*
 * Reads the room and class lists of Groups.ini and writes one record file for each member named
 * for a group. LoadGroupsFile first seeds a missing file with four example rooms and four example
 * classes, then reads each section. GroupComboEntries turns both lists into "key=name" texts.
 * CreateGroupMembers takes one of those texts apart again to choose the target folder, the value
 * name and the number written into each member file.
 */
#include "config/Groups.h"

#include "app/GlobalVar.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

namespace {
// Counts up from 1 and stops at the first missing or empty value. With Room1, Room2 and Room4 set,
// only two entries come back; an empty Room1 gives none. Each entry keeps its key's number.
QList<GroupEntry> ReadNumbered(const IniFile &ini, const QString &section, const QString &prefix)
{
    QList<GroupEntry> entries;
    for (int n = 1;; ++n) {
        const QString name = ini.ReadString(section, prefix + QString::number(n), QString());
        if (name.isEmpty())
            break;
        entries.append({n, name});
    }
    return entries;
}

// Writes Room1..Room4 as "EDV-Saal 1".."EDV-Saal 4" and Class1..Class4 as the four class names, in
// that order.
void CreateGroupsFile(IniFile &ini)
{
    for (int n = 1; n <= 4; ++n)
        ini.WriteString(QStringLiteral("Rooms"), QStringLiteral("Room") + QString::number(n),
                        QStringLiteral("EDV-Saal ") + QString::number(n));
    const QString classes[] = {QStringLiteral("2AK"), QStringLiteral("2BK"), QStringLiteral("4AK"),
                               QStringLiteral("4BK")};
    for (int n = 1; n <= 4; ++n)
        ini.WriteString(QStringLiteral("Classes"), QStringLiteral("Class") + QString::number(n), classes[n - 1]);
}
} // namespace

GroupLists LoadGroupsFile(const QString &groupsFile)
{
    // The ini object exists before the existence check, so a newly seeded file is read back
    // through the same object.
    IniFile ini(groupsFile);
    if (!FileExists(groupsFile))
        CreateGroupsFile(ini);
    return {ReadNumbered(ini, QStringLiteral("Rooms"), QStringLiteral("Room")),
            ReadNumbered(ini, QStringLiteral("Classes"), QStringLiteral("Class"))};
}

QStringList GroupComboEntries(const GroupLists &groups)
{
    QStringList entries;
    for (const GroupEntry &e : groups.Rooms)
        entries << QStringLiteral("Room") + QString::number(e.Number) + QLatin1Char('=') + e.Name;
    for (const GroupEntry &e : groups.Classes)
        entries << QStringLiteral("Class") + QString::number(e.Number) + QLatin1Char('=') + e.Name;
    return entries;
}

void CreateGroupMembers(const QString &comboEntry, const QStringList &lines)
{
    // The key is the text before the first '='; for "Class2=2BK" it is "Class2".
    const QString key = CopyFromTo(comboEntry, 1, FindCharFromLeft(QLatin1Char('='), comboEntry) - 1);
    // Only the first letter decides: every key that does not begin with 'R' is treated as a class.
    const bool room = key.startsWith(QLatin1Char('R'));
    const QString folder = room ? ComputersDir : UsersDir;
    const QString valueName = room ? QStringLiteral("Room") : QStringLiteral("Class");
    // 5 and 6 are the positions just past "Room" and "Class" counting from 1, so "Room3" gives "3"
    // and "Class12" gives "12".
    const QString number = CopyFromTo(key, room ? 5 : 6, 0);
    for (const QString &name : lines) {
        // Empty lines, such as the one after a trailing newline, are skipped.
        if (name.isEmpty())
            continue;
        const QString file = folder + QLatin1Char('\\') + name + QStringLiteral(".ini");
        // A name is one file in the folder, never a path.
        if (name.contains(QLatin1String("..")) || !IsValidWindowsName(name + QStringLiteral(".ini")))
            throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(file, InvalidNameMessage),
                           ErrorClass::FCreate);
        // An existing member file keeps its contents, even when it names another group.
        if (!FileExists(file))
            WriteAnsiLines(file, {QLatin1Char('[') + name + QLatin1Char(']'), valueName + QLatin1Char('=') + number});
    }
}
