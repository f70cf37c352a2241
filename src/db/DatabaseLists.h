#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The suite's list of selectable databases (section "KEZ\ALIASNAMES" of KEZ.INI),
// entries "<DBINSTANCE>:<name>".

inline const QString AliasSection = QStringLiteral("KEZ\\ALIASNAMES");
inline const QString SetupSection = QStringLiteral("KEZ\\KEZSETUPINFO");

// The suite's INI file in its server folder.
QString KezIniPath(const QString &orvaServerPath);

// The entries of the file, read once, for asking about many names. A missing file
// allows nothing.
class AliasSet {
public:
    explicit AliasSet(const QString &iniPath);
    // True when some entry equals DBINSTANCE + ":" + name, ASCII letters compared
    // without case.
    bool Allows(const QString &name) const;

private:
    QString FInstance;
    QSet<QString> FEntries; // upper case (ASCII letters)
};

// AliasSet(iniPath).Allows(name).
bool IsAliasListed(const QString &name, const QString &iniPath);

// Replaces the section by ALIAS0.. entries for names, in order, in one rewrite of
// the file; a name Windows could not hold as a folder gets no entry. Never creates
// the file; a file that cannot be written is left as it is, silently.
void WriteAliasNames(const QStringList &names, const QString &iniPath);

// Upper case of the ASCII letters a..z only.
QString AsciiUpper(const QString &text);

// Adds to list the sub-folders of folder that can be databases, in listing order:
// a folder whose name Windows could not hold (see IsValidWindowsName) is left out,
// as its name would reach scripts, batches and paths. An empty folder path adds none.
void AddDatabaseFolderNames(const QString &folder, QStringList &list);

// Refills DBFolderNames through AddDatabaseFolderNames.
const QStringList &ReadDatabaseFolders(const QString &folder);
