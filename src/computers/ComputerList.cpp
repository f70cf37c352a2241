/*
 * Keeps the computer and user rows, groups rows for display and passes row, progress and event
 * notices to the observer hooks, doing nothing for any hook left empty. ComputerLoop marks one
 * per-computer loop as running through a flag shared by every instance. The first instance sets
 * the flag and reports the change. An instance made while the flag is set acquires nothing, and
 * only the instance that set the flag clears it when destroyed.
 */
#include "computers/ComputerList.h"

QList<ListRow> ComputerRows;
QList<ListRow> UserRows;
ComputerListHooks ComputerListView;

namespace {
bool loopRunning = false;
}

int DisplayGroupId(int groupId, int groupCount)
{
    // Any id outside 0..groupCount-1 falls into the unassigned group. With 3 headers, id 3 or -1
    // gives UnassignedGroupId.
    return groupId >= 0 && groupId < groupCount ? groupId : UnassignedGroupId;
}

QList<RowGroup> GroupRows(const QList<ListRow> &rows, const QStringList &headers)
{
    QList<RowGroup> groups;
    for (int id = 0; id < headers.size(); ++id)
        groups.append({id, headers.at(id), {}});
    RowGroup unassigned{UnassignedGroupId, UnassignedGroupHeader, {}};
    for (int i = 0; i < rows.size(); ++i) {
        const int id = DisplayGroupId(rows.at(i).GroupId, int(headers.size()));
        (id == UnassignedGroupId ? unassigned : groups[id]).Rows.append(i);
    }
    // Header groups stay even when empty; the unassigned group is added only when some row landed
    // in it.
    if (!unassigned.Rows.isEmpty())
        groups.append(unassigned);
    return groups;
}

void NotifyRowChanged(int row)
{
    if (ComputerListView.RowChanged)
        ComputerListView.RowChanged(row);
}

void ShowProgress(int maximum)
{
    if (ComputerListView.ProgressShow)
        ComputerListView.ProgressShow(maximum);
}

void SetProgressPosition(int position)
{
    if (ComputerListView.ProgressPosition)
        ComputerListView.ProgressPosition(position);
}

void HideProgress()
{
    if (ComputerListView.ProgressHide)
        ComputerListView.ProgressHide();
}

void ProcessPendingEvents()
{
    if (ComputerListView.ProcessEvents)
        ComputerListView.ProcessEvents();
}

ComputerLoop::ComputerLoop()
{
    if (loopRunning)
        return;
    loopRunning = true;
    FAcquired = true;
    if (ComputerListView.LoopRunningChanged)
        ComputerListView.LoopRunningChanged(true);
}

ComputerLoop::~ComputerLoop()
{
    if (!FAcquired)
        return;
    loopRunning = false;
    if (ComputerListView.LoopRunningChanged)
        ComputerListView.LoopRunningChanged(false);
}

bool ComputerLoop::Running()
{
    return loopRunning;
}
