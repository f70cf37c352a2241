/*
 * Turns a request's computer names and room names into row indexes of the global computer list,
 * with FindName as the shared name lookup. ResolveTargets returns the sorted, repeat-free rows; on
 * the first unknown name it sets error and returns an empty list.
 */
#include "Targets.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"

#include <algorithm>

qsizetype FindName(const QStringList &names, const QString &wanted)
{
    const qsizetype exact = names.indexOf(wanted);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QList<int> ResolveTargets(const Request &request, const GroupLists &groups, QString &error)
{
    error.clear();
    QList<int> rows;
    // Using the shorter of the two global lists keeps every returned row valid in both.
    const int count = int(std::min(ComputerNames.size(), ComputerRows.size()));
    const bool everything = request.All || (request.Computers.isEmpty() && request.Rooms.isEmpty());
    if (everything) {
        for (int i = 0; i < count; ++i)
            rows << i;
        return rows;
    }
    for (const QString &name : request.Computers) {
        const qsizetype row = FindName(ComputerNames, name);
        // A name present only past count in ComputerNames is rejected as unknown.
        if (row < 0 || row >= count) {
            error = QStringLiteral("Unbekannter Computer \"%1\"").arg(name);
            return {};
        }
        rows << int(row);
    }
    QStringList roomNames;
    for (const GroupEntry &room : groups.Rooms)
        roomNames << room.Name;
    for (const QString &name : request.Rooms) {
        const qsizetype room = FindName(roomNames, name);
        if (room < 0) {
            error = QStringLiteral("Unbekannter Raum \"%1\"").arg(name);
            return {};
        }
        // Room numbers are one-based and GroupId zero-based, so room Number 3 matches GroupId 2.
        const int groupId = groups.Rooms.at(room).Number - 1;
        for (int i = 0; i < count; ++i) {
            if (ComputerRows.at(i).GroupId == groupId)
                rows << i;
        }
    }
    // Sorting before unique removes repeats, such as a computer named directly and also inside a
    // named room.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
