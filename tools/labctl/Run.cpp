/*
 * Drives one labctl run: it parses the arguments, answers help, and then loads the program's state
 * twice. The first load runs in dry-run mode, so checking targets and database names against the
 * lists writes nothing. The second load, in the requested mode, is the one the command works on.
 * Computer commands run a single loop through the shared computer functions while a
 * ResultCollector gathers the results, and databases, allow and deny work on the loaded state
 * directly.
 */
#include "Run.h"

#include "Arguments.h"
#include "Output.h"
#include "Results.h"
#include "Targets.h"

#include "app/GlobalVar.h"
#include "app/StartupState.h"
#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerMenu.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/DryRun.h"
#include "platform/LabError.h"
#include "util/ActionLog.h"
#include "util/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString ExeName = QStringLiteral("labctl");

struct UsageError {
    QString Message;
};

QStringList RoomNames(const GroupLists &groups)
{
    QStringList names;
    for (const GroupEntry &room : groups.Rooms)
        names << room.Name;
    return names;
}

// The loop functions take rows as decimal text, so rows {0, 3} become {"0", "3"}.
QStringList RowTexts(const QList<int> &rows)
{
    QStringList texts;
    for (int row : rows)
        texts << QString::number(row);
    return texts;
}

// The entries the login-database menu offers for the first target, without paging;
// the target is refreshed first, as the list shows it before the menu opens.
QStringList OfferedLoginDatabases(int row)
{
    RefreshComputer(row + 1, ComputerNames, StatusChecking);
    ComputerMenuInput in;
    in.HasRow = true;
    in.StatusText = ComputerRows.at(row).SubItems.value(ccStatus);
    in.LocalDatabases = ComputerRows.at(row).SubItems.value(ccLocalDBs);
    in.ServerInstance = ServerInstance;
    ListFolders(ServerDBsDir, in.ServerFolders);
    ListFolders(ClientDBsDir, in.ClientFolders);
    // A page size of 0 puts every entry into the menu at once.
    in.PageSize = 0;
    const ComputerMenuState menu = BuildComputerMenu(in, DesignEnabled);
    // If the menu disables the LoginDBsetzen1 item, nothing is offered, and every name then fails
    // the check.
    if (!menu.Enabled.value(QStringLiteral("LoginDBsetzen1")))
        return {};
    return menu.LoginDbItems;
}

// Checks what needs the lists: targets, and the names of databases. Runs while
// nothing may be written; raises UsageError.
QList<int> CheckAgainstLists(Request &r, const StartupState &state)
{
    QString error;
    QList<int> rows;
    if (IsComputerCommand(r.Cmd)) {
        rows = ResolveTargets(r, state.Groups, error);
        if (!error.isEmpty())
            throw UsageError{error};
    }
    // r.Value is replaced by the entry found, so later steps use the name as the list stores it.
    if (r.Cmd == Command::AddDb) {
        const qsizetype i = FindName(state.ClientDatabases, r.Value);
        if (i < 0)
            throw UsageError{QStringLiteral("add-db: unbekannte Client-Datenbank \"%1\"").arg(r.Value)};
        r.Value = state.ClientDatabases.at(i);
    }
    if (r.Cmd == Command::Allow || r.Cmd == Command::Deny) {
        QStringList names;
        for (const ServerDatabase &db : state.ServerDatabases)
            names << db.Name;
        const qsizetype i = FindName(names, r.Value);
        if (i < 0)
            throw UsageError{QStringLiteral("%1: unbekannte Server-Datenbank \"%2\"").arg(r.CommandName, r.Value)};
        r.Value = names.at(i);
    }
    // Only the first resolved target decides which names are accepted, using an exact,
    // case-sensitive match; with no rows, the check is skipped.
    if (r.Cmd == Command::LoginDb && !rows.isEmpty()) {
        const QStringList offered = OfferedLoginDatabases(rows.first());
        if (!offered.contains(r.Value))
            throw UsageError{QStringLiteral("login-db: \"%1\" wird für %2 nicht angeboten")
                                 .arg(r.Value, ComputerNames.at(rows.first()))};
    }
    return rows;
}

