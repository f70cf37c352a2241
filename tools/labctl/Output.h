#pragma once
#include "Results.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct ServerDatabase;

// What labctl prints: plain lines (tab-separated fields) or JSON.

void PrintLine(const QString &line);
void PrintError(const QString &message);
void PrintJson(const QJsonValue &value);

QJsonArray ChangesJson(const QList<DryRunEntry> &changes);
// "  <operation>\t<path>\t<detail>" lines below a computer's line.
QStringList ChangeLines(const QList<DryRunEntry> &changes);

QJsonObject ResultJson(const TargetResult &result, bool dryRun);
QString ResultLine(const TargetResult &result);

// One computer row as the list shows it, by row index.
QJsonObject ComputerJson(int row);
QString ComputerLine(int row, const QStringList &roomNames);
