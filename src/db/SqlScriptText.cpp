/*
 * Builds the text of the T-SQL attach, detach and query scripts and the command-shell batch lines
 * that run them, as strings only. The quoting helpers at the top serve everything below: names go
 * through SqlBracketed or SqlUseTarget, string literals through SqlUnicodeText, and each finished
 * batch line goes through BatchEscaped. AttachScriptFor splits each database file name with
 * SplitDatabaseFileName. When a new prefix is requested, it returns rename lines or rename pairs
 * together with ALTER DATABASE MODIFY FILE statements that rename the logical files after the
 * attach. The batch builders join SqlCmdCall lines with REN, XCOPY, RD and DEL lines in the order
 * they must run.
 */
#include "db/SqlScriptText.h"

#include "util/Tools.h"

#include <QSet>

namespace {
const QString Go = QStringLiteral("GO");
const QString UseMaster = QStringLiteral("USE [master]");

// Reserved keywords of T-SQL: such a name must be bracketed even when its
// characters would do.
const QSet<QString> &SqlReservedWords()
{
    // Built once, on the first call, from the space-separated list; initialisation of a
    // function-local static is thread-safe in C++11.
    static const QSet<QString> words = [] {
        const QString all = QStringLiteral(
            "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BACKUP BEGIN BETWEEN BREAK BROWSE BULK BY CASCADE CASE "
            "CHECK CHECKPOINT CLOSE CLUSTERED COALESCE COLLATE COLUMN COMMIT COMPUTE CONSTRAINT CONTAINS "
            "CONTAINSTABLE CONTINUE CONVERT CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP "
            "CURRENT_USER CURSOR DATABASE DBCC DEALLOCATE DECLARE DEFAULT DELETE DENY DESC DISK DISTINCT "
            "DISTRIBUTED DOUBLE DROP DUMP ELSE END ERRLVL ESCAPE EXCEPT EXEC EXECUTE EXISTS EXIT EXTERNAL FETCH "
            "FILE FILLFACTOR FOR FOREIGN FREETEXT FREETEXTTABLE FROM FULL FUNCTION GOTO GRANT GROUP HAVING "
            "HOLDLOCK IDENTITY IDENTITY_INSERT IDENTITYCOL IF IN INDEX INNER INSERT INTERSECT INTO IS JOIN KEY "
            "KILL LEFT LIKE LINENO LOAD MERGE NATIONAL NOCHECK NONCLUSTERED NOT NULL NULLIF OF OFF OFFSETS ON "
            "OPEN OPENDATASOURCE OPENQUERY OPENROWSET OPENXML OPTION OR ORDER OUTER OVER PERCENT PIVOT PLAN "
            "PRECISION PRIMARY PRINT PROC PROCEDURE PUBLIC RAISERROR READ READTEXT RECONFIGURE REFERENCES "
            "REPLICATION RESTORE RESTRICT RETURN REVERT REVOKE RIGHT ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE "
            "SCHEMA SECURITYAUDIT SELECT SEMANTICKEYPHRASETABLE SEMANTICSIMILARITYDETAILSTABLE "
            "SEMANTICSIMILARITYTABLE SESSION_USER SET SETUSER SHUTDOWN SOME STATISTICS SYSTEM_USER TABLE "
            "TABLESAMPLE TEXTSIZE THEN TO TOP TRAN TRANSACTION TRIGGER TRUNCATE TRY_CONVERT TSEQUAL UNION "
            "UNIQUE UNPIVOT UPDATE UPDATETEXT USE USER VALUES VARYING VIEW WAITFOR WHEN WHERE WHILE WITH "
            "WITHIN WRITETEXT");
        const QStringList list = all.split(QLatin1Char(' '));
        // Only upper-case entries are needed, because IsRegularSqlIdentifier upper-cases the name
        // before the lookup.
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

QString SqlBracketed(const QString &name)
{
    QString inner = name;
    // Inside a bracketed name a "]" is written as "]]", so "a]b" becomes "[a]]b]"; without this
    // the bracket would close early.
    inner.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString SqlUnicodeText(const QString &text)
{
    QString t = text;
    // Only the quote is doubled, e.g. "O'Neil" becomes "O''Neil"; the caller writes the
    // surrounding N'...'.
    return t.replace(QLatin1Char('\''), QLatin1String("''"));
}

bool IsRegularSqlIdentifier(const QString &name)
{
    // 128 characters is the T-SQL limit for an identifier.
    if (name.isEmpty() || name.size() > 128)
        return false;
    // QChar::isLetter is Unicode-aware, so non-ASCII letters are accepted as the first character.
    if (!name.at(0).isLetter() && name.at(0) != QLatin1Char('_'))
        return false;
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && !QStringLiteral("@$#_").contains(c))
            return false;
    }
    // Upper-casing first makes "select" be refused just like "SELECT".
    return !SqlReservedWords().contains(name.toUpper());
}

QString SqlUseTarget(const QString &name)
{
    // "School" stays bare, "My DB" becomes "[My DB]", and "Order" becomes "[Order]" because it is
    // a reserved word.
    return IsRegularSqlIdentifier(name) ? name : SqlBracketed(name);
}

QString BatchEscaped(const QString &text)
{
    QString t = text;
    // The command shell reads "%%" in a batch file as one literal "%", so "100%" becomes "100%%".
    // Each batch line builder below calls this last, after quoting.
    return t.replace(QLatin1Char('%'), QLatin1String("%%"));
}

bool IsDatabaseFile(const QString &fileName)
{
    // lastIndexOf makes "a.b.mdf" yield ".mdf"; a name without a dot is never a database file.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot).toUpper();
    return ext == QLatin1String(".MDF") || ext == QLatin1String(".NDF") || ext == QLatin1String(".LDF")
        || ext == QLatin1String(".IDX");
}

DatabaseFileName SplitDatabaseFileName(const QString &fileName)
{
    qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Without a dot the extension is empty and the whole name is the stem.
    if (dot < 0)
        dot = fileName.size();
    // The search for "_" starts just before the dot, so an underscore in the extension is ignored;
    // a dot at 0 leaves no stem to search. "SCHOOL_DATA.MDF": dot 11, underscore 6.
    const qsizetype underscore = dot > 0 ? fileName.lastIndexOf(QLatin1Char('_'), dot - 1) : -1;
    DatabaseFileName parts;
    parts.Ext = fileName.mid(dot);
    if (underscore < 0) {
        // No underscore: empty prefix, whole stem as suffix, so prefix + suffix still equals the
        // stem.
        parts.Suffix = fileName.left(dot);
        return parts;
    }
    parts.Prefix = fileName.left(underscore);
    // The suffix keeps its leading "_", so Prefix + Suffix + Ext rebuilds the name exactly: mid(6,
    // 5) gives "_DATA".
    parts.Suffix = fileName.mid(underscore, dot - underscore);
    return parts;
}

QString LogicalPrefixOf(const QStringList &fileNames)
{
    for (const QString &f : fileNames) {
        const DatabaseFileName parts = SplitDatabaseFileName(f);
        // The first match wins; an empty result makes AttachScriptFor rename nothing.
        if (parts.Ext.toUpper() == QLatin1String(".MDF") && parts.Suffix.toUpper() == QLatin1String("_DATA"))
            return parts.Prefix;
    }
    return QString();
}

AttachScriptText AttachScriptFor(const QString &base, const QString &name, const QStringList &fileNames,
                                 bool fromSource, const QString &newPrefix)
{
    AttachScriptText out;
    QStringList files;
    for (const QString &f : fileNames) {
        // Only data, log and index files go into CREATE DATABASE; other files in the folder are
        // skipped.
        if (IsDatabaseFile(f))
            files << f;
    }
    // Without a database file the result stays empty: no SQL, no REN lines, no renames.
    if (files.isEmpty())
        return out;
    // The FILENAME paths and the REN paths both use base\name, also when the files were listed
    // from a source folder.
    const QString folder = base + QLatin1Char('\\') + name;
    out.Sql << UseMaster << Go << QStringLiteral("CREATE DATABASE ") + SqlBracketed(name) + QStringLiteral(" ON");
    QStringList alters;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString file = files.at(i);
        const DatabaseFileName parts = SplitDatabaseFileName(file);
        // Files that already carry the new prefix are left alone, and an empty newPrefix turns
        // renaming off.
        if (!newPrefix.isEmpty() && parts.Prefix != newPrefix) {
            // Prefix "OLD", new prefix "NEW": "OLD_DATA.MDF" becomes "NEW_DATA.MDF".
            const QString newFile = newPrefix + parts.Suffix + parts.Ext;
            // From a source folder the files are not in base\name yet, so a REN line is emitted
            // for the batch to run after its copy. In place, the pair is returned for the caller
            // to rename at once.
            if (fromSource)
                out.Ren << RenLine(folder + QLatin1Char('\\') + file, newFile);
            else
                out.Renames.append({file, newFile});
            // The logical name is prefix + suffix without the extension; after the attach it is
            // renamed to new prefix + the same suffix.
            alters << QStringLiteral("ALTER DATABASE ") + SqlBracketed(name) + QStringLiteral(" MODIFY FILE (NAME=N'")
                    + SqlUnicodeText(parts.Prefix + parts.Suffix) + QStringLiteral("', NEWNAME=N'")
                    + SqlUnicodeText(newPrefix + parts.Suffix) + QStringLiteral("')");
            // The FILENAME below must name the file as it will exist on disk when the attach runs.
            file = newFile;
        }
        // Every file entry except the last ends with a comma, as the ON list of CREATE DATABASE
        // requires.
        const QString comma = i + 1 < files.size() ? QStringLiteral(",") : QString();
        out.Sql << QStringLiteral("( FILENAME = N'") + SqlUnicodeText(folder + QLatin1Char('\\') + file)
                + QStringLiteral("' )") + comma;
    }
    out.Sql << QStringLiteral("FOR ATTACH ;") << Go;
    // The MODIFY FILE statements run inside the attached database, after the batch ended by GO.
    if (!alters.isEmpty())
        out.Sql << UseDatabaseLines(name) << alters << Go;
    return out;
}

QStringList DetachScript(const QString &name)
{
    // Single-user mode with immediate rollback ends other connections so that sp_detach_db can
    // proceed. The name is bracketed in ALTER and passed as a Unicode literal to the procedure.
    return {UseMaster,
            Go,
            QStringLiteral("ALTER DATABASE ") + SqlBracketed(name) + QStringLiteral(" SET  SINGLE_USER WITH ROLLBACK IMMEDIATE"),
            Go,
            UseMaster,
            Go,
            QStringLiteral("EXEC master.dbo.sp_detach_db @dbname = N'") + SqlUnicodeText(name) + QLatin1Char('\''),
            Go};
}

QStringList DatabaseQueryScript(const QString &name, const QString &statement)
{
    // This USE always brackets the name, unlike UseDatabaseLines.
    return {QStringLiteral("USE ") + SqlBracketed(name), Go, statement, Go};
}

QStringList ServerQueryScript(const QString &statement)
{
    return {statement, Go};
}

QStringList UseDatabaseLines(const QString &name)
{
    return {QStringLiteral("USE ") + SqlUseTarget(name), Go};
}

QString SqlCmdCall::Line(const QString &script) const
{
    // The escaping covers the whole line, so "%" in the program path or the script path is doubled
    // too.
    return BatchEscaped(Quoted(Program) + QLatin1Char(' ') + Parameters(script));
}

QString SqlCmdCall::Parameters(const QString &script) const
{
    // The script path is quoted: a database name may hold blanks. -x: a name may
    // hold "$(", which SQLCMD would otherwise replace by one of its variables.
    return QStringLiteral("-S ") + Instance + QStringLiteral(" -x -i ") + Quoted(script);
}

QString CopyNumberText(qint64 i, qint64 last)
{
    // The width is the number of digits of last, e.g. 2 for last 12.
    return ZeroPadNumber(static_cast<int>(QString::number(last).size()), i);
}

QString RenLine(const QString &path, const QString &newName)
{
    return BatchEscaped(QStringLiteral("REN ") + Quoted(path) + QLatin1Char(' ') + Quoted(newName));
}

QString XCopyLine(const QString &sourceFolder, const QString &targetFolder)
{
    // "\*.*" takes every file of the folder, the trailing backslash marks the target as a folder,
    // and /Y overwrites without asking.
    return BatchEscaped(QStringLiteral("XCOPY ") + Quoted(sourceFolder + QStringLiteral("\\*.*")) + QLatin1Char(' ')
                        + Quoted(targetFolder + QLatin1Char('\\')) + QStringLiteral(" /Y"));
}

// Detaches through SQLDisCon.txt before RD /S /Q deletes the folder tree without prompting.
QStringList RemoveBatch(const SqlCmdCall &cmd, const QString &base, const QString &name)
{
    // Quoted, or a name with blanks would remove other folders.
    return {cmd.Line(base + QStringLiteral("\\SQLDisCon.txt")),
            BatchEscaped(QStringLiteral("RD ") + Quoted(base + QLatin1Char('\\') + name) + QStringLiteral(" /S /Q"))};
}

QStringList QueryBatch(const SqlCmdCall &cmd, const QString &folder)
{
    const QString script = folder + QStringLiteral("\\SQLQuery.txt");
    return {cmd.Line(script), BatchEscaped(QStringLiteral("DEL ") + Quoted(script))};
}

QStringList RenameBatch(const SqlCmdCall &cmd, const QString &base, const QString &oldName,
                        const QString &newName, const QStringList &ren)
{
    // The REN lines name files in base\newName, so they must follow the folder rename; the attach
    // from SQLCon.txt runs last.
    QStringList lines{cmd.Line(base + QStringLiteral("\\SQLDisCon.txt")),
                      RenLine(base + QLatin1Char('\\') + oldName, newName)};
    lines << ren << cmd.Line(base + QStringLiteral("\\SQLCon.txt"));
    return lines;
}

QStringList SaveBatch(const SqlCmdCall &cmd, const QString &base, const QString &name,
                      const QString &availableDir)
{
    // Detaches so the files are free, copies the folder to availableDir, then attaches the
    // database again.
    return {cmd.Line(base + QStringLiteral("\\SQLDisCon.txt")),
            XCopyLine(base + QLatin1Char('\\') + name, availableDir + QLatin1Char('\\') + name),
            cmd.Line(base + QStringLiteral("\\SQLCon.txt"))};
}

QStringList CopyBatch(const SqlCmdCall &cmd, const QString &base, const QString &name, const QString &newName,
                      const QStringList &ren)
{
    // The REN lines fix the copy's file names before SQLCon1 re-attaches the original and SQLCon2
    // attaches the copy.
    QStringList lines{cmd.Line(base + QStringLiteral("\\SQLDisCon.txt")),
                      XCopyLine(base + QLatin1Char('\\') + name, base + QLatin1Char('\\') + newName)};
    lines << ren << cmd.Line(base + QStringLiteral("\\SQLCon1.txt")) << cmd.Line(base + QStringLiteral("\\SQLCon2.txt"));
    return lines;
}

QStringList MultiCopyBatch(const SqlCmdCall &cmd, const QString &base, const QString &name, qint64 first,
                           qint64 last, const QList<QStringList> &renPerCopy)
{
    QStringList lines{QStringLiteral("@ECHO OFF"), cmd.Line(base + QStringLiteral("\\SQLDisCon.txt"))};
    // Used only in the progress lines; first 1, last 3 gives "1 of 3" through "3 of 3".
    const qint64 count = last - first + 1;
    // When first >= last no copy step is written, and the batch only detaches and re-attaches the
    // original.
    for (qint64 i = first; first < last && i <= last; ++i) {
        const QString nn = CopyNumberText(i, last);
        const qint64 k = i - first + 1;
        lines << QStringLiteral("ECHO.")
              << QStringLiteral("ECHO =================   Aufgabe %1 von %2   ==================").arg(k).arg(count)
              << QStringLiteral("ECHO.")
              << XCopyLine(base + QLatin1Char('\\') + name, base + QLatin1Char('\\') + name + nn);
        // Copies past the end of renPerCopy get no REN lines.
        if (k - 1 < renPerCopy.size())
            lines << renPerCopy.at(k - 1);
        lines << cmd.Line(base + QStringLiteral("\\SQLCon") + nn + QStringLiteral(".txt"));
    }
    // The original is re-attached after all copies.
    lines << cmd.Line(base + QStringLiteral("\\SQLCon.txt"));
    return lines;
}
