/*
 * Turns the executable's path and the version stamps of the starters into the names that the
 * program keeps in its shared variables. MakeVersionString packs a dotted version into eight
 * digits. SplitExecutablePath and ExecutableBaseName take the executable's path apart.
 * ReadStarterVersions reads the starters found in ClientUpdatesDir and builds the starter file
 * names from those digits, so ClientUpdatesDir must be set before it runs.
 */
#include "app/Startup.h"

#include "app/GlobalVar.h"
#include "platform/FileSystem.h"
#include "util/Tools.h"

#include <QRegularExpression>

QString MakeVersionString(const QString &v)
{
    QString parts[3];
    int part = 1;
    for (QChar c : v) {
        if (c == QLatin1Char('.'))
            ++part;
        else if (part <= 3)
            parts[part - 1] += c;
    }
    return parts[0].rightJustified(4, QLatin1Char('0')) + parts[1].rightJustified(2, QLatin1Char('0'))
        + parts[2].rightJustified(2, QLatin1Char('0'));
}

ExecutableParts SplitExecutablePath(const QString &fullPath)
{
    // The later of the two separators wins. With neither, cut is -1, so the whole path becomes the
    // file name and ProgramDir stays empty.
    const qsizetype cut = qMax(fullPath.lastIndexOf(QLatin1Char('/')), fullPath.lastIndexOf(QLatin1Char('\\')));
    ExecutableParts parts;
    parts.ExeFileName = fullPath.mid(cut + 1);
    parts.ProgramDir = cut >= 0 ? fullPath.left(cut + 1) : QString();
    // When a separator was found, left(cut + 1) always ends with it, so this chop turns
    // "/opt/x/app" into the folder "/opt/x".
    if (parts.ProgramDir.endsWith(QLatin1Char('/')) || parts.ProgramDir.endsWith(QLatin1Char('\\')))
        parts.ProgramDir.chop(1);
    return parts;
}

QString ExecutableBaseName(const QString &exeFileName)
{
    if (exeFileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return StripExtension(exeFileName);
    return exeFileName;
}

namespace {
// A version read from a starter: digits and dots. Anything else is the failure
// text of a starter whose version cannot be read; such a starter counts as older
// than every build on the server, as a missing one does.
QString StarterVersionDigits(const QString &version)
{
    static const QRegularExpression readable(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // A text that is not all digits and dots becomes an empty string, and so "00000000".
    return MakeVersionString(readable.match(version).hasMatch() ? version : QString());
}
} // namespace

void ReadStarterVersions()
{
    if (FileExists(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVE.exe")))
        DAVStarterVersion = GetFileVersionText(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVE.exe"));
    if (FileExists(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBB.exe")))
        DAVNetStarterVersion = GetFileVersionText(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBB.exe"));
    // This check runs after the NetDBB one, so when both files exist the NetDBH version is the one
    // kept.
    if (FileExists(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBH.exe")))
        DAVNetStarterVersion = GetFileVersionText(ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBH.exe"));
    DAVStarterFileName = QStringLiteral("DEZEVUROVE") + StarterVersionDigits(DAVStarterVersion) + QStringLiteral(".exe");
    // The name becomes 99999999 only when DAVStarterVersion still holds its start value
    // 9999.99.99; it is then replaced by the 00000000 name. The net starter name gets no such
    // step.
    if (DAVStarterFileName == QLatin1String("DEZEVUROVE99999999.exe"))
        DAVStarterFileName = QStringLiteral("DEZEVUROVE00000000.exe");
    DAVNetStarterFileName =
        QStringLiteral("DEZEVUROVENetDB") + StarterVersionDigits(DAVNetStarterVersion) + QStringLiteral(".exe");
}
