/*
 * Formats the computer list and per-target results for labctl, either as tab-separated lines or as
 * JSON, and writes them to stdout or stderr as UTF-8. Text fields pass through Field, so a value
 * cannot add columns or lines, and in JSON, empty or unknown texts become null. ComputerJson and
 * ComputerLine read a row of the shared ComputerRows and ComputerNames by index, so the list must
 * already be loaded and the index must be valid.
 */
#include "Output.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerMenu.h"
#include "computers/ComputerRecords.h"

#include <QJsonDocument>

#include <cstdio>

namespace {
// A field of a line: tabs and line breaks would split it.
QString Field(QString text)
{
    // Control characters and DEL become spaces, so "a\tb" gives "a b".
    for (QChar &c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    }
    return text;
}

// Both an empty text and the list's UnknownText marker become JSON null.
QJsonValue TextOrNull(const QString &text)
{
    return text.isEmpty() || text == UnknownText ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The version inside "online (<version>)"; a failure text of the version probe is none.
QJsonValue VersionOf(const QString &status)
{
    if (!IsOnlineStatus(status) || !status.endsWith(QLatin1Char(')')))
        return QJsonValue::Null;
    // The version runs from the first '(' up to the closing ')', which is dropped, so "online
    // (1.2)" yields "1.2". A status without '(' gives an empty text, which TextOrNull turns into
    // null.
    const qsizetype open = status.indexOf(QLatin1Char('('));
    const QString version = open < 0 ? QString() : status.mid(open + 1, status.size() - open - 2);
    if (version.startsWith(QLatin1String("GetFileVersionInfo failed")))
        return QJsonValue::Null;
    return TextOrNull(version);
}

// Only the exact texts YES and NO map to booleans; anything else, including lower case, is null.
QJsonValue SchoolBookOf(const QString &text)
{
    if (text == QLatin1String("YES"))
        return true;
    if (text == QLatin1String("NO"))
        return false;
    return QJsonValue::Null;
}
} // namespace

void PrintLine(const QString &line)
{
    // The newline is appended before conversion to UTF-8, so each line is written with a single
    // fputs.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void PrintError(const QString &message)
{
    // The message gets the prefix "labctl: ", and every character below 32 becomes '?', which
    // keeps the error on one line.
    QString shown = message;
    for (QChar &c : shown) {
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    }
    std::fputs((QStringLiteral("labctl: ") + shown + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

void PrintJson(const QJsonValue &value)
{
    // A JSON document holds only an array or an object, so any other value goes through toObject
    // and is printed as an empty object.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    std::fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
}

QJsonArray ChangesJson(const QList<DryRunEntry> &changes)
{
    QJsonArray list;
    for (const DryRunEntry &e : changes)
        list.append(QJsonObject{{QStringLiteral("operation"), DryRunOperationText(e.Operation)},
                                {QStringLiteral("path"), e.Path},
                                {QStringLiteral("detail"), e.Detail}});
    return list;
}

QStringList ChangeLines(const QList<DryRunEntry> &changes)
{
    QStringList lines;
    for (const DryRunEntry &e : changes) {
        // The two-space indent marks change lines below their computer's line, and the detail
        // column is left out when it is empty.
        QString line = QStringLiteral("  ") + DryRunOperationText(e.Operation) + QLatin1Char('\t') + Field(e.Path);
        if (!e.Detail.isEmpty())
            line += QLatin1Char('\t') + Field(e.Detail);
        lines << line;
    }
    return lines;
}

QJsonObject ResultJson(const TargetResult &result, bool dryRun)
{
    QJsonObject o{{QStringLiteral("name"), result.Name},
                  {QStringLiteral("result"), result.Result},
                  {QStringLiteral("reason"), result.Reason}};
    // The changes key is present only in a dry run, even when its list is empty.
    if (dryRun)
        o.insert(QStringLiteral("changes"), ChangesJson(result.Changes));
    return o;
}

QString ResultLine(const TargetResult &result)
{
    // The reason column is left out when empty, so a result line has two or three tab-separated
    // fields.
    QString line = Field(result.Name) + QLatin1Char('\t') + result.Result;
    if (!result.Reason.isEmpty())
        line += QLatin1Char('\t') + Field(result.Reason);
    return line;
}

QJsonObject ComputerJson(int row)
{
    const ListRow &r = ComputerRows.at(row);
    const QString name = ComputerNames.value(row);
    const QString status = r.SubItems.value(ccStatus);
    QJsonArray local;
    for (const QString &db : LocalDatabasePieces(r.SubItems.value(ccLocalDBs)))
        local.append(db);
    // room is the one-based group number, or 0 for a row whose GroupId is negative.
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("room"), r.GroupId >= 0 ? r.GroupId + 1 : 0},
        {QStringLiteral("online"), IsOnlineStatus(status)},
        {QStringLiteral("status"), status},
        {QStringLiteral("version"), VersionOf(status)},
        {QStringLiteral("lastTimeOnline"), TextOrNull(ReadLastTimeOnline(name))},
        {QStringLiteral("schoolBookLogin"), SchoolBookOf(r.SubItems.value(ccSchoolBook))},
        {QStringLiteral("loginDatabase"), TextOrNull(r.SubItems.value(ccLoginDB))},
        {QStringLiteral("localDatabases"), local},
    };
}

QString ComputerLine(int row, const QStringList &roomNames)
{
    const ListRow &r = ComputerRows.at(row);
    // The row's group is mapped by DisplayGroupId: the unassigned id shows UnassignedGroupHeader,
    // and any other id indexes roomNames. A missing column reads as UnknownText.
    const int group = DisplayGroupId(r.GroupId, int(roomNames.size()));
    const QString room = group == UnassignedGroupId ? UnassignedGroupHeader : roomNames.at(group);
    QStringList fields{ComputerNames.value(row), room};
    for (int column : {ccStatus, ccSchoolBook, ccLoginDB, ccLocalDBs})
        fields << r.SubItems.value(column, UnknownText);
    for (QString &f : fields)
        f = Field(f);
    return fields.join(QLatin1Char('\t'));
}
