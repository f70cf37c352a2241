#pragma once
#include "platform/TextFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// The content of one INI file as its raw bytes plus a table of where each line
// lies, with the rules of the Windows profile functions for finding and changing
// sections and keys. Parsing only finds line ends and what kind each line is;
// names are decoded when a lookup needs them, and a hash index of every name is
// built only once lookups have scanned as many lines as the file has.
//
// A document never changes. An edit gives a new document made from the old bytes
// and line table: lines it does not touch are copied byte for byte, only changed
// and added lines are encoded anew, and nothing is parsed again. No I/O here.
class IniDocument {
public:
    using Entries = QList<QPair<QString, QString>>;

    IniDocument(); // a new, empty ANSI file
    IniDocument(const IniDocument &) = delete;
    IniDocument &operator=(const IniDocument &) = delete;

    // Files of this size or more are not parsed (line positions are 32-bit).
    static constexpr qint64 MaxSize = 0x7FFFFFFF;
    static std::shared_ptr<const IniDocument> Parse(const QByteArray &bytes);

    // The bytes of the file: as read for a parsed document, as to be written for
    // an edited one (a UTF-16 file's stray odd last byte is not written again).
    const QByteArray &Bytes() const { return FBytes; }
    TextEncoding Encoding() const { return FEncoding; }
    // What the document takes in memory, including the index it may build.
    qsizetype Cost() const;

    // Value of the first matching key of the first matching section, if any.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    // Key names of the first section of that name, in file order, duplicates kept.
    QStringList Keys(const QString &section) const;
    // For every key of Keys(section), the value Value() gives for its name.
    QStringList Values(const QString &section) const;
    bool HasSection(const QString &section) const;

    // Each entry written as a separate write of that key would write it, in order.
    // The caller's names must be free of line breaks.
    std::shared_ptr<const IniDocument> WithValues(const QString &section, const Entries &entries) const;
    // Without the header and key lines of every section of that name; nullptr
    // when there is none.
    std::shared_ptr<const IniDocument> WithoutSection(const QString &section) const;
    // WithoutSection followed by WithValues; nullptr when nothing changes.
    std::shared_ptr<const IniDocument> WithSectionReplaced(const QString &section, const Entries &entries) const;

private:
    enum class Kind : quint8 { Other, Comment, Header, Key };
    struct Line {
        quint32 Begin = 0; // offset of the line's first byte
        quint32 Size = 0;  // bytes of content, without the line end
        quint32 Mark = 0;  // Header: offset of "[" in the line; Key: offset of "="
        quint8 EndSize = 0; // bytes of the line end as found; 0 for a last line without one
        Kind Type = Kind::Other;
    };
    struct Span {
        qsizetype Begin = 0;
        qsizetype Size = 0;
    };
    // Folded names to positions, searched by a view without building a string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(QStringView name) const noexcept { return qHash(name); }
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    using NameMap = std::unordered_map<QString, int, NameHash, NameEqual>;
    struct Index {
        NameMap FirstSection;            // folded name -> header ordinal
        std::vector<NameMap> FirstKey;   // per header ordinal: folded key -> line
        std::vector<char> Repeats;       // per header ordinal: a key name comes twice
    };
    class Builder;

    template <int U> void Scan(qsizetype from, qsizetype to);
    int Unit() const { return FEncoding == TextEncoding::Utf16LeBom ? 2 : 1; }
    Span HeaderName(const Line &line) const;
    Span KeyName(const Line &line) const;
    Span KeyValue(const Line &line) const;
    QString Decode(Span span) const;
    QString ValueOf(const Line &line) const;
    bool NameEquals(Span span, QStringView folded) const;
    int SectionEnd(int header) const;

    int FindSection(QStringView folded) const;          // header ordinal or -1
    int FindKey(int header, QStringView folded) const;  // line or -1
    NameMap FirstKeys(int header) const;
    // The index's map of the section when there is one, else one made in local.
    const NameMap &FirstKeys(int header, NameMap &local) const;
    QStringView FoldedName(Span span, QVarLengthArray<char16_t, 64> &buffer, QString &heap) const;
    int FirstKey(const NameMap &keys, QStringView folded) const;
    const Index *UsableIndex() const;
    void Scanned(qsizetype lines) const;

    QByteArray FBytes;
    qsizetype FEnd = 0; // end of the lines (a UTF-16 file's stray odd byte lies beyond)
    qsizetype FBomSize = 0;
    TextEncoding FEncoding = TextEncoding::Ansi;
    std::vector<Line> FLines;
    std::vector<int> FHeaders; // line of every header, in file order
    qsizetype FKeyLines = 0;
    qsizetype FNameBytes = 0;

    mutable std::atomic<qsizetype> FScanned{0};
    mutable std::atomic<const Index *> FIndexReady{nullptr};
    mutable std::once_flag FIndexOnce;
    mutable std::unique_ptr<Index> FIndex;
};
