#pragma once
#include "computers/LoopResults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The content of the computer and user lists, kept in the logic so that it can be
// computed and tested without a window. Row i of ComputerRows is row i of
// ListViewPC and belongs to entry i of ComputerNames (the same for the users);
// the window writes a row into its list view whenever the logic reports a change.

struct ListRow {
    QString Caption;
    QStringList SubItems; // the columns after the name column
    int GroupId = -1;     // room/class number - 1; -1 = no room or class
};

// Sub-item indexes of a computer row.
enum ComputerColumn : int {
    ccStatus = 0,     // "letzte Info"
    ccSchoolBook = 1, // "Schulbuch-Login"
    ccLoginDB = 2,    // "Login-Datenbank"
    ccLocalDBs = 3,   // "lokale Datenbanken"
    ccConfig = 4,     // "Konfiguration"
};
inline constexpr int ComputerSubItemCount = 5;
inline constexpr int UserSubItemCount = 4;
inline const QString UnknownText = QStringLiteral("?");

extern QList<ListRow> ComputerRows;
extern QList<ListRow> UserRows;

// Rows that belong to no group the list has (room or class 0, or a number that
// Groups.ini does not define) are shown together at the end under this header.
inline const QString UnassignedGroupHeader = QStringLiteral("ohne Zuordnung");
inline constexpr int UnassignedGroupId = -1;

struct RowGroup {
    int GroupId;
    QString Header;
    QList<int> Rows; // row indexes, in row order
};

// The groups as the list shows them: one per header (group id = index in headers),
// then UnassignedGroupHeader when at least one row has no group of its own.
QList<RowGroup> GroupRows(const QList<ListRow> &rows, const QStringList &headers);
// The group a row is shown in, given how many groups the list has.
int DisplayGroupId(int groupId, int groupCount);

// The observer of the computer loops: the window sets it once when it is made
// (rows, progress bar, result list), labctl sets it to print. Members left empty
// do nothing, which is what the logic tests rely on.
struct ComputerListHooks {
    std::function<void(int row)> RowChanged; // ComputerRows[row] changed
    std::function<void()> ProcessEvents;     // let the GUI handle pending events
    std::function<void(int maximum)> ProgressShow; // maximum, position 0, shown
    std::function<void(int position)> ProgressPosition;
    std::function<void()> ProgressHide;
    std::function<void(bool running)> LoopRunningChanged; // enable/disable loop menu items
    // One computer's result, as soon as the loop has it, in loop order.
    std::function<void(const ComputerResult &result)> ComputerResultReady;
    // A loop ended (also by an error, before the error travels on), with all results;
    // once for commands made of two loops. Command results are logged before.
    std::function<void(const LoopReport &report)> LoopEnded;
};
extern ComputerListHooks ComputerListView;

void NotifyRowChanged(int row);
void ProcessPendingEvents();
// ProgressBar1 of the loops: maximum and position 0 and shown, a position, hidden.
void ShowProgress(int maximum);
void SetProgressPosition(int position);
void HideProgress();

// Marks a per-computer loop (refresh or command) as running for its lifetime.
// A second loop cannot take it while the first one runs: the loops let the GUI
// handle events between computers and share SelectedRows.
class ComputerLoop {
public:
    ComputerLoop();
    ~ComputerLoop();
    ComputerLoop(const ComputerLoop &) = delete;
    ComputerLoop &operator=(const ComputerLoop &) = delete;

    bool Acquired() const { return FAcquired; }
    static bool Running();

private:
    bool FAcquired = false;
};
