/*
 * Runs a callback that returns text, either in place or, when the process is root, in a forked
 * child that first drops to a fixed unprivileged group and user id. The child sends its UTF-8
 * result back through a pipe, and the parent reads until end of file before reaping the child.
 */
#include "support_unprivileged.h"

#include <QByteArray>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;

void WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A failed or zero-length write stops early, so the parent just receives shorter text.
        if (n <= 0)
            return;
        done += n;
    }
}
} // namespace

QString RunUnprivileged(const std::function<QString()> &action, bool *ran)
{
    *ran = true;
    if (::geteuid() != 0)
        return action();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        *ran = false;
        return QString();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is set before the user because a process that is no longer root cannot change
        // its group. Exit code 3 makes the parent set *ran false.
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(3);
        WriteAll(pipeFds[1], action().toUtf8());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    *ran = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return QString::fromUtf8(result);
}
