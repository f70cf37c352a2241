#include "platform/FileCopy.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t BufferBytes = 1 << 20;

// Through a user buffer, for file systems whose kernel cannot copy between them.
// The buffer is made on first need only, uninitialised.
ssize_t CopyThroughBuffer(int in, int out, size_t length, std::unique_ptr<char[]> &buffer)
{
    if (!buffer)
        buffer.reset(new char[BufferBytes]);
    const ssize_t got = ::read(in, buffer.get(), std::min(length, BufferBytes));
    if (got <= 0)
        return got;
    ssize_t done = 0;
    while (done < got) {
        const ssize_t n = ::write(out, buffer.get() + done, size_t(got - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += n;
    }
    return got;
}

struct CopyState {
    bool KernelCopy = true;
    std::unique_ptr<char[]> Buffer;
};

// Copies up to length bytes; 0 at the end of the source, -1 on failure.
ssize_t CopyPiece(int in, int out, size_t length, CopyState &state)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = -1;
        if (state.KernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, length - done, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                state.KernelCopy = false;
                continue;
            }
        } else {
            n = CopyThroughBuffer(in, out, length - done, state.Buffer);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// Copies the size bytes the source had when it was opened (less if it shrank),
// calling between() after every full piece that leaves more to copy.
bool CopyContents(int in, int out, qint64 size, const std::function<void()> &between, qint64 chunkBytes)
{
    CopyState state;
    const qint64 chunk = chunkBytes > 0 ? chunkBytes : DefaultCopyChunk;
    for (qint64 done = 0; done < size;) {
        const qint64 want = qMin(chunk, size - done);
        const ssize_t n = CopyPiece(in, out, size_t(want), state);
        if (n < 0)
            return false;
        done += n;
        if (n < want)
            return true;
        if (done < size && between)
            between();
    }
    return true;
}

// Copies an open source into leaf of an open target folder.
bool CopyIntoFolder(int in, const struct stat &source, int folder, const QByteArray &leaf, bool inShare, bool replace,
                    const std::function<void()> &between, qint64 chunkBytes)
{
    struct stat old {};
    const bool exists = ::fstatat(folder, leaf.constData(), &old, inShare ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (exists && old.st_dev == source.st_dev && old.st_ino == source.st_ino)
        return true; // the file onto itself
    if (exists && (S_ISDIR(old.st_mode) || (inShare && S_ISLNK(old.st_mode))))
        return false;
    if (replace && exists && ::unlinkat(folder, leaf.constData(), 0) != 0)
        return false;
    // A new file is made with the source's permission bits, so that most copies
    // need no change of mode afterwards.
    const mode_t mode = source.st_mode & 07777;
    struct stat made {};
    UniqueFd out = OpenInFolderForWriting(folder, leaf, inShare, O_WRONLY | O_CREAT | O_TRUNC, mode & 0777, &made);
    if (!out.IsOpen())
        return false;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (CopyContents(in, out.Get(), qint64(source.st_size), between, chunkBytes)
        && ((made.st_mode & 07777) == mode || ::fchmod(out.Get(), mode) == 0) && ::futimens(out.Get(), times) == 0
        && ::close(out.Release()) == 0)
        return true;
    ::unlinkat(folder, leaf.constData(), 0);
    return false;
}

} // namespace

bool CopyHostFile(const QString &fromHostPath, const QString &toHostPath, bool replace,
                  const std::function<void()> &between, qint64 chunkBytes)
{
    struct stat source {};
    const UniqueFd in = OpenForReading(fromHostPath, -1, &source);
    if (!in.IsOpen())
        return false;
    if (DryRunRecords(DryRunOperation::Copy, toHostPath, fromHostPath))
        return true;
    QByteArray leaf;
    bool inShare = false;
    const UniqueFd folder = OpenParentFolder(toHostPath, &leaf, &inShare);
    return folder.IsOpen() && CopyIntoFolder(in.Get(), source, folder.Get(), leaf, inShare, replace, between, chunkBytes);
}

bool CopyFileInPieces(const QString &fromWindowsPath, const QString &toWindowsPath,
                      const std::function<void()> &between, qint64 chunkBytes)
{
    return CopyHostFile(HostPath(fromWindowsPath), HostPath(toWindowsPath), false, between, chunkBytes);
}

int CopyFilesInPieces(const QStringList &names, const QString &fromWindowsFolder, const QString &toWindowsFolder,
                      const std::function<void()> &between)
{
    const QString from = HostPath(fromWindowsFolder);
    const QString to = HostPath(toWindowsFolder);
    // Both folders are opened once; each file is then opened in them by name.
    QByteArray unused;
    bool sourceInShare = false;
    bool targetInShare = false;
    const UniqueFd sourceFolder = OpenParentFolder(from + QStringLiteral("/x"), &unused, &sourceInShare);
    const UniqueFd targetFolder = OpenParentFolder(to + QStringLiteral("/x"), &unused, &targetInShare);
    if (!sourceFolder.IsOpen() || !targetFolder.IsOpen())
        return 0;
    const FolderNames targetNames(to);
    std::optional<FolderNames> sourceNames; // listed only when a name is not found as given
    int copied = 0;
    for (const QString &name : names) {
        // Single names only: nothing may lead out of the two folders.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
            if (between)
                between();
            continue;
        }
        struct stat source {};
        UniqueFd in = OpenInFolderForReading(sourceFolder.Get(), QFile::encodeName(name), sourceInShare, &source);
        if (!in.IsOpen() && errno == ENOENT) {
            if (!sourceNames)
                sourceNames.emplace(from);
            in = OpenInFolderForReading(sourceFolder.Get(), QFile::encodeName(sourceNames->Match(name)), sourceInShare,
                                        &source);
        }
        if (in.IsOpen() && IsDryRun()) {
            if (DryRunRecords(DryRunOperation::Copy, to + QLatin1Char('/') + targetNames.Match(name), from + QLatin1Char('/') + name))
                ++copied;
        } else if (in.IsOpen()
            && CopyIntoFolder(in.Get(), source, targetFolder.Get(), QFile::encodeName(targetNames.Match(name)),
                              targetInShare, false, between, DefaultCopyChunk))
            ++copied;
        if (between)
            between();
    }
    return copied;
}
