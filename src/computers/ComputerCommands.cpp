/*
 * Carries out commands on lab computers by creating, renaming or deleting files in a computer's
 * client folder, or by writing keys into its status file, and mirrors the values into the record
 * file. RunCheckedComputerCommand runs ForEachSelectedComputer and wraps each action between a
 * refresh that shows the status word and a closing refresh. RunComputerCommand adapts actions that
 * report no failure text. Each *OnSelected function binds one single-computer action to that loop
 * with the status word StatusSetting. DeleteLoginDataOnSelected chains two loops under one
 * CombinedLoops report.
 */
#include "computers/ComputerCommands.h"

#include "app/GlobalVar.h"
#include "computers/ComputerCommandFiles.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/ComputerRefresh.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"
#include "util/ActionLog.h"

namespace {
// The computer counts as login-locked while this file exists; LockLogin and UnlockLogin only
// create or delete it.
QString LockFile(const QString &name)
{
    return ComputerClientFolderOf(name) + QStringLiteral("\\WORK\\ActiveConfig.ini");
}

QString LessonsFile(const QString &name)
{
    return ComputerClientFolderOf(name) + QStringLiteral("\\KEZSchoolbookLessons.xml");
}

QString SwitchedOffLessonsFile(const QString &name)
{
    return ComputerClientFolderOf(name) + QStringLiteral("\\xKEZSchoolbookLessons.xml");
}

// Puts the lessons file under the name wanted; the other name is dropped when
// both exist. Records whether the file is under the name that means "on".
void SwitchLessonsFile(const QString &name, bool on)
{
    // For on, the wanted name is KEZSchoolbookLessons.xml; for off, it is
    // xKEZSchoolbookLessons.xml. The other name is the opposite one.
    const QString wanted = on ? LessonsFile(name) : SwitchedOffLessonsFile(name);
    const QString other = on ? SwitchedOffLessonsFile(name) : LessonsFile(name);
    // When both files exist, the one under the wanted name is kept. This also means the rename
    // below never meets an existing target.
    if (FileExists(other) && FileExists(wanted))
        DeleteFileAt(other);
    if (FileExists(other))
        RenamePath(other, wanted);
    // The value recorded follows the files as they are after the rename, not the request. It goes
    // only into the record file, never into the status file.
    const bool nowOn = on ? FileExists(wanted) : !FileExists(wanted);
    WriteRecordValue(name, QStringLiteral("SchoolBookLogin"), nowOn ? QStringLiteral("1") : QStringLiteral("0"));
}
} // namespace

bool RunCheckedComputerCommand(const QString &action, const QString &statusWord, const QStringList &selected,
                               const QStringList &allNames, const CheckedComputerAction &computerAction)
{
    const LoopInfo info{action, true, true};
    // The lambda receives the position k in names and returns one outcome. It starts as ResultDone
    // and is overwritten by offline or error.
    return ForEachSelectedComputer(info, selected, allNames, [&](int k, const QStringList &names) {
        ComputerOutcome outcome{ResultDone, QString()};
        QString reason;
        // When the first refresh fails, the action is skipped and the refresh's reason becomes the
        // offline outcome. Otherwise a non-empty text from the action makes the outcome
        // ResultError.
        if (!RefreshComputer(k + 1, names, statusWord, &reason))
            outcome = {ResultOffline, reason};
        else if (const QString failure = computerAction(names.at(k)); !failure.isEmpty())
            outcome = {ResultError, failure};
        // The closing refresh runs whatever the outcome was, and its result is ignored.
        RefreshComputer(k + 1, names, StatusChecking);
        return outcome;
    });
}

bool RunComputerCommand(const QString &action, const QString &statusWord, const QStringList &selected,
                        const QStringList &allNames, const ComputerAction &computerAction)
{
    // A plain action always yields "", so its outcome is done unless it raises. Nothing here
    // catches what it raises.
    return RunCheckedComputerCommand(action, statusWord, selected, allNames, [&](const QString &name) {
        computerAction(name);
        return QString();
    });
}

// The radio is tested before the template, and 1 before 2. Radio 0 with "<username>" gives
// "<winuser>", and radio 0 with "abc" gives "abc". Radio 1 gives the computer name even for an
// empty template, which is how the empty templates of the delete command still write the name.
QString LoginValue(int radio, const QString &templ, const QString &name)
{
    if (radio == 1 || templ == PcNameTemplate)
        return name;
    if (radio == 2 || templ == UserNameTemplate)
        return WinUserPlaceholder;
    return templ;
}

// Mode 0 and every other value give an empty string, which the "keine Vorgabe" entry uses to clear
// the mode.
QString LoginModeValue(int mode)
{
    if (mode == 1)
        return QStringLiteral("WINDOWS");
    if (mode == 2)
        return QStringLiteral("STANDARD");
    return QString();
}

