/*
 * File helpers for the database tests: drive-letter paths as the program writes them, byte reads
 * and writes that give up quietly, fixture folders, the fake SQLCMD, and a strict reader for
 * scripts the program wrote.
 */
#include "support_sqlfixture.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString WinPath(const QString &hostPath)
{
    QString p = hostPath;
    // For example "/tmp/a" becomes "C:\tmp\a".
    return QStringLiteral("C:") + p.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void WriteBytes(const QString &hostPath, const QByteArray &bytes)
{
    QFile f(hostPath);
    // A file that cannot be opened is left as it is, without error.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray ReadBytes(const QString &hostPath)
{
    QFile f(hostPath);
    // An unreadable file gives an empty array, which ReadScriptLines reports as malformed.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void MakeDatabaseFolder(const QString &hostFolder, const QStringList &files)
{
    QDir().mkpath(hostFolder);
    for (const QString &name : files)
        WriteBytes(hostFolder + QLatin1Char('/') + name, "pages of " + name.toUtf8());
}

QStringList FileNamesIn(const QString &hostFolder)
{
    return QDir(hostFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList ReadScriptLines(const QString &hostPath)
{
    const QByteArray bytes = ReadBytes(hostPath);
    const QStringList malformed{QStringLiteral("<malformed>")};
    // Rejects empty input, a leading byte order mark and a missing final CR LF.
    if (bytes.isEmpty() || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || !bytes.endsWith("\r\n"))
        return malformed;
    QList<QByteArray> raw = bytes.split('\n');
    raw.removeLast(); // after the last CR LF
    QStringList lines;
    for (const QByteArray &line : raw) {
        // Every piece must end in CR and hold no other CR.
        if (!line.endsWith('\r') || line.chopped(1).contains('\r'))
            return malformed;
        lines << FromAnsi(line.chopped(1));
    }
    return lines;
}

void InstallFakeSqlCmd(const QString &hostPath)
{
    QFile source(QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/fake_sqlcmd.sh"));
    // A missing script stops the whole test run.
    if (!source.open(QIODevice::ReadOnly))
        qFatal("fake SQLCMD script missing");
    QDir().mkpath(QFileInfo(hostPath).path());
    WriteBytes(hostPath, source.readAll());
    // Only the owner may read, write and run it.
    QFile::setPermissions(hostPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
