#include "platform/IniFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString IniWriteTarget(const QString &hostPath)
{
    QString path = hostPath;
    for (int links = 0; links <= 40; ++links) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path; // a file, a folder or nothing: the write decides
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        if (n <= 0 || n >= ssize_t(sizeof target))
            return QString();
        const QString next = QFile::decodeName(QByteArray(target, n));
        // A relative link counts from the folder the link is in.
        path = next.startsWith(QLatin1Char('/')) ? next : QFileInfo(path).absolutePath() + QLatin1Char('/') + next;
    }
    return QString();
}

IniFolderLock::IniFolderLock(const QString &hostFolder)
{
    FFd = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0)
        return;
    int result = 0;
    while ((result = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(FFd);
        FFd = -1;
    }
}

IniFolderLock::~IniFolderLock()
{
    if (FFd >= 0)
        ::close(FFd);
}