// Maps the command to its loop function over the given rows. For login-data, the user and password
// come from SqlLoginName and SqlLoginPassword, together with the page's radio choices.
void RunLoop(const Request &r, const StartupState &state, const QStringList &rows)
{
    const QStringList &names = ComputerNames;
    const LoginRadios radios{state.Page.LoginUserRadio, state.Page.LoginPwdRadio};
    switch (r.Cmd) {
    case Command::Computers: RefreshSelectedComputers(rows, names); break;
    case Command::Lock: LockLoginOnSelected(rows, names); break;
    case Command::Unlock: UnlockLoginOnSelected(rows, names); break;
    case Command::LoginData:
        if (r.Clear)
            DeleteLoginDataOnSelected(radios, rows, names);
        else
            SetLoginDataOnSelected(SqlLoginName, SqlLoginPassword, radios, rows, names);
        break;
    case Command::LoginMode: SetLoginModeOnSelected(r.LoginMode, rows, names); break;
    case Command::LoginDb: SetLoginDatabaseOnSelected(r.Value, rows, names); break;
    case Command::SchoolBook:
        if (r.On)
            EnableSchoolBookLoginOnSelected(rows, names);
        else
            DisableSchoolBookLoginOnSelected(rows, names);
        break;
    case Command::QueryDbs: QueryLocalDatabasesOnSelected(rows, names); break;
    case Command::AddDb: AddLocalDatabaseOnSelected(r.Value, rows, names); break;
    case Command::RemoveDb: RemoveLocalDatabaseOnSelected(r.Value, rows, names); break;
    case Command::UpdateClient:
        // update-client is not started when no row is selected.
        if (!rows.isEmpty())
            UpdateClientSoftwareOnSelected(rows, names);
        break;
    default: break;
    }
}

int RunComputerCommandRequest(const Request &r, const StartupState &state, const QList<int> &rows)
{
    // The collector must exist before the loop starts, because its constructor installs the hooks
    // and discards earlier dry-run entries.
    ResultCollector collector;
    try {
        RunLoop(r, state, RowTexts(rows));
    } catch (const std::exception &) {
        // The loop stopped at this error; its report names the computer and the reason.
    }
    const QList<TargetResult> results = collector.Results();
    // For computers, each requested row's list data is printed instead of a result line. Results
    // are paired with rows by position, and results.value(i) gives an empty result, counted as not
    // answered, when the loop reported fewer results than there are rows.
    if (r.Cmd == Command::Computers) {
        bool allAnswered = true;
        QJsonArray list;
        for (int i = 0; i < rows.size(); ++i) {
            const TargetResult result = results.value(i);
            allAnswered = allAnswered && result.Result == ResultDone;
            QJsonObject o = ComputerJson(rows.at(i));
            if (r.DryRun)
                o.insert(QStringLiteral("changes"), ChangesJson(result.Changes));
            list.append(o);
            if (!r.Json) {
                PrintLine(ComputerLine(rows.at(i), RoomNames(state.Groups)));
                for (const QString &line : ChangeLines(result.Changes))
                    PrintLine(line);
            }
        }
        if (r.Json)
            PrintJson(list);
        return allAnswered ? ExitDone : ExitNotDone;
    }
    QJsonArray list;
    for (const TargetResult &result : results) {
        list.append(ResultJson(result, r.DryRun));
        if (!r.Json) {
            PrintLine(ResultLine(result));
            for (const QString &line : ChangeLines(result.Changes))
                PrintLine(line);
        }
    }
    if (r.Json)
        PrintJson(list);
    // Success needs every result done and one result per row, so a loop that stopped early returns
    // ExitNotDone.
    return AllDone(results) && results.size() == rows.size() ? ExitDone : ExitNotDone;
}

int ListDatabases(const Request &r, const StartupState &state)
{
    // Client and available databases have no allow state of their own and are listed as allowed.
    const auto entries = [](const QStringList &names) {
        QList<ServerDatabase> list;
        for (const QString &name : names)
            list.append({name, true}); // the window shows them all as selectable
        return list;
    };
    const QList<std::pair<QString, QList<ServerDatabase>>> lists = {
        {QStringLiteral("Server-Datenbanken"), state.ServerDatabases},
        {QStringLiteral("Client-Datenbanken"), entries(state.ClientDatabases)},
        {QStringLiteral("verfügbare Datenbanken"), entries(state.AvailableDatabases)},
    };
    const QString keys[] = {QStringLiteral("server"), QStringLiteral("client"), QStringLiteral("available")};
    QJsonObject json;
    // The three sections are fixed and matched by index to keys.
    for (int i = 0; i < 3; ++i) {
        QJsonArray array;
        if (!r.Json)
            PrintLine(lists.at(i).first + QLatin1Char(':'));
        for (const ServerDatabase &db : lists.at(i).second) {
            array.append(QJsonObject{{QStringLiteral("name"), db.Name}, {QStringLiteral("allowed"), db.Allowed}});
            if (!r.Json)
                PrintLine(QStringLiteral("  ") + db.Name + QLatin1Char('\t')
                          + (db.Allowed ? QStringLiteral("Auswahl ermöglicht") : QStringLiteral("Auswahl verweigert")));
        }
        json.insert(keys[i], array);
    }
    if (r.Json)
        PrintJson(json);
    return ExitDone;
}

