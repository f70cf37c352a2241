#include "platform/HostPath.h"

#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace {
QString &UncRootStore()
{
    static QString root = DefaultUNCRoot;
    return root;
}
QByteArray &UncRootBytesStore()
{
    static QByteArray root = QFile::encodeName(DefaultUNCRoot);
    return root;
}
QString &ExeOverride()
{
    static QString path;
    return path;
}

QString ChildPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// Which of two names that differ only in case a case-blind look-up takes.
bool FirstOf(const QString &a, const QString &b)
{
    const QString ua = a.toUpper();
    const QString ub = b.toUpper();
    return ua < ub || (ua == ub && a < b);
}

bool EntryExists(const QString &path, struct stat *found = nullptr)
{
    struct stat st {};
    const bool exists = LstatPath(QFile::encodeName(path), &st) == 0;
    if (exists && found)
        *found = st;
    return exists;
}

// Finds the entry of folder whose name equals name without regard to case: the
// first in ordinal upper-case order (ordinal order among equals). The caller has
// found no exact match. found tells whether there is such an entry.
QString MatchComponent(const QString &folder, const QString &name, bool &found)
{
    QString best;
    UniqueFd listing = OpenFolderForListing(QFile::encodeName(folder));
    if (DIR *dir = listing.IsOpen() ? ::fdopendir(listing.Get()) : nullptr) {
        listing.Release(); // the listing owns it now
        while (const dirent *e = ::readdir(dir)) {
            const QString entry = QFile::decodeName(e->d_name);
            if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || FirstOf(entry, best)))
                best = entry;
        }
        ::closedir(dir);
    }
    found = !best.isEmpty();
    return found ? best : name;
}

bool HasDotComponent(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) != QLatin1Char('.') || (i > 0 && path.at(i - 1) != QLatin1Char('/')))
            continue;
        const qsizetype end = i + 1 < path.size() && path.at(i + 1) == QLatin1Char('.') ? i + 2 : i + 1;
        if (end == path.size() || path.at(end) == QLatin1Char('/'))
            return true;
    }
    return false;
}

QString Resolve(const QString &path, struct stat *found, bool *missing)
{
    // The common case: the whole path exists as given, so every component
    // matches exactly and an exact match wins.
    if (!path.isEmpty() && !HasDotComponent(path) && EntryExists(path, found))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool special = parts.contains(QLatin1String(".")) || parts.contains(QLatin1String(".."));
    // Where the longest leading part exists as given, every component in it matches
    // exactly, and an exact match wins: one look-up finds it, from the whole path
    // backwards. Only the components after it are matched without case.
    qsizetype exact = 0;
    if (!special) {
        for (qsizetype n = parts.size() - 1; n > 0; --n) {
            const QString prefix = (absolute ? QStringLiteral("/") : QString()) + parts.mid(0, n).join(QLatin1Char('/'));
            if (EntryExists(prefix)) {
                exact = n;
                break;
            }
        }
    }
    QString result = absolute ? QStringLiteral("/") : QString();
    if (exact > 0)
        result += parts.mid(0, exact).join(QLatin1Char('/'));
    bool exists = true;
    for (qsizetype i = exact; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        QString piece = part;
        const bool dots = part == QLatin1String(".") || part == QLatin1String("..");
        if (exists && !dots) {
            const QString folder = result.isEmpty() ? QStringLiteral(".") : result;
            // The first component after the exact part is known not to exist as given.
            exists = (special || i > exact) && EntryExists(ChildPath(folder, part));
            if (!exists)
                piece = MatchComponent(folder, part, exists);
        }
        result = result.isEmpty() ? piece : ChildPath(result, piece);
        if (exists && dots)
            exists = QFileInfo::exists(result);
    }
    if (path.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    if (missing)
        *missing = !exists;
    return result;
}
} // namespace

void SetUNCRoot(const QString &hostFolder)
{
    QString r = hostFolder;
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    UncRootStore() = r.isEmpty() ? DefaultUNCRoot : r;
    UncRootBytesStore() = QFile::encodeName(UncRootStore());
}

QString UNCRoot()
{
    return UncRootStore();
}

const QByteArray &UNCRootBytes()
{
    return UncRootBytesStore();
}

QString HostPath(const QString &windowsPath)
{
    return HostPath(windowsPath, nullptr);
}

QString HostPath(const QString &windowsPath, struct stat *found, bool *missing)
{
    if (found)
        found->st_mode = 0;
    if (missing)
        *missing = false;
    if (windowsPath.isEmpty())
        return QString();
    QString p = windowsPath;
    if (p.startsWith(QLatin1String("\\\\")) || p.startsWith(QLatin1String("//"))) {
        p = UNCRoot() + QLatin1Char('/') + p.mid(2);
    } else if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter() && p.at(0).unicode() < 128) {
        p = QLatin1Char('/') + p.mid(2);
    }
    // Separators become "/", and a run of them one.
    qsizetype out = 0;
    QChar *d = p.data();
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = d[i] == QLatin1Char('\\') ? QLatin1Char('/') : d[i];
        if (c == QLatin1Char('/') && out > 0 && d[out - 1] == QLatin1Char('/'))
            continue;
        d[out++] = c;
    }
    p.truncate(out);
    return Resolve(p, found, missing);
}

FolderNames::FolderNames(const QString &hostFolder)
{
    const QStringList entries =
        QDir(hostFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        FExact.insert(e);
        const QString upper = e.toUpper();
        const auto it = FByUpper.constFind(upper);
        if (it == FByUpper.cend() || FirstOf(e, *it))
            FByUpper.insert(upper, e);
    }
}

QString FolderNames::Match(const QString &name) const
{
    return FExact.contains(name) ? name : FByUpper.value(name.toUpper(), name);
}

QString ExecutableFilePath()
{
    if (!ExeOverride().isEmpty())
        return ExeOverride();
    return QCoreApplication::applicationFilePath();
}

void SetExecutablePathOverride(const QString &hostFilePath)
{
    ExeOverride() = hostFilePath;
}

bool IsValidWindowsName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    // Reserved device names, alone or with any extension: CON, PRN, AUX, NUL,
    // COM1-COM9, LPT1-LPT9, in any case.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QStringView stem = QStringView(name).left(dot < 0 ? name.size() : dot);
    for (const char *device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem.compare(QLatin1StringView(device), Qt::CaseInsensitive) == 0)
            return false;
    }
    if (stem.size() == 4 && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9')
        && (stem.left(3).compare(QLatin1StringView("COM"), Qt::CaseInsensitive) == 0
            || stem.left(3).compare(QLatin1StringView("LPT"), Qt::CaseInsensitive) == 0))
        return false;
    return true;
}

bool IsAbsoluteArgumentPath(const QString &argument)
{
    if (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1String("\\\\")))
        return true;
    return argument.size() >= 3 && argument.at(0).unicode() < 128 && argument.at(0).isLetter()
        && argument.at(1) == QLatin1Char(':') && argument.at(2) == QLatin1Char('\\');
}

QString HostArgument(const QString &argument)
{
    return IsAbsoluteArgumentPath(argument) ? HostPath(argument) : argument;
}
