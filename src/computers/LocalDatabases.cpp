/*
 * Carries out the local-database and client-update commands by writing files on each computer's
 * share. A database is copied into the attach folder with a Ready file written last. A database to
 * drop is appended to Work\Detach.ini and removed from PossibleDBs wherever that list is kept. The
 * local-database list file is deleted to ask the computer for a new one. The per-computer steps
 * are plain functions. The OnSelected functions run them through RunComputerCommand, or through
 * RunCheckedComputerCommand, whose step returns an empty reason on success or a "folder not found"
 * reason.
 */
#include "computers/LocalDatabases.h"

#include "app/GlobalVar.h"
#include "computers/ComputerCommandFiles.h"
#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/ComputerRefresh.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

#include <QFile>

namespace {
const QString KeyPossibleDBs = QStringLiteral("PossibleDBs");

QString DetachListFile(const QString &name)
{
    return ComputerClientFolderOf(name) + QStringLiteral("\\Work\\Detach.ini");
}

QByteArray ReadBytes(const QString &windowsPath)
{
    QFile file(HostPath(windowsPath));
    // A missing or unreadable file gives empty bytes, which then read as a file with no lines.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines as the text holds them; CR, LF and CR LF end a line.
QStringList SplitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line end, or the empty text
    // The text after the last line end is the last line. For example, "a\r\nb" becomes "a\nb",
    // splits into "a" and "b", loses "b" to removeLast, and gets "b" back here; "a\n" gives just
    // "a", and "" gives no lines.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        lines.append(text.section(QLatin1Char('\n'), -1));
    return lines;
}

void SaveBytes(const QString &windowsPath, const QByteArray &bytes)
{
    QString reason;
    // The whole file is replaced in one step or not at all; a failure raises an FCreate error with
    // the path and the reason.
    if (!WriteFileAtomic(HostPath(windowsPath), bytes, &reason))
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(windowsPath, reason),
                       ErrorClass::FCreate);
}

// Saves lines with CR LF after each, in the encoding the file had (a new file is ANSI),
// whatever line ends it had before.
void SaveLines(const QString &windowsPath, const QStringList &lines, TextEncoding encoding)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    SaveBytes(windowsPath, EncodeText(text, encoding));
}

bool ListsName(const QStringList &lines, const QString &database)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // Comparison ignores letter case, so "Demo" and "DEMO" count as the same database.
        if (lines.at(i).compare(database, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// PossibleDBs without database, into the record file, the status file and the
// computer's list file, each where it is kept.
void DropFromPossibleDBs(const QString &database, const QString &name)
{
    // The record file is the source of the list; an empty or missing PossibleDBs leaves the status
    // file and the list file unchanged too.
    const QString possible = IniFile(ComputerRecordPath(name)).ReadString(name, KeyPossibleDBs, QString());
    if (possible.isEmpty())
        return;
    const QString rest = PossibleDBsWithout(possible, database);
    WriteRecordValue(name, KeyPossibleDBs, rest);
    // The status file and the list file are only updated when they already exist; neither is
    // created here.
    if (FileExists(ComputerStatusFile(name)))
        IniFile(ComputerStatusFile(name)).WriteString(StatusSection, KeyPossibleDBs, rest);
    if (FileExists(ComputerLocalDBsFile(name))) {
        QStringList entries;
        SplitAtSeparator(rest, QLatin1Char(';'), entries);
        WriteAnsiLines(ComputerLocalDBsFile(name), entries);
    }
}
} // namespace

bool CopyListedFiles(const QStringList &files, const QString &source, const QString &target)
{
    // An empty list returns before the target folder is created.
    if (files.isEmpty())
        return false;
    if (!DirectoryExists(target))
        CreateDir(target);
    for (const QString &file : files) {
        const QString tail = QLatin1Char('\\') + file;
        // ProcessPendingEvents is passed so the window keeps painting while a large file is copied
        // piece by piece.
        CopyFileInPieces(source + tail, target + tail, ProcessPendingEvents);
        ProcessPendingEvents();
    }
    return true;
}

bool RequestLocalDatabaseList(const QString &name)
{
    const QString list = ComputerLocalDBsFile(name);
    // A missing list file is not an error: it returns false and nothing is deleted.
    if (!FileExists(list))
        return false;
    DeleteFileAt(list);
    return true;
}

QStringList ReadyFileLines(const QString &database, const QStringList &files, const QString &name)
{
    // The file lists the source path, a "Quell-Dateien:" label, one line per copied file, a blank
    // line and the target. Two files give six lines.
    QStringList lines{QStringLiteral("Quell-Pfad:    ") + ClientDBsDir + QLatin1Char('\\') + database,
                      QStringLiteral("Quell-Dateien: ")};
    lines += files;
    lines << QString() << QStringLiteral("Ziel: ") + ComputerAttachFolderOf(name) + QLatin1Char('\\') + database;
    return lines;
}

bool CopyDatabaseToComputer(const QString &database, const QString &name)
{
    // Without the computer's database folder nothing is created, and the caller reports that
    // folder as missing.
    if (!DirectoryExists(ComputerDBFolderOf(name)))
        return false;
    const QString attach = ComputerAttachFolderOf(name);
    const QString target = attach + QLatin1Char('\\') + database;
    // Attach and target are created one level at a time, parent first, because CreateDir makes a
    // single folder.
    if (!DirectoryExists(attach))
        CreateDir(attach);
    if (!DirectoryExists(target))
        CreateDir(target);
    const QString source = ClientDBsDir + QLatin1Char('\\') + database;
    QStringList files;
    ListFiles(source, files);
    // An empty source folder copies nothing but still gets its Ready file.
    CopyListedFiles(files, source, target);
    // Written last: its presence tells the computer that the copy is complete.
    WriteAnsiLines(target + QStringLiteral("\\Ready"), ReadyFileLines(database, files, name));
    return true;
}

QString PossibleDBsWithout(const QString &possibleDBs, const QString &database)
{
    QStringList entries;
    SplitAtSeparator(possibleDBs, QLatin1Char(';'), entries);
    // Built from the last entry to the first: an empty entry only counts once
    // something follows it.
    QString rest;
    // For example, with entries A, an empty one and C, dropping C gives "A" and drops the empty
    // entry, while dropping nothing gives "A;;C".
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i) != database)
            rest = rest.isEmpty() ? entries.at(i) : QString(entries.at(i) + QLatin1Char(';') + rest);
    }
    return rest;
}

