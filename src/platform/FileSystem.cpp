#include "platform/FileSystem.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

bool FileExists(const QString &windowsPath)
{
    const QFileInfo fi(HostPath(windowsPath));
    return fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString &windowsPath)
{
    return !windowsPath.isEmpty() && QFileInfo(HostPath(windowsPath)).isDir();
}

FolderProbe ProbeFolder(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return FolderProbe::Missing;
    const QByteArray host = QFile::encodeName(HostPath(windowsPath));
    struct stat st {};
    if (::stat(host.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? FolderProbe::Exists : FolderProbe::Missing;
    return errno == EACCES || errno == EPERM ? FolderProbe::AccessDenied : FolderProbe::Missing;
}

bool PathExists(const QString &windowsPath)
{
    return !windowsPath.isEmpty() && QFileInfo::exists(HostPath(windowsPath));
}

bool CreateDir(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return false;
    const QString host = HostPath(windowsPath);
    const QFileInfo fi(host);
    if (fi.exists() || !IsValidWindowsName(fi.fileName()))
        return false;
    if (DryRunRecords(DryRunOperation::CreateFolder, host))
        return true;
    return QDir().mkdir(host);
}

bool DeleteFileAt(const QString &windowsPath)
{
    const QString host = HostPath(windowsPath);
    if (QFileInfo(host).isDir())
        return false;
    if (IsDryRun())
        return QFileInfo::exists(host) && DryRunRecords(DryRunOperation::DeleteFile, host);
    return QFile::remove(host);
}

bool RenamePath(const QString &fromWindowsPath, const QString &toWindowsPath)
{
    const QString from = HostPath(fromWindowsPath);
    QString to = HostPath(toWindowsPath);
    if (!QFileInfo::exists(from))
        return false;
    if (QFileInfo::exists(to)) {
        if (QFileInfo(from).canonicalFilePath() != QFileInfo(to).canonicalFilePath())
            return false;
        // Windows allows a rename that only changes the case of a name; the name then
        // takes the case given, not the case of the entry it resolved to.
        const qsizetype sep = std::max(toWindowsPath.lastIndexOf(QLatin1Char('\\')),
                                       toWindowsPath.lastIndexOf(QLatin1Char('/')));
        const QString given = toWindowsPath.mid(sep + 1);
        if (!given.isEmpty())
            to = QFileInfo(to).path() + QLatin1Char('/') + given;
    }
    if (DryRunRecords(DryRunOperation::Rename, from, to))
        return true;
    return QDir().rename(from, to);
}

bool CopyFileOverwrite(const QString &fromWindowsPath, const QString &toWindowsPath)
{
    const QString from = HostPath(fromWindowsPath);
    const QString to = HostPath(toWindowsPath);
    if (!QFileInfo(from).isFile())
        return false;
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return true;
    if (DryRunRecords(DryRunOperation::Copy, to, from))
        return true;
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

QList<FolderEntry> EnumerateFolder(const QString &windowsPath)
{
    QList<FolderEntry> result;
    if (windowsPath.isEmpty())
        return result;
    const QDir dir(HostPath(windowsPath));
    if (!dir.exists())
        return result;
    // Sorted once here, each upper-case name made once (not per comparison).
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<std::pair<QString, FolderEntry>> keyed;
    keyed.reserve(infos.size());
    for (const QFileInfo &fi : infos) {
        unsigned attr = fi.isDir() ? faDirectory : faArchive;
        const QString name = fi.fileName();
        if (name.startsWith(QLatin1Char('.')))
            attr |= faHidden;
        keyed.append({name.toUpper(), FolderEntry{name, attr}});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    result.reserve(keyed.size());
    for (auto &k : keyed)
        result.append(std::move(k.second));
    return result;
}
