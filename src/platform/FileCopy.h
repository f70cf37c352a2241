#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Copies one file over an existing target the way CopyFileW does (contents, the
// permission bits and the last write time), in pieces of at most chunkBytes,
// calling between() after every piece so that a caller can keep a window
// painting during a copy of several gigabytes. The data is moved by the kernel
// where it can (no detour through a user buffer), and never synced to disk.
// Returns false when the source is no regular file or the copy fails; a failed
// copy leaves no partial target behind. Below a share root no link is followed
// on either side (see SafeFile.h): a link there makes the copy fail.
inline constexpr qint64 DefaultCopyChunk = 8 * 1024 * 1024;
bool CopyFileInPieces(const QString &fromWindowsPath, const QString &toWindowsPath,
                      const std::function<void()> &between = {}, qint64 chunkBytes = DefaultCopyChunk);

// The same for host paths. replace: an existing target is removed and created
// anew (a link there is removed, not written through) instead of overwritten.
bool CopyHostFile(const QString &fromHostPath, const QString &toHostPath, bool replace,
                  const std::function<void()> &between = {}, qint64 chunkBytes = DefaultCopyChunk);

// Copies the named files of one folder into another, both resolved once (a name
// matches an entry in any letter case, as on Windows); calls between() after
// every file and every piece. Returns the number of files copied.
int CopyFilesInPieces(const QStringList &names, const QString &fromWindowsFolder, const QString &toWindowsFolder,
                      const std::function<void()> &between = {});
