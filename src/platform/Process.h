#pragma once
#include <QString>
#include <QStringList>

// Processes and the shell on this host: starting programs, listing the running
// ones, the computer's name, and removing a folder tree the way the desktop does.

// Starts program (a host path) with args, detached; does not wait for it.
// False when it cannot be started.
bool StartDetached(const QString &program, const QStringList &args);

// Splits a parameter text into arguments as Windows splits a command line:
// blanks and tabs separate outside quotes; 2n backslashes before a quote give n
// backslashes and the quote toggles quoting, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; "" inside quotes gives a literal quote and
// ends the quoted part.
QStringList SplitWindowsCommandLine(const QString &text);

// The executable text of every running process: the path of its executable,
// else the first word of its command line, else its short command name.
QStringList RunningProcessExecutables();

// The host's own name as the system reports it.
QString HostName();

// The login name of the user who runs this process.
QString RunningUserName();

// Whether removing something at hostPath can go into a desktop trash: the home
// trash when it lies on the volume of the home folder, else an existing writable
// per-user trash folder at the top of its volume.
bool HasTrashFor(const QString &hostPath);

// Removes a folder with everything in it: into the desktop trash where the volume
// has one, else for good. False when the folder is still there afterwards.
bool RemoveFolderTree(const QString &hostPath);
