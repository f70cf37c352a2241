#include "db/DatabaseLists.h"

#include "app/GlobalVar.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "util/Tools.h"

QString KezIniPath(const QString &orvaServerPath)
{
    return orvaServerPath + QStringLiteral("\\KEZ.INI");
}

QString AsciiUpper(const QString &text)
{
    QString up = text;
    for (QChar &c : up) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return up;
}

AliasSet::AliasSet(const QString &iniPath)
{
    if (!FileExists(iniPath))
        return;
    const IniFile ini(iniPath);
    FInstance = ini.ReadString(SetupSection, QStringLiteral("DBINSTANCE"), QString());
    const QStringList values = ini.ReadSectionValues(AliasSection);
    FEntries.reserve(values.size());
    for (const QString &value : values)
        FEntries.insert(AsciiUpper(value));
}

bool AliasSet::Allows(const QString &name) const
{
    return !FEntries.isEmpty() && FEntries.contains(AsciiUpper(FInstance + QLatin1Char(':') + name));
}

bool IsAliasListed(const QString &name, const QString &iniPath)
{
    return AliasSet(iniPath).Allows(name);
}

void WriteAliasNames(const QStringList &names, const QString &iniPath)
{
    if (!FileExists(iniPath))
        return;
    IniFile ini(iniPath);
    const QString instance = ini.ReadString(SetupSection, QStringLiteral("DBINSTANCE"), QString());
    QList<QPair<QString, QString>> entries;
    entries.reserve(names.size());
    for (const QString &name : names) {
        if (IsValidWindowsName(name))
            entries.append({QStringLiteral("ALIAS") + QString::number(entries.size()), instance + QLatin1Char(':') + name});
    }
    try {
        ini.ReplaceSection(AliasSection, entries);
    } catch (const LabError &) {
        // The suite's file may be read-only for us: the registry then keeps its
        // old entries, and start-up and the menu commands go on without a word.
    }
}

void AddDatabaseFolderNames(const QString &folder, QStringList &list)
{
    // An unset folder would list the drive root: its folders are no databases,
    // and deleting one of them from the list would destroy it.
    if (folder.isEmpty())
        return;
    QStringList found;
    ListFolders(folder, found);
    for (const QString &name : std::as_const(found)) {
        if (IsValidWindowsName(name))
            list.append(name);
    }
}

const QStringList &ReadDatabaseFolders(const QString &folder)
{
    DBFolderNames.clear();
    AddDatabaseFolderNames(folder, DBFolderNames);
    return DBFolderNames;
}
