#include "db/DatabaseLists.h"

#include "app/GlobalVar.h"
#include "platform/FileSystem.h"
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

bool IsAliasListed(const QString &name, const QString &iniPath)
{
    if (!FileExists(iniPath))
        return false;
    const IniFile ini(iniPath);
    const QString instance = ini.ReadString(SetupSection, QStringLiteral("DBINSTANCE"), QString());
    const QString wanted = AsciiUpper(instance + QLatin1Char(':') + name);
    for (const QString &value : ini.ReadSectionValues(AliasSection)) {
        if (AsciiUpper(value) == wanted)
            return true;
    }
    return false;
}

void WriteAliasNames(const QStringList &names, const QString &iniPath)
{
    if (!FileExists(iniPath))
        return;
    IniFile ini(iniPath);
    const QString instance = ini.ReadString(SetupSection, QStringLiteral("DBINSTANCE"), QString());
    QList<QPair<QString, QString>> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.append({QStringLiteral("ALIAS") + QString::number(i), instance + QLatin1Char(':') + names[i]});
    try {
        ini.ReplaceSection(AliasSection, entries);
    } catch (const LabError &) {
        // The suite's file may be read-only for us: the registry then keeps its
        // old entries, and start-up and the menu commands go on without a word.
    }
}

const QStringList &ReadDatabaseFolders(const QString &folder)
{
    DBFolderNames.clear();
    // An unset folder would list the drive root: its folders are no databases,
    // and deleting one of them from the list would destroy it.
    if (!folder.isEmpty())
        ListFolders(folder, DBFolderNames);
    return DBFolderNames;
}
