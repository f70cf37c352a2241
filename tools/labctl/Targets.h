#pragma once
#include "Arguments.h"

#include "config/Groups.h"

#include <QList>

// The rows of the computer list a request names, in list order without repeats:
// computer names (exact name first, else the first in any letter case), rooms of
// Groups.ini by name, or every row. An unknown name or room is a usage error.
QList<int> ResolveTargets(const Request &request, const GroupLists &groups, QString &error);

// The entry of names equal to wanted, else the first equal in any letter case.
qsizetype FindName(const QStringList &names, const QString &wanted);
