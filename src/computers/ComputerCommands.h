#pragma once
#include "computers/LoopResults.h"

#include <QString>
#include <QStringList>
#include <functional>

// Commands sent to the selected lab computers. A command is a file written,
// renamed or deleted in the computer's client folder, where the suite's client
// software picks it up; what is written there is mirrored in the record file.

// What a command does on one reachable computer, given its name.
using ComputerAction = std::function<void(const QString &name)>;

// The loop every command runs: for each selected row (indexes as decimal text)
// the computer is refreshed showing statusWord, the action runs when it answered,
// and a closing refresh ("checking...") shows the state afterwards. Drives the
// progress bar. Returns false without doing anything while another computer loop
// runs, else true. An error of the action ends the loop at that computer. Each
// computer's result (erledigt, offline, Fehler, nicht ausgeführt) is logged under
// action and reported to ComputerListView.
bool RunComputerCommand(const QString &action, const QString &statusWord, const QStringList &selectedRows,
                        const QStringList &names, const ComputerAction &computerAction);
// The same for an action that can fail without an error: it returns why it could
// not do its work on that computer (the computer's result is then Fehler), or "".
using CheckedComputerAction = std::function<QString(const QString &name)>;
bool RunCheckedComputerCommand(const QString &action, const QString &statusWord, const QStringList &selectedRows,
                               const QStringList &names, const CheckedComputerAction &computerAction);

// The selected items of the two radio groups of the settings page (RGLoginUser,
// RGLoginPwd): 0 (or none) = the template text, 1 = computer name, 2 = Windows user.
struct LoginRadios {
    int User = 0;
    int Pwd = 0;
};

inline const QString PcNameTemplate = QStringLiteral("<pcname>");
inline const QString UserNameTemplate = QStringLiteral("<username>");
inline const QString WinUserPlaceholder = QStringLiteral("<winuser>");

// The value a login template gives on computer name.
QString LoginValue(int radio, const QString &templ, const QString &name);
// "WINDOWS" for 1, "STANDARD" for 2, empty otherwise.
QString LoginModeValue(int mode);

// Single-computer actions (the computer's name last). Each value goes into section
// GENERAL of the status file first, then into the record file.
void LockLogin(const QString &name);   // creates WORK\ActiveConfig.ini if missing
void UnlockLogin(const QString &name); // deletes it if present
void WriteLoginData(const QString &userTemplate, const QString &pwdTemplate, LoginRadios radios, const QString &name);
void WriteLoginMode(int mode, const QString &name);
void WriteLoginDatabase(const QString &loginDatabase, const QString &name);
void EnableSchoolBookLogin(const QString &name);
void DisableSchoolBookLogin(const QString &name);

// The loops (status word "setting..."). Each returns what RunComputerCommand returns.
// action is the text of the log and the result list (the window passes the caption
// path of the item chosen; the defaults are the window's texts).
bool LockLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                         const QString &action = ComputerActionText::LockOn);
bool UnlockLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                           const QString &action = ComputerActionText::LockOff);
bool SetLoginDataOnSelected(const QString &userTemplate, const QString &pwdTemplate, LoginRadios radios,
                            const QStringList &selectedRows, const QStringList &names,
                            const QString &action = ComputerActionText::LoginDataSet);
bool SetLoginModeOnSelected(int mode, const QStringList &selectedRows, const QStringList &names,
                            const QString &action = QString()); // empty: ComputerActionText::LoginMode(mode)
bool SetLoginDatabaseOnSelected(const QString &loginDatabase, const QStringList &selectedRows,
                                const QStringList &names,
                                const QString &action = QString()); // empty: SetLoginDatabase(loginDatabase)
bool EnableSchoolBookLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                                     const QString &action = ComputerActionText::SchoolBookOn);
bool DisableSchoolBookLoginOnSelected(const QStringList &selectedRows, const QStringList &names,
                                      const QString &action = ComputerActionText::SchoolBookOff);
// "löschen": two complete loops, login data with empty templates, then an empty
// login database; one result per computer (the first that is not erledigt).
bool DeleteLoginDataOnSelected(LoginRadios radios, const QStringList &selectedRows, const QStringList &names,
                               const QString &action = ComputerActionText::LoginDataClear);