// An existing lock file is left as it is. Only a missing one is created, with no lines.
void LockLogin(const QString &name)
{
    const QString lock = LockFile(name);
    if (!FileExists(lock))
        WriteAnsiLines(lock, {});
}

void UnlockLogin(const QString &name)
{
    const QString lock = LockFile(name);
    if (FileExists(lock))
        DeleteFileAt(lock);
}

void WriteLoginData(const QString &userTemplate, const QString &pwdTemplate, LoginRadios radios, const QString &name)
{
    // Both keys reach the computer before either is mirrored in the record file.
    const QString user = LoginValue(radios.User, userTemplate, name);
    const QString pwd = LoginValue(radios.Pwd, pwdTemplate, name);
    // One IniFile object serves both status writes, and it is done before the record writes start.
    IniFile status(ComputerStatusFile(name));
    status.WriteString(StatusSection, QStringLiteral("ActiveAliasUser"), user);
    status.WriteString(StatusSection, QStringLiteral("ActiveAliasPwd"), pwd);
    WriteRecordValue(name, QStringLiteral("ActiveAliasUser"), user);
    WriteRecordValue(name, QStringLiteral("ActiveAliasPwd"), pwd);
}

void WriteLoginMode(int mode, const QString &name)
{
    WriteStatusAndRecord(name, QStringLiteral("ActiveLoginMode"), LoginModeValue(mode));
}

void WriteLoginDatabase(const QString &loginDatabase, const QString &name)
{
    WriteStatusAndRecord(name, QStringLiteral("ActiveAlias"), loginDatabase);
}

void EnableSchoolBookLogin(const QString &name)
{
    SwitchLessonsFile(name, true);
}

void DisableSchoolBookLogin(const QString &name)
{
    SwitchLessonsFile(name, false);
}

// Every *OnSelected loop below passes StatusSetting as the word shown while the computer is
// refreshed.
bool LockLoginOnSelected(const QStringList &selectedRows, const QStringList &names, const QString &action)
{
    return RunComputerCommand(action, StatusSetting, selectedRows, names, LockLogin);
}

bool UnlockLoginOnSelected(const QStringList &selectedRows, const QStringList &names, const QString &action)
{
    return RunComputerCommand(action, StatusSetting, selectedRows, names, UnlockLogin);
}

bool SetLoginDataOnSelected(const QString &userTemplate, const QString &pwdTemplate, LoginRadios radios,
                            const QStringList &selectedRows, const QStringList &names, const QString &action)
{
    // The values (a password among them) go into files only, never into the log.
    return RunComputerCommand(action, StatusSetting, selectedRows, names, [&](const QString &name) {
        WriteLoginData(userTemplate, pwdTemplate, radios, name);
    });
}

bool SetLoginModeOnSelected(int mode, const QStringList &selectedRows, const QStringList &names,
                            const QString &action)
{
    // An empty action text is replaced by the window's text for this mode, so the log names the
    // mode chosen.
    return RunComputerCommand(action.isEmpty() ? ComputerActionText::LoginMode(mode) : action, StatusSetting,
                              selectedRows, names, [mode](const QString &name) { WriteLoginMode(mode, name); });
}

bool SetLoginDatabaseOnSelected(const QString &loginDatabase, const QStringList &selectedRows,
                                const QStringList &names, const QString &action)
{
    return RunComputerCommand(action.isEmpty() ? ComputerActionText::SetLoginDatabase(loginDatabase) : action,
                              StatusSetting, selectedRows, names,
                              [&](const QString &name) { WriteLoginDatabase(loginDatabase, name); });
}

bool EnableSchoolBookLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                                     const QString &action)
{
    return RunComputerCommand(action, StatusSetting, selectedRows, names, EnableSchoolBookLogin);
}

bool DisableSchoolBookLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                                      const QString &action)
{
    return RunComputerCommand(action, StatusSetting, selectedRows, names, DisableSchoolBookLogin);
}

bool DeleteLoginDataOnSelected(LoginRadios radios, const QStringList &selectedRows, const QStringList &names,
                               const QString &action)
{
    // The rows are copied: the first loop lets other handlers refill SelectedRows.
    const QStringList rows = selectedRows;
    const QStringList all = names;
    // The guard object lives until the function returns, so both loops below run under it.
    const CombinedLoops oneReport({action, true, true});
    const bool first = SetLoginDataOnSelected(QString(), QString(), radios, rows, all, action);
    // The second loop is the left operand of &&, so it runs even when the first loop returned
    // false. The result is true only when both loops returned true.
    return SetLoginDatabaseOnSelected(QString(), rows, all, action) && first;
}
