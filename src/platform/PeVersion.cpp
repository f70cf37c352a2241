/*
 * Reads a Windows executable's file version by walking its PE headers, section table and resource
 * tree through a bounded reader over an open descriptor. ReadPeFileVersion opens the file.
 * ParseHeaders maps the sections and finds the resource directory, LocateVersionBlock descends
 * through type, name and language to the version block, and ReadFixedInfo takes the two version
 * words from that block. Each stage stops at the first missing or out-of-range byte and leaves a
 * Windows error code that WindowsErrorMessage can turn into text.
 */
#include "platform/PeVersion.h"

#include "platform/SafeFile.h"

#include <QHash>
#include <cerrno>
#include <optional>
#include <unistd.h>

namespace {

constexpr quint32 RtVersion = 16;
constexpr quint32 VsVersionInfoId = 1;
constexpr quint32 FixedFileInfoSignature = 0xFEEF04BD;
constexpr quint32 HighBit = 0x80000000u;

// Little-endian reads from the open file that fail instead of running past its
// end. Only the bytes asked for are read (through a small window), so a huge or
// endless file costs no more than a small one.
class ByteReader {
public:
    ByteReader(int fd, qint64 size) : FFd(fd), FSize(size) {}
    std::optional<quint32> U16(qint64 offset) const { return Read(offset, 2); }
    std::optional<quint32> U32(qint64 offset) const { return Read(offset, 4); }
    bool Has(qint64 offset, qint64 length) const
    {
        // Length is compared against the bytes left after offset, so offset + length is never
        // computed and cannot overflow.
        return offset >= 0 && length >= 0 && offset <= FSize && length <= FSize - offset;
    }
    // length bytes at offset, or an empty array when they are not all there.
    QByteArray Bytes(qint64 offset, int length) const
    {
        QByteArray out;
        if (!Has(offset, length))
            return out;
        out.reserve(length);
        for (int i = 0; i < length; ++i) {
            const std::optional<quint8> b = Byte(offset + i);
            if (!b)
                return QByteArray();
            out.append(char(*b));
        }
        return out;
    }

private:
    static constexpr qint64 WindowSize = 64 * 1024;

