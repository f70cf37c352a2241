#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// The action log: one line per action and target in LabManager.log beside the
// executable, shared by the window and labctl. UTF-8, tab-separated:
//   time  user  action  target  result  detail
// Tabs and line breaks inside a field become blanks. Passwords never go here:
// callers pass names and reasons only.

inline const QString ActionLogFileName = QStringLiteral("LabManager.log");
inline constexpr qint64 ActionLogRotateBytes = 5 * 1024 * 1024;

// Results as they stand in the log (and in the per-target results).
inline const QString ResultDone = QStringLiteral("erledigt");
inline const QString ResultOffline = QStringLiteral("offline");
inline const QString ResultError = QStringLiteral("Fehler");
inline const QString ResultNotRun = QStringLiteral("nicht ausgeführt");
inline const QString ResultStarted = QStringLiteral("gestartet");

// One log line without its line end.
QString ActionLogLine(const QDateTime &when, const QString &user, const QString &action, const QString &target,
                      const QString &result, const QString &detail);

// Appends one line to <folder>/LabManager.log (host folder; ProgramDir when empty).
// When the file has passed ActionLogRotateBytes it first becomes LabManager.log.1,
// replacing an older one. Writers in several processes are serialised by a lock on
// the file. Returns false when the line could not be written; the first failure of
// a run is also reported to ActionLogFailureHook.
bool AppendActionLog(const QString &action, const QString &target, const QString &result,
                     const QString &detail = QString(), const QString &folder = QString());

// Called once per run with a German message when the log cannot be written.
extern std::function<void(const QString &message)> ActionLogFailureHook;
// Forgets that a failure was reported (a new window in the same process).
void ResetActionLogFailure();
