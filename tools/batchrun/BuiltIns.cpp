/*
 * Carries out the batch built-ins xcopy, ren, rd and del on backslash paths. FolderOf and NameOf
 * split a path at its last backslash, MatchingFiles expands * and ? against a folder listing, and
 * WithoutOutsideLinks filters that list for xcopy. Each command checks its path count first and
 * reports failures through Say in the shell's German wording. It returns false when any part
 * fails. Paths go to the platform helpers as written and through HostPath where QDir or QFileInfo
 * needs them.
 */
#include "BatchRun.h"

#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"

#include <QFileInfo>

#include <QDir>
#include <QRegularExpression>

namespace {
// With no backslash the folder is "." ("a.txt" gives "."), and "C:\x\a.txt" gives "C:\x".
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QStringLiteral(".") : path.left(slash);
}

QString NameOf(const QString &path)
{
    // lastIndexOf gives -1 when there is no backslash, so the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

// The files (not folders, not hidden) of folder whose names match a pattern with
// * and ?, in the order Windows lists them; "*.*" matches every name.
QStringList MatchingFiles(const QString &folder, const QString &pattern)
{
    // The wildcard "*.*" would require a dot; mapping it to "*" also matches names without one.
    const QString wildcard = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const FolderEntry &e : EnumerateFolder(folder)) {
        if (!(e.Attributes & faDirectory) && !(e.Attributes & faHidden) && re.match(e.Name).hasMatch())
            names << e.Name;
    }
    return names;
}

// A link among the files is copied only when it points into its own folder;
// one that points elsewhere is left out, so a copy carries nothing from outside.
QStringList WithoutOutsideLinks(const QString &folder, const QStringList &names)
{
    const QString host = HostPath(folder);
    // Ordinary files are always kept. A link is kept only when its resolved path starts with the
    // folder's canonical path plus '/'. A link whose target cannot be resolved gets an empty
    // canonical path and is dropped.
    const QString canonicalFolder = QFileInfo(host).canonicalFilePath();
    QStringList kept;
    for (const QString &name : names) {
        const QFileInfo file(QDir(host).filePath(name));
        if (!file.isSymLink() || file.canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/')))
            kept << name;
    }
    return kept;
}

bool HasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}
} // namespace

bool RunXCopy(BatchSession &session, const BatchCommand &cmd)
{
    // Exactly a source and a target are required.
    if (cmd.Paths.size() != 2) {
        Say(session, SyntaxErrorText);
        return false;
    }
    QString source = cmd.Paths.at(0);
    // A folder source becomes "folder\*.*", so all its files are copied but not its subfolders,
    // since MatchingFiles skips folders.
    if (DirectoryExists(source))
        source += QStringLiteral("\\*.*");
    QString target = cmd.Paths.at(1);
    // Trailing backslashes are dropped so target plus '\\' plus name has no doubled separator.
    while (target.endsWith(QLatin1Char('\\')))
        target.chop(1);
    // For "C:\src\*.txt" the folder is "C:\src" and the pattern is "*.txt".
    const QStringList files = WithoutOutsideLinks(FolderOf(source), MatchingFiles(FolderOf(source), NameOf(source)));
    if (files.isEmpty()) {
        Say(session, QStringLiteral("Datei nicht gefunden - ") + NameOf(source));
        Say(session, QStringLiteral("0 Datei(en) kopiert"));
        return false;
    }
    // mkpath also creates any missing parent folders and succeeds when the target already exists.
    if (!QDir().mkpath(HostPath(target))) {
        Say(session, QStringLiteral("Ungültiger Pfad"));
        Say(session, QStringLiteral("0 Datei(en) kopiert"));
        return false;
    }
    int copied = 0;
    // Each source path is echoed before it is copied; the first failed copy stops the loop, and
    // the count copied so far is reported.
    for (const QString &name : files) {
        const QString from = FolderOf(source) + QLatin1Char('\\') + name;
        Say(session, from);
        if (!CopyFileOverwrite(from, target + QLatin1Char('\\') + name)) {
            Say(session, QStringLiteral("Zugriff verweigert"));
            break;
        }
        ++copied;
    }
    Say(session, QStringLiteral("%1 Datei(en) kopiert").arg(copied));
    return copied == files.size();
}

bool RunRen(BatchSession &session, const BatchCommand &cmd)
{
    // The new name must be a bare name with no folder or drive, because the renamed file stays in
    // the source's folder.
    if (cmd.Paths.size() != 2 || cmd.Paths.at(1).contains(QLatin1Char('\\'))
        || cmd.Paths.at(1).contains(QLatin1Char(':'))) {
        Say(session, SyntaxErrorText);
        return false;
    }
    const QString &from = cmd.Paths.at(0);
    if (!PathExists(from)) {
        Say(session, FileNotFoundText);
        return false;
    }
    if (!IsValidWindowsName(cmd.Paths.at(1))) {
        Say(session, InvalidNameMessage);
        return false;
    }
    if (!RenamePath(from, FolderOf(from) + QLatin1Char('\\') + cmd.Paths.at(1))) {
        Say(session, QStringLiteral("Eine doppelte Datei ist vorhanden, oder die Datei konnte nicht gefunden werden."));
        return false;
    }
    return true;
}

bool RunRd(BatchSession &session, const BatchCommand &cmd)
{
    if (cmd.Paths.isEmpty()) {
        Say(session, SyntaxErrorText);
        return false;
    }
    // Without /S, rmdir removes only an empty folder, hence the "not empty" message on failure.
    const bool tree = cmd.Switches.contains(QStringLiteral("/S"));
    bool ok = true;
    // Each path is handled on its own; a failure marks ok false but the remaining paths are still
    // processed.
    for (const QString &path : cmd.Paths) {
        if (!DirectoryExists(path)) {
            Say(session, FileNotFoundText);
            ok = false;
            continue;
        }
        // A link to a folder is removed itself, never what its target holds.
        const QString host = HostPath(path);
        const bool removed = IsSymbolicLink(host) ? RemoveFileOrLink(host)
                             : tree               ? QDir(host).removeRecursively()
                                                  : QDir().rmdir(host);
        if (!removed) {
            Say(session, tree ? QStringLiteral("Zugriff verweigert") : QStringLiteral("Das Verzeichnis ist nicht leer."));
            ok = false;
        }
    }
    return ok;
}

bool RunDel(BatchSession &session, const BatchCommand &cmd)
{
    if (cmd.Paths.isEmpty()) {
        Say(session, SyntaxErrorText);
        return false;
    }
    bool ok = true;
    for (const QString &path : cmd.Paths) {
        // Without a wildcard, the name itself is the only candidate, which must then exist.
        QStringList files{NameOf(path)};
        if (HasWildcard(NameOf(path)))
            files = MatchingFiles(FolderOf(path), NameOf(path));
        // Only the first name is checked; for a wildcard every name came from the listing, and an
        // empty match reports the path as not found.
        if (files.isEmpty() || !FileExists(FolderOf(path) + QLatin1Char('\\') + files.first())) {
            Say(session, QStringLiteral("Die Datei \"") + path + QStringLiteral("\" konnte nicht gefunden werden."));
            ok = false;
            continue;
        }
        for (const QString &name : files) {
            // A file that cannot be deleted is reported and the rest are still deleted.
            if (!DeleteFileAt(FolderOf(path) + QLatin1Char('\\') + name)) {
                Say(session, FolderOf(path) + QLatin1Char('\\') + name + QStringLiteral("\r\nZugriff verweigert"));
                ok = false;
            }
        }
    }
    return ok;
}
