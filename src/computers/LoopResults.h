#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// What a loop over computers did to each of them: the window lists it, labctl
// prints it, and the computer commands write it into the action log.

struct ComputerResult {
    QString Name;
    QString Result; // ResultDone, ResultOffline, ResultError or ResultNotRun (util/ActionLog.h)
    QString Reason; // German; empty for ResultDone
};

struct LoopReport {
    QString Action;          // the menu item's caption path, parent first, joined by " > "
    bool UserStarted = true; // false for the refresh at start-up
    bool Command = false;    // a computer command (logged), not a status refresh
    QList<ComputerResult> Results; // in loop order
};

// How a loop presents itself; the window passes the caption path of the item chosen.
struct LoopInfo {
    QString Action;
    bool UserStarted = true;
    bool Command = false;
};

// Reason of the computers a loop did not reach because it stopped at an error.
inline const QString ReasonCancelled = QStringLiteral("Befehl abgebrochen");

// The caption paths of the window's items, for callers without a window (labctl).
QString CaptionPath(const QStringList &captions); // joined by " > "
namespace ComputerActionText {
inline const QString Refresh = QStringLiteral("Infos aktuallisieren");
inline const QString LockOn = QStringLiteral("Login-Sperre > aktivieren");
inline const QString LockOff = QStringLiteral("Login-Sperre > deaktivieren");
inline const QString LoginDataSet = QStringLiteral("Login-Daten > setzen");
inline const QString LoginDataClear = QStringLiteral("Login-Daten > löschen");
inline const QString SchoolBookOn = QStringLiteral("Schulbuch-Login > Ja");
inline const QString SchoolBookOff = QStringLiteral("Schulbuch-Login > Nein");
inline const QString LoginModeNone = QStringLiteral("Login-Mode > keine Vorgabe");
inline const QString LoginModeWindows = QStringLiteral("Login-Mode > Windowslogin");
inline const QString LoginModeStandard = QStringLiteral("Login-Mode > Standardlogin");
inline const QString QueryLocalDatabases = QStringLiteral("lokale DBs abfragen");
inline const QString UpdateClient = QStringLiteral("Client Software aktualisieren");
QString LoginMode(int mode); // 0, 1, 2 as WriteLoginMode takes it
QString AddLocalDatabase(const QString &database);
QString RemoveLocalDatabase(const QString &database);
QString SetLoginDatabase(const QString &database);
} // namespace ComputerActionText

// Collects the results of one loop in loop order and hands the report on when the
// loop ends (also when it ends by an error): to the action log for a command, and
// to ComputerListView. Each result also goes to ComputerListView as it comes.
class LoopResults {
public:
    explicit LoopResults(const LoopInfo &info);
    ~LoopResults(); // delivers the report
    LoopResults(const LoopResults &) = delete;
    LoopResults &operator=(const LoopResults &) = delete;

    void Add(const QString &name, const QString &result, const QString &reason = QString());
    // Every later computer of the loop as ResultNotRun "Befehl abgebrochen".
    void Cancel(const QStringList &remainingNames);
    const LoopReport &Report() const { return FReport; }

private:
    LoopReport FReport;
};

// Makes the loops run while it lives one report: a computer's result is the first
// one other than ResultDone that any of them gave it (for commands made of two
// loops, such as clearing the login data).
class CombinedLoops {
public:
    explicit CombinedLoops(const LoopInfo &info);
    ~CombinedLoops();
    CombinedLoops(const CombinedLoops &) = delete;
    CombinedLoops &operator=(const CombinedLoops &) = delete;
};

// Hands a finished report on: log lines for a command, then ComputerListView.LoopEnded.
void DeliverLoopReport(const LoopReport &report);
