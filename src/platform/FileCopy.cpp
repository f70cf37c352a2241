#include "platform/FileCopy.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes a descriptor when the copy ends, however it ends.
struct Fd {
    int Value = -1;
    ~Fd()
    {
        if (Value >= 0)
            ::close(Value);
    }
};

// Through a user buffer, for file systems whose kernel cannot copy between them.
ssize_t CopyThroughBuffer(int in, int out, size_t length)
{
    static thread_local char buffer[1 << 20];
    const ssize_t got = ::read(in, buffer, std::min(length, sizeof buffer));
    if (got <= 0)
        return got;
    ssize_t done = 0;
    while (done < got) {
        const ssize_t n = ::write(out, buffer + done, size_t(got - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += n;
    }
    return got;
}

// Copies up to length bytes; 0 at the end of the source, -1 on failure.
ssize_t CopyPiece(int in, int out, size_t length, bool &kernelCopy)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, length - done, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = CopyThroughBuffer(in, out, length - done);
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

bool CopyContents(int in, int out, const std::function<void()> &between, qint64 chunkBytes)
{
    bool kernelCopy = true;
    const size_t chunk = size_t(chunkBytes > 0 ? chunkBytes : DefaultCopyChunk);
    for (;;) {
        const ssize_t n = CopyPiece(in, out, chunk, kernelCopy);
        if (n < 0)
            return false;
        if (size_t(n) < chunk)
            return true;
        if (between)
            between();
    }
}
} // namespace

bool CopyFileInPieces(const QString &fromWindowsPath, const QString &toWindowsPath,
                      const std::function<void()> &between, qint64 chunkBytes)
{
    const QString from = HostPath(fromWindowsPath);
    const QString to = HostPath(toWindowsPath);
    const QFileInfo source(from);
    if (!source.isFile() || QFileInfo(to).isDir())
        return false;
    if (source.canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return true;
    if (DryRunRecords(DryRunOperation::Copy, to, from))
        return true;
    Fd in{::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.Value < 0 || ::fstat(in.Value, &st) != 0)
        return false;
    const QByteArray target = QFile::encodeName(to);
    Fd out{::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.Value < 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!CopyContents(in.Value, out.Value, between, chunkBytes) || ::fchmod(out.Value, st.st_mode & 07777) != 0 ||
        ::futimens(out.Value, times) != 0) {
        ::unlink(target.constData());
        return false;
    }
    if (::close(std::exchange(out.Value, -1)) == 0)
        return true;
    ::unlink(target.constData());
    return false;
}
