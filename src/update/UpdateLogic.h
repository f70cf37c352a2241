#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Decisions of the update check as pure functions; TFTPThread does the I/O.

inline const QString OwnLineText = QStringLiteral("neue Manager Version verfügbar:            v ");
inline const QString DAVLineText = QStringLiteral("neue DAVStarter Version verfügbar:      v ");
inline const QString NetLineText = QStringLiteral("neue DAVNetStarter Version verfügbar: v ");
inline const QString SizeLineText = QStringLiteral("Downloadgröße: ");
inline const QString UnknownSizeText = QStringLiteral("unbekannt");
// The update button's caption; it names the update run's lines in the action log.
inline const QString UpdateActionText = QStringLiteral("aktualisieren");
inline const QString UpdateInProgressText = QStringLiteral("Aktualisierung wird durchgeführt...");

inline constexpr int UpdatePanelDesignHeight = 49;
inline constexpr int UpdateBtnDesignTop = 23;
inline constexpr int UpdatePanelLineStep = 25;

// The 8 version digits of a version text "major.minor.release", built from the
// end: each part of odd length gets a leading "0" (2024.1.5 -> 20240105).
QString OwnVersionDigits(const QString &version);

struct NewestVersionFiles {
    QString Own;
    QString DAVStarter;
    QString DAVNetStarter;
};

// Newest name per product in a server listing; the prefix test ignores case, the
// comparison is ordinal on upper-case names, the first of equal names stays.
NewestVersionFiles PickNewest(const QStringList &names, const QString &exeBaseName);
// The same on the shared state (ExeBaseName, Newest...FileName).
void PickNewestVersionFiles(const QStringList &names);

struct UpdateFlags {
    bool Own = false;
    bool DAVStarter = false;
    bool DAVNetStarter = false;
    int Count() const { return int(Own) + int(DAVStarter) + int(DAVNetStarter); }
};

// A product is newer when its local name sorts before the newest remote name
// (ordinal, case-sensitive, whole names).
UpdateFlags CompareVersionFiles(const QString &ownLocal, const QString &davLocal, const QString &netLocal,
                                const NewestVersionFiles &newest);
// The same on the shared state; sets the three flags and UpdateCount.
void SetUpdateFlags();

// "dddd.dd.dd" from the 8 characters after the prefix; a shorter name gives
// what stands after the prefix.
QString VersionShown(const QString &name, int prefixLength);

// The newest names whose sizes the size line adds up, in panel order.
QStringList FilesToDownload(const UpdateFlags &flags, const NewestVersionFiles &newest);
// Sum of the sizes; -1 when any of them is unknown (-1) or the sum overflows.
qint64 SumSizes(const QList<qint64> &sizes);
// "Downloadgröße: " + the sum with one decimal and unit "B", or "unbekannt".
QString SizeLine(qint64 total);

struct UpdatePanelLayout {
    QStringList Labels;  // new texts of UpdateLabel1.. in order; later labels stay unchanged
    int PanelHeight = UpdatePanelDesignHeight;
    int ButtonTop = UpdateBtnDesignTop;
};
UpdatePanelLayout ComputeUpdatePanel(const UpdateFlags &flags, const NewestVersionFiles &newest, int ownPrefixLength,
                                     const QString &sizeLine);

// Only the DAV starter is newer and none exists locally: fetch it without asking.
bool IsDAVStarterAutoStart(const UpdateFlags &flags, const QString &davStarterFileName);
