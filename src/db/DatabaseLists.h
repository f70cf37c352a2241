#pragma once
#include <QString>
#include <QStringList>

// The suite's list of selectable databases (section "KEZ\ALIASNAMES" of KEZ.INI),
// entries "<DBINSTANCE>:<name>".

inline const QString AliasSection = QStringLiteral("KEZ\\ALIASNAMES");
inline const QString SetupSection = QStringLiteral("KEZ\\KEZSETUPINFO");

// The suite's INI file in its server folder.
QString KezIniPath(const QString &orvaServerPath);

// True when some entry of the file equals DBINSTANCE + ":" + name, ASCII letters
// compared without case. A missing file allows nothing.
bool IsAliasListed(const QString &name, const QString &iniPath);

// Replaces the section by ALIAS0.. entries for names, in order. Never creates the file;
// a file that cannot be written is left as it is, silently.
void WriteAliasNames(const QStringList &names, const QString &iniPath);

// Upper case of the ASCII letters a..z only.
QString AsciiUpper(const QString &text);

// Refills DBFolderNames with the sub-folders of folder, in listing order; an empty
// folder path gives none.
const QStringList &ReadDatabaseFolders(const QString &folder);