bool QueueDatabaseDetach(const QString &database, const QString &name)
{
    const QString list = DetachListFile(name);
    // With no detach list yet, the lines are empty and the new file is written in ANSI.
    const QByteArray old = FileExists(list) ? ReadBytes(list) : QByteArray();
    QStringList lines = SplitLines(DecodeText(old));
    // A name already queued in any letter case returns false and leaves PossibleDBs as it is.
    if (ListsName(lines, database))
        return false;
    lines.append(database);
    // The whole list is rewritten with CR LF line ends, keeping the encoding the old bytes had.
    SaveLines(list, lines, DetectEncoding(old));
    DropFromPossibleDBs(database, name);
    return true;
}

bool UpdateClientSoftware(const QString &name)
{
    const QString client = ComputerClientFolderOf(name);
    if (!DirectoryExists(client))
        return false;
    // The data update is optional; the software update below runs whether or not it exists.
    if (DirectoryExists(DataUpdateDir)) {
        QStringList files;
        ListFiles(DataUpdateDir, files);
        CopyListedFiles(files, DataUpdateDir, ComputerSchoolBookFolderOf(name));
    }
    CopyFolderContents(SoftwareUpdateDir + QStringLiteral("\\*.*"), client);
    return true;
}

namespace {
QString Or(const QString &action, const QString &text)
{
    // An empty action means the caller gave none, so the window's caption is used for the log and
    // the report.
    return action.isEmpty() ? text : action;
}

QString MissingFolderReason(const QString &folder)
{
    return QStringLiteral("Ordner \"%1\" nicht gefunden").arg(folder);
}
} // namespace

bool QueryLocalDatabasesOnSelected(const QStringList &selectedRows, const QStringList &names, const QString &action)
{
    return RunComputerCommand(Or(action, ComputerActionText::QueryLocalDatabases), StatusSetting, selectedRows,
                              names, [](const QString &name) { RequestLocalDatabaseList(name); });
}

bool AddLocalDatabaseOnSelected(const QString &database, const QStringList &selectedRows, const QStringList &names,
                                const QString &action)
{
    return RunCheckedComputerCommand(Or(action, ComputerActionText::AddLocalDatabase(database)), StatusCopying,
                                     selectedRows, names, [&database](const QString &name) {
                                         // The list file is deleted even when the copy did not
                                         // happen, so the computer reports its real databases
                                         // either way.
                                         const bool copied = CopyDatabaseToComputer(database, name);
                                         RequestLocalDatabaseList(name);
                                         return copied ? QString() : MissingFolderReason(ComputerDBFolderOf(name));
                                     });
}

bool RemoveLocalDatabaseOnSelected(const QString &database, const QStringList &selectedRows,
                                   const QStringList &names, const QString &action)
{
    return RunComputerCommand(Or(action, ComputerActionText::RemoveLocalDatabase(database)), StatusDetaching,
                              selectedRows, names, [&database](const QString &name) {
        // The result is ignored: a database that is already queued still counts as done, and the
        // list is requested again.
        QueueDatabaseDetach(database, name);
        RequestLocalDatabaseList(name);
    });
}

bool UpdateClientSoftwareOnSelected(const QStringList &selectedRows, const QStringList &names,
                                    const QString &action)
{
    return RunCheckedComputerCommand(Or(action, ComputerActionText::UpdateClient), StatusCopying, selectedRows, names,
                                     [](const QString &name) {
                                         return UpdateClientSoftware(name)
                                                    ? QString()
                                                    : MissingFolderReason(ComputerClientFolderOf(name));
                                     });
}