    std::optional<quint8> Byte(qint64 offset) const
    {
        // On a miss the window is reloaded from a 64 KiB boundary: offset 70000 loads from 65536,
        // up to 64 KiB or the end of the file. A short read truncates the window, and a byte past
        // what was read gives nullopt.
        if (offset < FWindowStart || offset >= FWindowStart + FWindow.size()) {
            FWindowStart = offset - offset % WindowSize;
            FWindow.resize(qsizetype(qMin(WindowSize, FSize - FWindowStart)));
            qsizetype done = 0;
            while (done < FWindow.size()) {
                const ssize_t n = ::pread(FFd, FWindow.data() + done, size_t(FWindow.size() - done), FWindowStart + done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            FWindow.truncate(done);
            if (offset >= FWindowStart + FWindow.size())
                return std::nullopt;
        }
        return quint8(FWindow.at(offset - FWindowStart));
    }
    std::optional<quint32> Read(qint64 offset, int length) const
    {
        if (!Has(offset, length))
            return std::nullopt;
        quint32 v = 0;
        // Bytes are taken from the highest address down and shifted in, which assembles a
        // little-endian value: bytes 4D 5A read as U16 give 0x5A4D.
        for (int i = length - 1; i >= 0; --i) {
            const std::optional<quint8> b = Byte(offset + i);
            if (!b)
                return std::nullopt;
            v = (v << 8) | *b;
        }
        return v;
    }
    int FFd;
    qint64 FSize;
    mutable QByteArray FWindow;
    mutable qint64 FWindowStart = 0;
};

struct Section {
    quint32 VirtualAddress;
    quint32 Size;
    quint32 RawOffset;
};

struct Image {
    QList<Section> Sections;
    quint32 ResourceRva = 0;
    quint32 ResourceSize = 0;
};

// File offset of a relative virtual address, or -1 when no section holds it.
qint64 RvaToOffset(const Image &image, quint32 rva)
{
    for (const Section &s : image.Sections) {
        // The test is written as rva - VirtualAddress < Size, so no sum is formed that could
        // overflow quint32.
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.Size)
            return qint64(s.RawOffset) + (rva - s.VirtualAddress);
    }
    return -1;
}

std::optional<Image> ParseHeaders(const ByteReader &r)
{
    if (r.U16(0) != 0x5A4D) // "MZ"
        return std::nullopt;
    const auto peOffset = r.U32(0x3C);
    if (!peOffset || r.U32(*peOffset) != 0x00004550) // "PE\0\0"
        return std::nullopt;
    // The COFF header follows the 4-byte signature: the section count is at +2, the optional
    // header size at +16, and the optional header itself at +20.
    const qint64 coff = qint64(*peOffset) + 4;
    const auto sectionCount = r.U16(coff + 2);
    const auto optionalSize = r.U16(coff + 16);
    const qint64 opt = coff + 20;
    const auto magic = r.U16(opt);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B))
        return std::nullopt;
    // In the PE format, data directories start 96 bytes into a PE32 optional header (0x10B) and
    // 112 bytes into a PE32+ header (0x20B), with their count in the 4 bytes before them. Each
    // directory is 8 bytes, so the resource directory (index 2) sits at dirs + 16. It is taken
    // only when both the count and the optional header size reach it; otherwise the image has no
    // resources.
    const qint64 dirs = opt + (*magic == 0x20B ? 112 : 96);
    const auto dirCount = r.U32(dirs - 4);
    Image image;
    if (dirCount && *dirCount > 2 && r.Has(dirs + 16, 8) && dirs + 24 <= opt + *optionalSize) {
        image.ResourceRva = *r.U32(dirs + 16);
        image.ResourceSize = *r.U32(dirs + 20);
    }
    const qint64 table = opt + *optionalSize;
    for (quint32 i = 0; i < *sectionCount; ++i) {
        // Each section header is 40 bytes: the virtual address is at +12, the raw size at +16 and
        // the raw offset at +20.
        const qint64 at = table + qint64(i) * 40;
        if (!r.Has(at, 40))
            return std::nullopt;
        const quint32 rawSize = *r.U32(at + 16);
        const quint32 rawOffset = *r.U32(at + 20);
        // A section whose data lies beyond the end makes a truncated, unusable image.
        if (rawSize != 0 && !r.Has(rawOffset, rawSize))
            return std::nullopt;
        image.Sections.append({*r.U32(at + 12), rawSize, rawOffset});
    }
    return image;
}

// One entry of a resource directory: the sub-directory or data entry that belongs
// to the given id, as an offset into the resource section.
std::optional<quint32> FindResourceEntry(const ByteReader &r, qint64 base, quint32 dirOffset, std::optional<quint32> id)
{
    const qint64 dir = base + dirOffset;
    const auto named = r.U16(dir + 12);
    const auto ids = r.U16(dir + 14);
    if (!named || !ids)
        return std::nullopt;
    // Named entries come before id entries, so both kinds are scanned. A name with the high bit
    // set refers to a string and never matches an id, and without an id the first entry is taken.
    for (quint32 i = 0; i < *named + *ids; ++i) {
        const qint64 entry = dir + 16 + qint64(i) * 8;
        const auto name = r.U32(entry);
        const auto target = r.U32(entry + 4);
        if (!name || !target)
            return std::nullopt;
        if (!id || (!(*name & HighBit) && *name == *id))
            return *target;
    }
    return std::nullopt;
}

// The bytes of the VS_VERSION_INFO resource (type RT_VERSION, id 1, first language).
PeFileVersion LocateVersionBlock(const ByteReader &r, const Image &image, qint64 &blockOffset, quint32 &blockSize)
{
    PeFileVersion result;
    const qint64 base = image.ResourceRva ? RvaToOffset(image, image.ResourceRva) : -1;
    if (base < 0 || image.ResourceSize == 0) {
        result.ErrorCode = WinError::ResourceDataNotFound;
        return result;
    }
    // All offsets are relative to base. A set high bit marks a sub-directory, so the type and name
    // levels must have it and the language level, being the data entry, must not.
    const auto types = FindResourceEntry(r, base, 0, RtVersion);
    if (!types || !(*types & HighBit)) {
        result.ErrorCode = WinError::ResourceTypeNotFound;
        return result;
    }
    const auto names = FindResourceEntry(r, base, *types & ~HighBit, VsVersionInfoId);
    const auto language = names && (*names & HighBit) ? FindResourceEntry(r, base, *names & ~HighBit, std::nullopt)
                                                      : std::nullopt;
    if (!language || (*language & HighBit)) {
        result.ErrorCode = WinError::ResourceNameNotFound;
        return result;
    }
    // The data entry holds the block's RVA and size. A block that cannot be mapped, or that runs
    // past the end, is also reported as ResourceNameNotFound.
    const auto dataRva = r.U32(base + *language);
    const auto dataSize = r.U32(base + *language + 4);
    blockOffset = dataRva ? RvaToOffset(image, *dataRva) : -1;
    blockSize = dataSize.value_or(0);
    if (blockOffset < 0 || !r.Has(blockOffset, blockSize))
        result.ErrorCode = WinError::ResourceNameNotFound;
    return result;
}

// VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding to
// 32 bits, then VS_FIXEDFILEINFO.
void ReadFixedInfo(const ByteReader &r, qint64 offset, quint32 size, PeFileVersion &result)
{
    QByteArray key;
    // The key is "VS_VERSION_INFO" as UTF-16LE with its two-byte terminator, 32 bytes in all,
    // placed after the 6-byte header; that ends at 38, padded to 40, where VS_FIXEDFILEINFO
    // begins.
    for (char c : QByteArrayLiteral("VS_VERSION_INFO"))
        key.append(c).append('\0');
    key.append(2, '\0');
    const qint64 fixed = offset + 40;
    const auto valueLength = r.U16(offset + 2);
    // 52 is the size of VS_FIXEDFILEINFO. A block that fails any check keeps HasFixedInfo false
    // and ErrorCode 0.
    if (size < 40 + 52 || !valueLength || *valueLength < 52 || r.Bytes(offset + 6, 32) != key
        || r.U32(fixed) != FixedFileInfoSignature)
        return;
    result.HasFixedInfo = true;
    // After the 4-byte signature and the 4-byte structure version come the most and least
    // significant file version words.
    result.FileVersionMS = *r.U32(fixed + 8);
    result.FileVersionLS = *r.U32(fixed + 12);
}

} // namespace

PeFileVersion ReadPeFileVersion(const QString &hostPath)
{
    PeFileVersion result;
    struct stat st {};
    // Whatever cannot be opened as a regular file (a folder, a FIFO, a device, a
    // link inside a share) is unreadable; only a missing file is not found.
    const UniqueFd fd = OpenForReading(hostPath, -1, &st);
    if (!fd.IsOpen()) {
        result.ErrorCode = errno == ENOENT || errno == ENOTDIR ? WinError::FileNotFound : WinError::AccessDenied;
        return result;
    }
    const ByteReader reader(fd.Get(), qint64(st.st_size));
    const std::optional<Image> image = ParseHeaders(reader);
    if (!image) {
        result.ErrorCode = WinError::BadExeFormat;
        return result;
    }
    qint64 blockOffset = -1;
    quint32 blockSize = 0;
    // The located result replaces the earlier one, and only a zero ErrorCode lets the fixed
    // information be read.
    result = LocateVersionBlock(reader, *image, blockOffset, blockSize);
    if (result.ErrorCode == 0)
        ReadFixedInfo(reader, blockOffset, blockSize, result);
    return result;
}

QString WindowsErrorMessage(int code)
{
    static const QHash<int, QString> messages = {
        {WinError::FileNotFound, QStringLiteral("Das System kann die angegebene Datei nicht finden.")},
        {WinError::AccessDenied, QStringLiteral("Zugriff verweigert")},
        {WinError::BadExeFormat, QStringLiteral("%1 ist keine zulässige Win32-Anwendung.")},
        {WinError::ResourceDataNotFound,
         QStringLiteral("Die angegebene Image-Datei enthält keinen Ressourcenabschnitt.")},
        {WinError::ResourceTypeNotFound,
         QStringLiteral("Der angegebene Ressourcentyp wurde in der Image-Datei nicht gefunden.")},
        {WinError::ResourceNameNotFound,
         QStringLiteral("Der angegebene Ressourcenname wurde in der Image-Datei nicht gefunden.")},
    };
    // An unknown code gives an empty string, because QHash::value returns a default-constructed
    // value.
    return messages.value(code);
}
