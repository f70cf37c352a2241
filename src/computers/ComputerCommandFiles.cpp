#include "computers/ComputerCommandFiles.h"

#include "app/GlobalVar.h"
#include "computers/ComputerRecords.h"
#include "platform/IniFile.h"

namespace {
QString OnShare(const QString &name, const RoomPaths &paths)
{
    return QStringLiteral("\\\\") + name + QLatin1Char('\\') + paths.at(RoomPathIndex(RoomOfComputer(name)));
}
} // namespace

QString ComputerClientFolderOf(const QString &name)
{
    return OnShare(name, RoomClientORVAPath);
}

QString ComputerDBFolderOf(const QString &name)
{
    return OnShare(name, RoomClientDBPath);
}

QString ComputerAttachFolderOf(const QString &name)
{
    return OnShare(name, RoomAttachDir);
}

QString ComputerSchoolBookFolderOf(const QString &name)
{
    return OnShare(name, RoomClientSchoolBookPath);
}

QString ComputerStatusFile(const QString &name)
{
    return ComputerClientFolderOf(name) + StatusFileRel;
}

QString ComputerLocalDBsFile(const QString &name)
{
    return ComputerClientFolderOf(name) + LocalDBsFileRel;
}

void WriteRecordValue(const QString &name, const QString &key, const QString &value)
{
    // RecordFile is global and keeps this computer's record path after the call.
    RecordFile = ComputerRecordPath(name);
    IniFile(RecordFile).WriteString(name, key, value);
}

void WriteStatusAndRecord(const QString &name, const QString &key, const QString &value)
{
    // The status file is written before the record file, so a failing status write leaves the
    // record untouched.
    IniFile(ComputerStatusFile(name)).WriteString(StatusSection, key, value);
    WriteRecordValue(name, key, value);
}
