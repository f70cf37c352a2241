// File, folder, version, shell and process routines of Tools.h.
#include "util/Tools.h"

#include "app/GlobalVar.h"
#include "platform/DryRun.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/PeVersion.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

bool ShellOpen(QObject *owner, const QString &file, const QString &parameters)
{
    QString target = file;
    // ProgramDir and every path built on it are host paths, absolute as they stand.
    if (IsRelativePath(target) && !QDir::isAbsolutePath(target))
        target = JoinPath(ProgramDir, target);
    const QString host = HostPath(target);
    if (!QFileInfo(host).isFile())
        return false;
    if (host.endsWith(QLatin1String(".cmd"), Qt::CaseInsensitive)) {
        // Batch files run through the batch runner built beside the program.
        const QString runner = QFileInfo(ExecutableFilePath()).absolutePath() + QStringLiteral("/batchrun");
        return StartDetached(runner, {host});
    }
    QStringList arguments;
    for (const QString &a : SplitWindowsCommandLine(parameters))
        arguments << HostArgument(a);
    return StartDetached(host, arguments);
}

QString GetFileVersionText(const QString &file)
{
    const PeFileVersion v = ReadPeFileVersion(HostPath(file));
    if (v.ErrorCode != 0)
        return QStringLiteral("GetFileVersionInfo failed: (") + QString::number(v.ErrorCode) + QStringLiteral(") ")
            + WindowsErrorMessage(v.ErrorCode);
    if (!v.HasFixedInfo)
        return QString();
    return QString::number(v.FileVersionMS >> 16) + QLatin1Char('.') + QString::number(v.FileVersionMS & 0xFFFF)
        + QLatin1Char('.') + QString::number(v.FileVersionLS >> 16) + QLatin1Char('.')
        + QString::number(v.FileVersionLS & 0xFFFF);
}

QString GetLocalComputerName()
{
    // Windows gives the short name in upper case, at most 15 characters.
    const QString name = HostName();
    return name.left(name.indexOf(QLatin1Char('.'))).toUpper().left(15);
}

void ListFiles(const QString &folder, QStringList &list)
{
    const QList<FolderEntry> entries = EnumerateFolder(folder + QLatin1Char('\\'));
    for (const FolderEntry &e : entries) {
        if (e.Attributes != faDirectory)
            list.append(e.Name);
    }
}

int ListFolders(const QString &folder, QStringList &list)
{
    const QList<FolderEntry> entries = EnumerateFolder(folder + QLatin1Char('\\'));
    for (const FolderEntry &e : entries) {
        if ((e.Attributes & faDirectory) && !(e.Attributes & (faHidden | faSystem)))
            list.append(e.Name);
    }
    return int(list.size());
}

qint64 CountRunningProcesses(const QString &name)
{
    const QString wanted = name.toUpper();
    qint64 count = 0;
    const QStringList executables = RunningProcessExecutables();
    for (const QString &exe : executables) {
        const QString upper = exe.toUpper();
        const qsizetype cut = qMax(upper.lastIndexOf(QLatin1Char('/')), upper.lastIndexOf(QLatin1Char('\\')));
        if (upper.mid(cut + 1) == wanted || upper == wanted)
            ++count;
    }
    return count;
}

void DeleteFolderTree(const QString &folder)
{
    if (!DirectoryExists(folder))
        return;
    if (DryRunRecords(DryRunOperation::DeleteFolder, HostPath(folder)))
        return;
    RemoveFolderTree(HostPath(folder));
}

namespace {
// A folder and the levels above it that are missing, each made without links
// inside a share.
bool MakePath(const QString &hostFolder)
{
    if (hostFolder.isEmpty() || QFileInfo(hostFolder).isDir())
        return true;
    const QString parent = QFileInfo(hostFolder).path();
    return (parent == hostFolder || MakePath(parent)) && MakeFolder(hostFolder);
}

// One recursive copy. An entry that is a link is copied as what it points to
// only when that lies inside the source folder; other links are skipped, so a
// copy never carries files from elsewhere. Each folder is entered once on a
// path, so a link to a folder above ends.
class TreeCopy {
public:
    explicit TreeCopy(const QString &sourceRoot) : FRoot(Canonical(sourceRoot)) {}

    // Copies a file over an existing one, or a folder into an existing or new one.
    bool Entry(const QFileInfo &from, const QString &to)
    {
        QFileInfo real = from;
        if (from.isSymLink()) {
            const QString target = from.canonicalFilePath();
            if (target.isEmpty() || !IsBelow(target, FRoot))
                return true;
            real = QFileInfo(target);
        }
        if (real.isDir())
            return Tree(real.filePath(), to);
        // FIFOs, devices and sockets hold no file to copy.
        return !real.isFile() || CopyHostFile(real.filePath(), to, true);
    }

    bool Tree(const QString &fromFolder, const QString &toFolder)
    {
        const QString canonical = Canonical(fromFolder);
        if (FEntered.contains(canonical))
            return true;
        if (!MakePath(toFolder))
            return false;
        FEntered.insert(canonical);
        const FolderNames targetNames(toFolder);
        const QFileInfoList entries =
            QDir(fromFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool ok = true;
        for (const QFileInfo &e : entries)
            ok = Entry(e, QDir(toFolder).filePath(targetNames.Match(e.fileName()))) && ok;
        FEntered.remove(canonical);
        return ok;
    }

    static QString Canonical(const QString &path)
    {
        const QString c = QFileInfo(path).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
    }
    static bool IsBelow(const QString &path, const QString &folder)
    {
        return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
    }

private:
    QString FRoot;
    QSet<QString> FEntered;
};

QString Resolved(const QString &path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// A copy onto its own source, or into a folder inside it, would destroy or never end.
bool IsSameOrInside(const QString &path, const QString &folder)
{
    return QString(Resolved(path) + QLatin1Char('/')).startsWith(Resolved(folder) + QLatin1Char('/'));
}

bool CopyMatching(const QString &folder, const QString &pattern, const QString &target)
{
    if (!QFileInfo(folder).isDir() || IsSameOrInside(target, folder) || !MakePath(target))
        return false;
    TreeCopy copy(folder);
    const FolderNames targetNames(target);
    // "*.*" takes every name, also one without a dot.
    const bool all = pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    const QRegularExpression match = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo &e : entries) {
        if (all || match.match(e.fileName()).hasMatch())
            ok = copy.Entry(e, QDir(target).filePath(targetNames.Match(e.fileName()))) && ok;
    }
    return ok;
}
} // namespace

bool CopyFolderContents(const QString &source, const QString &target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    if (DryRunRecords(DryRunOperation::Copy, HostPath(target), source))
        return true;
    const qsizetype cut = source.lastIndexOf(QLatin1Char('\\'));
    const QString last = source.mid(cut + 1);
    const QString hostTarget = HostPath(target);
    if (last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?')))
        return CopyMatching(HostPath(cut < 0 ? QStringLiteral(".") : source.left(cut)), last, hostTarget);
    const QFileInfo from(HostPath(source));
    if (!from.exists())
        return false;
    // Into an existing folder under its own name, otherwise as the target itself.
    const QString to = QFileInfo(hostTarget).isDir() ? QDir(hostTarget).filePath(from.fileName()) : hostTarget;
    if (IsSameOrInside(to, from.filePath()))
        return from.isFile();
    // The source named here is taken as it is, a link too.
    TreeCopy copy(from.isDir() ? from.filePath() : from.path());
    if (from.isDir())
        return copy.Tree(from.filePath(), to);
    return from.isFile() && MakePath(QFileInfo(to).path()) && CopyHostFile(from.filePath(), to, true);
}
