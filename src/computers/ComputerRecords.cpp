/*
 * Reads and writes per-computer record files and finds a computer's folders on its network share.
 * A computer's room comes from its row in ComputerRows and selects the room's client and database
 * paths. The probes read the computer's client folder and store what they find in the record,
 * skipping writes whose value is unchanged.
 */
#include "computers/ComputerRecords.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

#include <QDateTime>

namespace {
const QString KeyLastTimeOnline = QStringLiteral("LastTimeOnline");
const QString KeyPossibleDBs = QStringLiteral("PossibleDBs");
const QString KeySchoolBookLogin = QStringLiteral("SchoolBookLogin");

// Opens the record file of name; RecordFile remembers the one opened last.
IniFile OpenRecord(const QString &name)
{
    // Every opening overwrites the global RecordFile with this record's path.
    RecordFile = ComputerRecordPath(name);
    return IniFile(RecordFile);
}

// Every record write rewrites the file and syncs it to disk. The refresh writes
// the same school-book flag and database list again and again, so an unchanged
// value is not written twice. The stamp, written first, is always written, so a
// record that cannot be written still fails the refresh.
void WriteRecordKeyIfChanged(const QString &name, const QString &key, const QString &value)
{
    IniFile record = OpenRecord(name);
    // A stored value equal to the new one is not rewritten. An empty value is always written.
    if (record.ReadString(name, key, QString()) != value || value.isEmpty())
        record.WriteString(name, key, value);
}

QString OnShare(const QString &name, const QString &path)
{
    // Builds a UNC path: name PC01 and path "a\b" give \\PC01\a\b.
    return QStringLiteral("\\\\") + name + QLatin1Char('\\') + path;
}
} // namespace

int RoomOfComputer(const QString &name)
{
    for (const ListRow &row : std::as_const(ComputerRows)) {
        // The first row with this caption and a room of 1 or more decides the room. With no such
        // row the result is 0.
        if (row.Caption == name && row.GroupId + 1 >= 1)
            return row.GroupId + 1;
    }
    return 0;
}

int RoomPathIndex(int room)
{
    // Rooms outside 0..RoomCount-1 use the paths of index 0.
    return room >= 0 && room < RoomCount ? room : 0;
}

QString ComputerClientFolder(const QString &name, int room)
{
    return OnShare(name, RoomClientORVAPath.at(RoomPathIndex(room)));
}

QString ComputerDBFolder(const QString &name, int room)
{
    return OnShare(name, RoomClientDBPath.at(RoomPathIndex(room)));
}

QString ComputerRecordPath(const QString &name)
{
    return ComputersDir + QLatin1Char('\\') + name + QStringLiteral(".ini");
}

bool IsRecordFileName(const QString &fileName)
{
    static const QString extension = QStringLiteral(".ini");
    // The extension check ignores case, so "PC01.INI" qualifies when "PC01" is a valid Windows
    // name.
    return fileName.endsWith(extension, Qt::CaseInsensitive)
        && IsValidWindowsName(fileName.left(fileName.size() - extension.size()));
}

QStringList ListRecordFiles(const QString &folder)
{
    QStringList files;
    for (const FolderEntry &e : EnumerateFolder(folder + QLatin1Char('\\'))) {
        // Directories are skipped, and bare file names are returned without the folder.
        if (!(e.Attributes & faDirectory) && IsRecordFileName(e.Name))
            files.append(e.Name);
    }
    return files;
}

QString ReadLastTimeOnline(const QString &name)
{
    return OpenRecord(name).ReadString(name, KeyLastTimeOnline, QString());
}

QString ReadRecordedDatabases(const QString &name)
{
    return OpenRecord(name).ReadString(name, KeyPossibleDBs, QString());
}

QString FormatOnlineStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("hh:mm dd.MM.yyyy"));
}

QString StampLastTimeOnline(const QString &name)
{
    const QString stamp = FormatOnlineStamp(QDateTime::currentDateTime());
    // The stamp is written on every call, with no check for an unchanged value.
    OpenRecord(name).WriteString(name, KeyLastTimeOnline, stamp);
    return stamp;
}

QString ProbeSchoolBookLogin(const QString &name)
{
    return ProbeSchoolBookLogin(name, RoomOfComputer(name));
}

QString ProbeSchoolBookLogin(const QString &name, int room)
{
    const QString client = ComputerClientFolder(name, room);
    const bool on = FileExists(client + QStringLiteral("\\KEZSchoolbookLessons.xml"));
    // The record keeps "1" or "0", while the caller receives "YES" or "NO".
    WriteRecordKeyIfChanged(name, KeySchoolBookLogin, on ? QStringLiteral("1") : QStringLiteral("0"));
    return on ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString ReadLocalDatabases(const QString &name)
{
    return ReadLocalDatabases(name, RoomOfComputer(name));
}

QString ReadLocalDatabases(const QString &name, int room)
{
    QStringList lines;
    if (!ReadTextLines(ComputerClientFolder(name, room) + LocalDBsFileRel, lines))
        return QString();
    for (QString &line : lines)
        line = TrimTrailingBlanks(line);
    const QString result = lines.join(QLatin1Char(';'));
    // The list is written only when it is non-empty and the record file already exists, so this
    // step never creates a record.
    if (!result.isEmpty() && FileExists(ComputerRecordPath(name)))
        WriteRecordKeyIfChanged(name, KeyPossibleDBs, result);
    return result;
}

QString ReadLoginDatabase(const QString &name)
{
    return ReadLoginDatabase(name, RoomOfComputer(name));
}

QString ReadLoginDatabase(const QString &name, int room)
{
    const QString status = ComputerClientFolder(name, room) + StatusFileRel;
    // A missing status file and an empty ActiveAlias both give UnknownText.
    if (!FileExists(status))
        return UnknownText;
    const QString alias = IniFile(status).ReadString(QStringLiteral("GENERAL"), QStringLiteral("ActiveAlias"), QString());
    return alias.isEmpty() ? UnknownText : alias;
}
