#pragma once
#include <QList>
#include <QString>

// File-system calls on Windows path texts (translated through HostPath).

bool FileExists(const QString &windowsPath);       // a file (not a folder)
bool DirectoryExists(const QString &windowsPath);  // a folder, links followed
bool PathExists(const QString &windowsPath);       // file or folder
// What a look-up of a folder found: why it is not there matters to the user.
enum class FolderProbe { Exists, Missing, AccessDenied };
FolderProbe ProbeFolder(const QString &windowsPath); // links followed; a file is Missing
bool CreateDir(const QString &windowsPath);        // one level; false if it fails or exists
bool DeleteFileAt(const QString &windowsPath);     // a file only
bool RenamePath(const QString &fromWindowsPath, const QString &toWindowsPath); // fails if target exists
bool CopyFileOverwrite(const QString &fromWindowsPath, const QString &toWindowsPath);

// Windows attribute bits as this host shows them: a folder carries 16, a file 32
// (archive); a name that begins with "." is hidden (2). Nothing else is set.
enum FileAttribute : unsigned {
    faHidden = 0x2,
    faSystem = 0x4,
    faDirectory = 0x10,
    faArchive = 0x20,
};

struct FolderEntry {
    QString Name;
    unsigned Attributes;
};

// The entries of a folder in the order Windows lists an NTFS folder: ordinal order
// of the upper-case names. "." and ".." are not included. A missing folder gives none.
QList<FolderEntry> EnumerateFolder(const QString &windowsPath);
