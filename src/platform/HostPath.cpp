#include "platform/HostPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

namespace {
QString &UncRootStore()
{
    static QString root = DefaultUNCRoot;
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

// Finds the entry of folder whose name equals name without regard to case.
// An exact match wins; otherwise the first in ordinal upper-case order. found
// tells whether there is such an entry; each component is looked up once.
QString MatchComponent(const QString &folder, const QString &name, bool &found)
{
    struct stat st {};
    found = ::lstat(QFile::encodeName(ChildPath(folder, name)).constData(), &st) == 0;
    if (found)
        return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString best;
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || e.toUpper() < best.toUpper()))
            best = e;
    }
    found = !best.isEmpty();
    return found ? best : name;
}

QString Resolve(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString result = absolute ? QStringLiteral("/") : QString();
    bool exists = true;
    for (const QString &part : parts) {
        QString piece = part;
        const bool special = part == QLatin1String(".") || part == QLatin1String("..");
        if (exists && !special)
            piece = MatchComponent(result.isEmpty() ? QStringLiteral(".") : result, part, exists);
        result = result.isEmpty() ? piece : ChildPath(result, piece);
        if (exists && special)
            exists = QFileInfo::exists(result);
    }
    if (path.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}
} // namespace

void SetUNCRoot(const QString &hostFolder)
{
    QString r = hostFolder;
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    UncRootStore() = r.isEmpty() ? DefaultUNCRoot : r;
}

QString UNCRoot()
{
    return UncRootStore();
}

QString HostPath(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return QString();
    QString p = windowsPath;
    if (p.startsWith(QLatin1String("\\\\")) || p.startsWith(QLatin1String("//"))) {
        p = UNCRoot() + QLatin1Char('/') + p.mid(2);
    } else if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter() && p.at(0).unicode() < 128) {
        p = QLatin1Char('/') + p.mid(2);
    }
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    p.replace(repeated, QStringLiteral("/"));
    return Resolve(p);
}

FolderNames::FolderNames(const QString &hostFolder)
{
    const QStringList entries =
        QDir(hostFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        FExact.insert(e);
        const QString upper = e.toUpper();
        const auto it = FByUpper.constFind(upper);
        if (it == FByUpper.cend())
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
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return !reserved.match(name).hasMatch();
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
