/*
 * Turns a server listing and the local version file names into which of the three products have
 * newer files, and lays out the update panel for them. The value functions do the work;
 * PickNewestVersionFiles and SetUpdateFlags store their results in the shared update state, the
 * first before the second, whose flags read the newest names the first stored.
 */
#include "update/UpdateLogic.h"

#include "app/GlobalVar.h"
#include "update/UpdateState.h"
#include "util/Tools.h"

// Built from the end: at each dot, a part collected with an odd length, while at most seven digits
// stand, gets one leading zero. Trace 2024.1.5: 5, 05, 105, 0105, then 20240105; the first part is
// never padded, as no dot precedes it.
QString OwnVersionDigits(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("00000000");
    QString digits;
    for (qsizetype i = version.size() - 1; i >= 0; --i) {
        if (version.at(i) != QLatin1Char('.'))
            digits.prepend(version.at(i));
        else if (digits.size() % 2 == 1 && digits.size() <= 7)
            digits.prepend(QLatin1Char('0'));
    }
    return digits;
}

namespace {
void Compete(const QString &name, QString &newest)
{
    // Strictly greater, so of names equal but for case the first one met stays.
    if (name.toUpper() > newest.toUpper())
        newest = name;
}

bool HasPrefix(const QString &name, const QString &prefix)
{
    return name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}
} // namespace

NewestVersionFiles PickNewest(const QStringList &names, const QString &exeBaseName)
{
    // A listed name wins only if it sorts above its product's no-version name.
    NewestVersionFiles n{exeBaseName + NoVersionSuffix, DAVStarterPrefix + NoVersionSuffix,
                         DAVNetStarterPrefix + NoVersionSuffix};
    for (const QString &name : names) {
        if (HasPrefix(name, exeBaseName))
            Compete(name, n.Own);
        // The net starter's prefix begins with the DAV starter's prefix, so it is tested first to
        // keep net names out of the DAV contest; the own test stands apart and can match the same
        // name.
        if (HasPrefix(name, DAVNetStarterPrefix))
            Compete(name, n.DAVNetStarter);
        else if (HasPrefix(name, DAVStarterPrefix))
            Compete(name, n.DAVStarter);
    }
    return n;
}

void PickNewestVersionFiles(const QStringList &names)
{
    const NewestVersionFiles n = PickNewest(names, ExeBaseName);
    NewestOwnFileName = n.Own;
    NewestDAVStarterFileName = n.DAVStarter;
    NewestDAVNetStarterFileName = n.DAVNetStarter;
}

UpdateFlags CompareVersionFiles(const QString &ownLocal, const QString &davLocal, const QString &netLocal,
                                const NewestVersionFiles &newest)
{
    return {ownLocal < newest.Own, davLocal < newest.DAVStarter, netLocal < newest.DAVNetStarter};
}

void SetUpdateFlags()
{
    const UpdateFlags f =
        CompareVersionFiles(OwnVersionFileName, DAVStarterFileName, DAVNetStarterFileName,
                            {NewestOwnFileName, NewestDAVStarterFileName, NewestDAVNetStarterFileName});
    OwnUpdateAvailable = f.Own;
    DAVStarterUpdateAvailable = f.DAVStarter;
    DAVNetStarterUpdateAvailable = f.DAVNetStarter;
    UpdateCount = f.Count();
}

QString VersionShown(const QString &name, int prefixLength)
{
    const QString d = name.mid(prefixLength, 8);
    if (d.size() < 8)
        return d;
    // Example: 20240105.exe after the prefix gives 2024.01.05.
    return d.left(4) + QLatin1Char('.') + d.mid(4, 2) + QLatin1Char('.') + d.mid(6, 2);
}

QStringList FilesToDownload(const UpdateFlags &flags, const NewestVersionFiles &newest)
{
    QStringList files;
    if (flags.Own)
        files << newest.Own;
    if (flags.DAVStarter)
        files << newest.DAVStarter;
    if (flags.DAVNetStarter)
        files << newest.DAVNetStarter;
    return files;
}

qint64 SumSizes(const QList<qint64> &sizes)
{
    qint64 sum = 0;
    // A negative size makes the whole sum -1; an empty list gives 0.
    for (qint64 s : sizes) {
        if (s < 0 || qAddOverflow(sum, s, &sum))  // the server's sizes are not trusted
            return -1;
    }
    return sum;
}

QString SizeLine(qint64 total)
{
    return SizeLineText + (total < 0 ? UnknownSizeText : FormatByteSize(1, false, total));
}

UpdatePanelLayout ComputeUpdatePanel(const UpdateFlags &flags, const NewestVersionFiles &newest, int ownPrefixLength,
                                     const QString &sizeLine)
{
    UpdatePanelLayout layout;
    if (flags.Own)
        layout.Labels << OwnLineText + VersionShown(newest.Own, ownPrefixLength);
    if (flags.DAVStarter)
        layout.Labels << DAVLineText + VersionShown(newest.DAVStarter, int(DAVStarterPrefix.size()));
    if (flags.DAVNetStarter)
        layout.Labels << NetLineText + VersionShown(newest.DAVNetStarter, int(DAVNetStarterPrefix.size()));
    layout.Labels << sizeLine;
    // Each product past the first moves panel bottom and button down one step: three flags give
    // extra 50, height 99, button top 73; zero or one flag keeps the design values.
    const int extra = qMax(0, flags.Count() - 1) * UpdatePanelLineStep;
    layout.PanelHeight = UpdatePanelDesignHeight + extra;
    layout.ButtonTop = UpdateBtnDesignTop + extra;
    return layout;
}

bool IsDAVStarterAutoStart(const UpdateFlags &flags, const QString &davStarterFileName)
{
    return flags.Count() == 1 && flags.DAVStarter && davStarterFileName == DAVStarterPrefix + NoVersionSuffix;
}
