#pragma once
#include "computers/LoopResults.h"

#include <functional>
#include <QString>
#include <QStringList>

// Filling the computer and user lists from their record files, and the status
// refresh of the computers. Rows live in ComputerRows/UserRows (ComputerList.h);
// the window shows them through ComputerListView.

// Status words shown while a refresh or a command works on a computer.
inline const QString StatusChecking = QStringLiteral("checking...");
inline const QString StatusSetting = QStringLiteral("setting...");
inline const QString StatusCopying = QStringLiteral("copying...");
inline const QString StatusDetaching = QStringLiteral("detaching...");

// "online (<version>)"; the status of every reachable computer begins with "online".
QString OnlineStatusText(const QString &version);
// "offline since <stamp>", or "never been online!" without a stamp.
QString OfflineStatusText(const QString &lastTimeOnline);

// Reads the record files of ComputersDir and UsersDir into ComputerNames/
// ComputerRows and UserNames/UserRows (appending rows). A Room or Class value
// that is no integer raises EConvertError; the rows added before it stay.
void LoadComputerAndUserLists();

// Probes the computer of row (1-based) of names within NetworkTimeout and updates
// its row in ComputerRows; a reachable one is stamped, read and provisioned.
// Returns whether it answered; *offlineReason (when given) gets why it did not.
// Raises what a failing record write raises.
bool RefreshComputer(int row, const QStringList &names, const QString &statusWord,
                     QString *offlineReason = nullptr);

// How many client folders the loops probe at once before their first computer
// (each within NetworkTimeout, in worker threads); 0 probes each at its turn only.
// A folder that gave no answer there is shown offline at its turn without waiting
// again; one that answered is probed again at its turn.
extern int ParallelProbeWidth;
inline constexpr int DefaultParallelProbeWidth = 32;
// Whether the parallel probe of the running loop got no answer from that folder.
bool ParallelProbeGaveNoAnswer(const QString &clientFolder);
// A name that no computer can have ("..", a path, a device name) names no share: it
// is never probed, so that no path built from it leads out of the share root.
bool IsComputerName(const QString &name);

// The two refresh loops, driving the progress bar. They return false without
// doing anything when another computer loop is running, else true. Each computer
// gets the result erledigt or offline (with the reason).
bool RefreshAllComputers(const QStringList &names,
                         const LoopInfo &info = {ComputerActionText::Refresh, false, false});
bool RefreshSelectedComputers(const QStringList &selectedRows, const QStringList &names,
                              const LoopInfo &info = {ComputerActionText::Refresh, true, false});

// One computer's result as a loop step gives it.
struct ComputerOutcome {
    QString Result;
    QString Reason;
};
using ComputerVisit = std::function<ComputerOutcome(int index, const QStringList &names)>;
// The loop every command on selected rows shares: lists copied, one loop at a time,
// parallel probe, progress bar, events between computers; visit gets each valid
// row index. An error of visit ends the loop: that computer gets Fehler with the
// message, every later one "nicht ausgeführt", and the error travels on.
bool ForEachSelectedComputer(const LoopInfo &info, const QStringList &selectedRows, const QStringList &names,
                             const ComputerVisit &visit);
