#pragma once
#include <QString>
#include <functional>

// Copies one file over an existing target the way CopyFileW does (contents, the
// permission bits and the last write time), in pieces of at most chunkBytes,
// calling between() after every piece so that a caller can keep a window
// painting during a copy of several gigabytes. The data is moved by the kernel
// where it can (no detour through a user buffer). Returns false when the source
// is no file or the copy fails; a failed copy leaves no partial target behind.
inline constexpr qint64 DefaultCopyChunk = 8 * 1024 * 1024;
bool CopyFileInPieces(const QString &fromWindowsPath, const QString &toWindowsPath,
                      const std::function<void()> &between = {}, qint64 chunkBytes = DefaultCopyChunk);
