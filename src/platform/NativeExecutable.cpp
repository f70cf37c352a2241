#include "platform/NativeExecutable.h"

#include <QFile>

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// e_ident, e_type and e_machine: the same offsets in 32- and 64-bit headers.
constexpr qsizetype HeaderBytes = EI_NIDENT + 4;

struct ElfHeader {
    bool Valid = false;
    unsigned char Class = 0;
    unsigned char Data = 0;
    quint16 Type = 0;
    quint16 Machine = 0;
};

ElfHeader ReadHeader(const QByteArray &native, int extraFlags)
{
    ElfHeader h;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return h;
    struct stat st {};
    unsigned char bytes[HeaderBytes] = {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && ::pread(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes);
    ::close(fd);
    if (!read || std::memcmp(bytes, ELFMAG, SELFMAG) != 0 || bytes[EI_VERSION] != EV_CURRENT)
        return h;
    h.Class = bytes[EI_CLASS];
    h.Data = bytes[EI_DATA];
    // Read in this host's byte order; a file of another order fails on Data anyway.
    std::memcpy(&h.Type, bytes + EI_NIDENT, 2);
    std::memcpy(&h.Machine, bytes + EI_NIDENT + 2, 2);
    h.Valid = true;
    return h;
}

const ElfHeader &OwnHeader()
{
    // followed: the name is a link by nature
    static const ElfHeader own = ReadHeader(QByteArrayLiteral("/proc/self/exe"), 0);
    return own;
}
} // namespace

bool IsNativeExecutable(const QString &hostPath)
{
    const ElfHeader &own = OwnHeader();
    const ElfHeader file = ReadHeader(QFile::encodeName(hostPath), O_NOFOLLOW);
    return own.Valid && file.Valid && file.Class == own.Class && file.Data == own.Data
        && (file.Type == ET_EXEC || file.Type == ET_DYN) && file.Machine == own.Machine;
}
