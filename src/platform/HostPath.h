#pragma once
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <sys/stat.h>

// The program builds every path as Windows text joined with "\". This is where
// such a text becomes a path of this host, at the moment of I/O:
//   "\\host\share\rest"  ->  <UNCRoot>/host/share/rest
//   "X:\rest"            ->  /rest            (the host has one file-system root)
//   "a\b"                ->  a/b              (relative to the working folder)
// Components that exist are matched without regard to case, as Windows does;
// missing ones keep the case given, so that they are created that way.

// Folder under which every lab computer's shares appear (Settings.ini GENERAL
// UNCRoot, default /cifs). Set once at start-up, before any worker thread runs.
void SetUNCRoot(const QString &hostFolder);
QString UNCRoot();
// The same as a host path in bytes, made once.
const QByteArray &UNCRootBytes();
inline const QString DefaultUNCRoot = QStringLiteral("/cifs");

// Windows path text to host path, resolving existing components without case.
QString HostPath(const QString &windowsPath);
// The same; where the look-up that resolved it already saw the entry, *found
// gets its lstat, else found->st_mode is 0 (the caller must look itself).
// *missing is set when the resolution found a component not there at all.
QString HostPath(const QString &windowsPath, struct stat *found, bool *missing = nullptr);

// The entries of one host folder, listed once, so that many names can be matched
// in it as HostPath matches a component (the exact name first, otherwise the
// first in ordinal upper-case order) without listing the folder for each name.
class FolderNames {
public:
    explicit FolderNames(const QString &hostFolder);
    // The entry's name for name, or name itself when there is none.
    QString Match(const QString &name) const;

private:
    QSet<QString> FExact;
    QHash<QString, QString> FByUpper;
};

// A program argument as the started program on this host needs it: an absolute
// path ("/...", "\\host\..." or a drive letter with ":\") is translated, anything
// else (an instance name such as SRV\SQLEXPRESS, a switch) passes as it stands.
bool IsAbsoluteArgumentPath(const QString &argument);
QString HostArgument(const QString &argument);

// Host path of the running executable's folder, without a trailing "/".
// Tests set it through SetExecutablePathOverride before the window is created.
QString ExecutableFilePath();
void SetExecutablePathOverride(const QString &hostFilePath);

// Whether Windows accepts name as a single file or folder name: not empty, no
// \ / : * ? " < > | or control characters, not "." or "..", no trailing dot or
// blank, not a reserved device name.
bool IsValidWindowsName(const QString &name);

// Windows' own message for a path it refuses (ERROR_INVALID_NAME).
inline const QString InvalidNameMessage =
    QStringLiteral("Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch.");