// Sets the Allowed flag of each server database with that name in the state and writes the allowed
// names. In a real run it then reads the databases back to confirm the change.
int SetSelection(const Request &r, StartupState &state)
{
    const bool allow = r.Cmd == Command::Allow;
    const QString action = allow ? QStringLiteral("Auswahl ermöglichen") : QStringLiteral("Auswahl verweigern");
    for (ServerDatabase &db : state.ServerDatabases) {
        if (db.Name == r.Value)
            db.Allowed = allow;
    }
    // Earlier entries are discarded so that the result carries only this write's dry-run changes.
    TakeDryRunEntries();
    TargetResult result{r.Value, ResultDone, QString(), {}};
    try {
        SaveAllowedDatabases(AllowedDatabaseNames(state.ServerDatabases));
        if (!r.DryRun) {
            // The rewrite fails silently where the window's does; say it here.
            const QList<ServerDatabase> now = ReadServerDatabases();
            const bool ok = std::any_of(now.begin(), now.end(), [&](const ServerDatabase &db) {
                return db.Name == r.Value && db.Allowed == allow;
            });
            if (!ok) {
                result.Result = ResultError;
                result.Reason = QStringLiteral("KEZ.INI fehlt oder kann nicht geschrieben werden");
            }
        }
    } catch (const LabError &e) {
        result.Result = ResultError;
        result.Reason = e.Message();
    }
    result.Changes = TakeDryRunEntries();
    // Every outcome, done or error, goes into the action log before it is printed.
    AppendActionLog(action, r.Value, result.Result, result.Reason);
    if (r.Json) {
        PrintJson(QJsonArray{ResultJson(result, r.DryRun)});
    } else {
        PrintLine(ResultLine(result));
        for (const QString &line : ChangeLines(result.Changes))
            PrintLine(line);
    }
    return result.Result == ResultDone ? ExitDone : ExitNotDone;
}

// An empty --program-folder means the folder labctl runs from. A given folder must be an existing
// directory and is returned as an absolute, cleaned path, so "lab/../lab/" becomes an absolute
// path ending in lab.
QString ProgramFolder(const Request &r, const QString &ownFolder)
{
    if (r.ProgramFolder.isEmpty())
        return ownFolder;
    const QFileInfo fi(r.ProgramFolder);
    if (!fi.isDir())
        throw UsageError{QStringLiteral("Programmordner \"%1\" nicht gefunden").arg(r.ProgramFolder)};
    return QDir::cleanPath(fi.absoluteFilePath());
}
} // namespace

int RunLabctl(const QStringList &arguments, const QString &ownFolder)
{
    QString error;
    Request r = ParseArguments(arguments, error);
    if (!error.isEmpty()) {
        PrintError(error);
        return ExitUsage;
    }
    if (r.Help) {
        // trimmed drops the help text's trailing newline, so PrintLine adds no empty line.
        PrintLine((r.Cmd == Command::None ? GeneralHelp() : CommandHelp(r.Cmd)).trimmed());
        return ExitDone;
    }
    try {
        const QString folder = ProgramFolder(r, ownFolder);
        // First a start that writes nothing, to check the request against the lists:
        // a usage error must leave every file as it was.
        SetDryRun(true);
        QList<int> rows;
        {
            const StartupState checkState = LoadStartupState(folder, ExeName);
            rows = CheckAgainstLists(r, checkState);
        }
        SetDryRun(r.DryRun);
        // Entries left from the check, and those recorded by the second load itself, are
        // discarded, so only the command's own changes are reported.
        TakeDryRunEntries();
        StartupState state = LoadStartupState(folder, ExeName);
        TakeDryRunEntries();
        if (IsComputerCommand(r.Cmd)) {
            // The record folder may have changed since the check: rows by name again.
            rows = ResolveTargets(r, state.Groups, error);
            if (!error.isEmpty())
                throw UsageError{error};
        }
        if (IsComputerCommand(r.Cmd))
            return RunComputerCommandRequest(r, state, rows);
        if (r.Cmd == Command::Databases)
            return ListDatabases(r, state);
        return SetSelection(r, state);
    } catch (const UsageError &e) {
        PrintError(e.Message);
        return ExitUsage;
    } catch (const LabError &e) {
        PrintError(e.Message());
        return ExitNotDone;
    }
}
