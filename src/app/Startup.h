#pragma once
#include <QString>

// Start-up decisions that need no window.

// The version's digits: major padded to 4, minor and release to 2 ("1.2.3" -> 00010203).
QString MakeVersionString(const QString &v);

struct ExecutableParts {
    QString ProgramDir;  // folder, without a trailing separator
    QString ExeFileName; // file name without folder
};
// Splits the executable's full path (host form; "\" also counts as separator).
ExecutableParts SplitExecutablePath(const QString &fullPath);

// ExeBaseName: on this host executables carry no extension, so the whole file name
// is the base name; a name with ".exe" loses it.
QString ExecutableBaseName(const QString &exeFileName);

// Reads the DAV starter versions in ClientUpdatesDir and sets DAVStarterVersion,
// DAVNetStarterVersion, DAVStarterFileName and DAVNetStarterFileName.
void ReadStarterVersions();
