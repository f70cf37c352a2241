#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The text of the T-SQL scripts and batch files, built from values only: no file is
// read or written here. Batch lines come back with every "%" doubled, ready to be
// written; T-SQL lines with every name quoted for its place.

// --- Quoting -----------------------------------------------------------------
// "[name]" with each "]" doubled.
QString SqlBracketed(const QString &name);
// text with each "'" doubled, for use inside N'...'.
QString SqlUnicodeText(const QString &text);
// A T-SQL regular identifier: letter or "_" first, then letters, digits, "@", "$",
// "#", "_", at most 128 characters, and no reserved keyword.
bool IsRegularSqlIdentifier(const QString &name);
// The name as written after USE: bare when it is a regular identifier, else bracketed.
QString SqlUseTarget(const QString &name);
// text with each "%" doubled, so that the command shell reads it literally.
QString BatchEscaped(const QString &text);

// --- Database files ----------------------------------------------------------
// A database file has the extension .MDF, .NDF, .LDF or .IDX in any letter case.
bool IsDatabaseFile(const QString &fileName);

// SCHOOL_DATA.MDF -> {"SCHOOL", "_DATA", ".MDF"}. A name without "_" has an empty
// prefix and its whole name without extension as suffix, so that prefix + suffix
// is always the logical file name and a new prefix never merges two files.
struct DatabaseFileName {
    QString Prefix;
    QString Suffix;
    QString Ext;
};
DatabaseFileName SplitDatabaseFileName(const QString &fileName);

// Prefix of the first "..._DATA.MDF" (any case) of the list, else empty.
QString LogicalPrefixOf(const QStringList &fileNames);

// --- Attach script -----------------------------------------------------------
struct AttachScriptText {
    QStringList Sql;                          // lines to append to the script
    QStringList Ren;                          // REN lines (copy from a source folder)
    QList<QPair<QString, QString>> Renames;   // in place: file name -> new file name
};
// The attach script for database name whose files are fileNames (in listing order),
// found in base\name (fromSource false) or in a source folder (fromSource true).
AttachScriptText AttachScriptFor(const QString &base, const QString &name, const QStringList &fileNames,
                                 bool fromSource, const QString &newPrefix);

// --- Scripts -----------------------------------------------------------------
QStringList DetachScript(const QString &name);
QStringList DatabaseQueryScript(const QString &name, const QString &statement);
QStringList ServerQueryScript(const QString &statement);
// "USE {name}" and "GO", ending every attach script.
QStringList UseDatabaseLines(const QString &name);

// --- Batch files -------------------------------------------------------------
// How SQLCMD is called: program path and instance.
struct SqlCmdCall {
    QString Program;
    QString Instance;
    // "{Program}" -S {Instance} -x -i "{script}", as a batch line.
    QString Line(const QString &script) const;
    // -S {Instance} -x -i "{script}", the parameters of a direct start (-x: no
    // variable substitution in the script).
    QString Parameters(const QString &script) const;
};

// {nn}: i with leading zeros up to the number of digits of last.
QString CopyNumberText(qint64 i, qint64 last);
QString RenLine(const QString &path, const QString &newName);
QString XCopyLine(const QString &sourceFolder, const QString &targetFolder);

QStringList RemoveBatch(const SqlCmdCall &cmd, const QString &base, const QString &name);
QStringList QueryBatch(const SqlCmdCall &cmd, const QString &folder);
QStringList RenameBatch(const SqlCmdCall &cmd, const QString &base, const QString &oldName,
                        const QString &newName, const QStringList &ren);
QStringList SaveBatch(const SqlCmdCall &cmd, const QString &base, const QString &name,
                      const QString &availableDir);
QStringList CopyBatch(const SqlCmdCall &cmd, const QString &base, const QString &name, const QString &newName,
                      const QStringList &ren);
// renPerCopy[k] holds the REN lines of copy first + k (may be shorter: none).
QStringList MultiCopyBatch(const SqlCmdCall &cmd, const QString &base, const QString &name, qint64 first,
                           qint64 last, const QList<QStringList> &renPerCopy);
