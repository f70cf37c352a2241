/*
 * Answers existence questions and creates, deletes, renames, copies and lists entries for Windows
 * path texts, each first translated by HostPath. FileExists, DirectoryExists and PathExists share
 * StatOf, which reuses the lstat taken during resolution and looks again only when that saw a link
 * or nothing. Each changing call runs its own checks first and only then asks the dry-run
 * recorder, so a dry run reports only what passed those checks. Renames go through renameat on the
 * opened parent folders, and copies go to CopyHostFile.
 */
#include "platform/FileSystem.h"

#include "platform/DryRun.h"
#include "platform/FileCopy.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>
#include <dirent.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// What is at a path, links followed: one look-up.
bool StatOf(const QString &windowsPath, struct stat &st)
{
    bool missing = false;
    const QString host = HostPath(windowsPath, &st, &missing);
    // An empty input gives an empty host path, and a missing component means nothing is there, so
    // no further look-up is needed.
    if (host.isEmpty() || missing)
        return false;
    // The resolution's own look-up serves unless it met a link (followed here).
    return (st.st_mode != 0 && !S_ISLNK(st.st_mode)) || StatPath(QFile::encodeName(host), &st) == 0;
}
} // namespace

bool FileExists(const QString &windowsPath)
{
    struct stat st {};
    // Links are followed, so a link to a folder counts as a folder, and anything that is not a
    // folder counts as a file.
    return StatOf(windowsPath, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &windowsPath)
{
    struct stat st {};
    return StatOf(windowsPath, st) && S_ISDIR(st.st_mode);
}

FolderProbe ProbeFolder(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return FolderProbe::Missing;
    const QByteArray host = QFile::encodeName(HostPath(windowsPath));
    struct stat st {};
    // Unlike StatOf, this is a single plain stat that follows links; a regular file found there is
    // reported as Missing.
    if (::stat(host.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? FolderProbe::Exists : FolderProbe::Missing;
    // Only a permission error is told apart; any other error, such as ENOENT or ENOTDIR, counts as
    // Missing.
    return errno == EACCES || errno == EPERM ? FolderProbe::AccessDenied : FolderProbe::Missing;
}

bool PathExists(const QString &windowsPath)
{
    struct stat st {};
    return StatOf(windowsPath, st);
}

bool CreateDir(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return false;
    const QString host = HostPath(windowsPath);
    const QFileInfo fi(host);
    // Only the last component is checked for a valid Windows name, and an entry already there
    // makes the call fail.
    if (fi.exists() || !IsValidWindowsName(fi.fileName()))
        return false;
    if (DryRunRecords(DryRunOperation::CreateFolder, host))
        return true;
    return MakeFolder(host);
}

bool DeleteFileAt(const QString &windowsPath)
{
    const QString host = HostPath(windowsPath);
    if (IsDryRun()) {
        const QFileInfo fi(host);
        // A link, even one pointing nowhere, or an existing non-folder is recorded; anything else
        // returns false without recording.
        return (fi.isSymLink() || (fi.exists() && !fi.isDir())) && DryRunRecords(DryRunOperation::DeleteFile, host);
    }
    // A link is removed itself, whatever it points to.
    return RemoveFileOrLink(host);
}

bool RenamePath(const QString &fromWindowsPath, const QString &toWindowsPath)
{
    const QString from = HostPath(fromWindowsPath);
    QString to = HostPath(toWindowsPath);
    if (!QFileInfo::exists(from))
        return false;
    if (QFileInfo::exists(to)) {
        // An existing target is accepted only when it resolves to the source itself, which is the
        // case of a rename that changes only letter case.
        if (QFileInfo(from).canonicalFilePath() != QFileInfo(to).canonicalFilePath())
            return false;
        // Windows allows a rename that only changes the case of a name; the name then
        // takes the case given, not the case of the entry it resolved to.
        const qsizetype sep = std::max(toWindowsPath.lastIndexOf(QLatin1Char('\\')),
                                       toWindowsPath.lastIndexOf(QLatin1Char('/')));
        // Example: "C:\d\A.TXT" resolves to the existing /d/a.txt, given is "A.TXT", and to
        // becomes /d/A.TXT.
        const QString given = toWindowsPath.mid(sep + 1);
        if (!given.isEmpty())
            to = QFileInfo(to).path() + QLatin1Char('/') + given;
    }
    if (DryRunRecords(DryRunOperation::Rename, from, to))
        return true;
    QByteArray fromLeaf;
    QByteArray toLeaf;
    // Both parent folders are opened so that renameat works on the two leaf names, and the call
    // fails if either cannot be opened.
    const UniqueFd fromFolder = OpenParentFolder(from, &fromLeaf);
    const UniqueFd toFolder = OpenParentFolder(to, &toLeaf);
    return fromFolder.IsOpen() && toFolder.IsOpen()
        && ::renameat(fromFolder.Get(), fromLeaf.constData(), toFolder.Get(), toLeaf.constData()) == 0;
}

bool CopyFileOverwrite(const QString &fromWindowsPath, const QString &toWindowsPath)
{
    // Overwritten in place, as CopyFileW does: a read-only target stays refused.
    return CopyHostFile(HostPath(fromWindowsPath), HostPath(toWindowsPath), false);
}

QList<FolderEntry> EnumerateFolder(const QString &windowsPath)
{
    QList<FolderEntry> result;
    if (windowsPath.isEmpty())
        return result;
    // A folder that cannot be opened, such as a missing one, gives an empty list.
    DIR *dir = ::opendir(QFile::encodeName(HostPath(windowsPath)).constData());
    if (!dir)
        return result;
    // Each name is upper-cased once, not in every comparison of the sort.
    struct Item {
        QString Upper;
        FolderEntry Entry;
    };
    std::vector<Item> items;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems report no type, and a link must be followed to learn whether it leads
        // to a folder; a link pointing nowhere counts as a file.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        const QString text = QFile::decodeName(name);
        unsigned attr = isDir ? faDirectory : faArchive;
        if (text.startsWith(QLatin1Char('.')))
            attr |= faHidden;
        items.push_back({text.toUpper(), {text, attr}});
    }
    ::closedir(dir);
    // Names that are equal when upper-cased keep their own ordinal order, so the order is fully
    // determined: "b", "A", "a" sort as "A", "a", "b".
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.Upper < b.Upper || (a.Upper == b.Upper && a.Entry.Name < b.Entry.Name);
    });
    result.reserve(qsizetype(items.size()));
    for (Item &item : items)
        result.append(std::move(item.Entry));
    return result;
}
