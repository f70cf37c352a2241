#include "platform/IniDocument.h"

#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>

namespace {
// What the profile functions trim from names and values they read.
constexpr bool IsReadBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v';
}

constexpr bool IsBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

constexpr char16_t AsciiFold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

template <int U> char16_t UnitAt(const char *data, qsizetype pos)
{
    if constexpr (U == 1)
        return char16_t(uchar(data[pos]));
    else
        return qFromLittleEndian<quint16>(data + pos);
}

char16_t UnitAt(const char *data, qsizetype pos, int unit)
{
    return unit == 1 ? UnitAt<1>(data, pos) : UnitAt<2>(data, pos);
}

// Names passed by the caller lose blanks only.
QString TrimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

// A caller's name trimmed of blanks and folded for comparison. ASCII names (all
// the program uses) are folded into a buffer on the stack.
class Folded {
public:
    explicit Folded(const QString &name)
    {
        qsizetype from = 0;
        qsizetype to = name.size();
        while (from < to && name.at(from) == QLatin1Char(' '))
            ++from;
        while (to > from && name.at(to - 1) == QLatin1Char(' '))
            --to;
        const QStringView trimmed = QStringView(name).mid(from, to - from);
        bool ascii = true;
        bool upper = false;
        for (QChar c : trimmed) {
            ascii = ascii && c.unicode() < 0x80;
            upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        }
        if (!ascii) {
            FHeap = trimmed.toString().toCaseFolded();
            FView = FHeap;
        } else if (upper) {
            FBuffer.resize(trimmed.size());
            for (qsizetype i = 0; i < trimmed.size(); ++i)
                FBuffer[i] = AsciiFold(trimmed.at(i).unicode());
            FView = QStringView(FBuffer.constData(), FBuffer.size());
        } else {
            FView = trimmed;
        }
    }
    Folded(const Folded &) = delete;
    Folded &operator=(const Folded &) = delete;
    operator QStringView() const { return FView; }

private:
    QVarLengthArray<char16_t, 64> FBuffer;
    QString FHeap;
    QStringView FView;
};

// Rough size of one entry of a QHash<QString, int> beyond the name's characters.
constexpr qsizetype IndexBytesPerName = 128;
} // namespace

// Writes a new document from an old one: runs of untouched lines are copied in one
// piece with their table entries moved, new lines are encoded and classified.
class IniDocument::Builder {
public:
    Builder(const IniDocument &from, qsizetype extraBytes) : Src(from), Doc(std::make_shared<IniDocument>())
    {
        Doc->FEncoding = from.FEncoding;
        Doc->FBomSize = from.FBomSize;
        Doc->FBytes.reserve(from.FEnd + extraBytes);
        Doc->FBytes.append(from.FBytes.constData(), from.FBomSize);
        Doc->FLines.reserve(from.FLines.size() + 8);
    }

    // Lines [first, last) of the source, byte for byte.
    void Copy(int first, int last)
    {
        if (first >= last)
            return;
        const Line &a = Src.FLines[size_t(first)];
        const Line &z = Src.FLines[size_t(last - 1)];
        const qsizetype from = a.Begin;
        const qsizetype to = qsizetype(z.Begin) + z.Size + z.EndSize;
        const qsizetype shift = Doc->FBytes.size() - from;
        Doc->FBytes.append(Src.FBytes.constData() + from, to - from);
        for (int i = first; i < last; ++i) {
            Line line = Src.FLines[size_t(i)];
            line.Begin = quint32(line.Begin + shift);
            if (line.Type == Kind::Header)
                Doc->FHeaders.push_back(int(Doc->FLines.size()));
            if (line.Type == Kind::Key) {
                ++Doc->FKeyLines;
                Doc->FNameBytes += line.Mark;
            }
            Doc->FLines.push_back(line);
        }
    }

    // A new line: its encoded content, then CR LF.
    void Add(const QByteArray &content)
    {
        const qsizetype from = Doc->FBytes.size();
        Doc->FBytes += content;
        Doc->FBytes += LineBreak();
        Scan(from);
    }
    void Add(const QString &text) { Add(EncodeAs(text, Src.FEncoding)); }

    // The last line so far gets CR LF if it has no line end.
    void EnsureEnd()
    {
        if (Doc->FLines.empty() || Doc->FLines.back().EndSize != 0)
            return;
        Doc->FBytes += LineBreak();
        Doc->FLines.back().EndSize = quint8(2 * Src.Unit());
    }

    qsizetype LineCount() const { return qsizetype(Doc->FLines.size()); }

    std::shared_ptr<const IniDocument> Finish()
    {
        // An ANSI file must not start with bytes that read as a byte-order mark
        // (erasing its first section can bring such a line to the top).
        if (Doc->FEncoding == TextEncoding::Ansi && DetectEncoding(Doc->FBytes) != TextEncoding::Ansi) {
            Doc->FBytes.prepend(LineBreak());
            for (Line &line : Doc->FLines)
                line.Begin += 2;
            for (int &header : Doc->FHeaders)
                ++header;
            Doc->FLines.insert(Doc->FLines.begin(), Line{0, 0, 0, 2, Kind::Other});
        }
        Doc->FEnd = Doc->FBytes.size();
        return Doc;
    }

private:
    QByteArray LineBreak() const { return EncodeAs(QStringLiteral("\r\n"), Src.FEncoding); }
    void Scan(qsizetype from)
    {
        if (Src.Unit() == 1)
            Doc->Scan<1>(from, Doc->FBytes.size());
        else
            Doc->Scan<2>(from, Doc->FBytes.size());
    }

    const IniDocument &Src;
    std::shared_ptr<IniDocument> Doc;
};

IniDocument::IniDocument() = default;

std::shared_ptr<const IniDocument> IniDocument::Parse(const QByteArray &bytes)
{
    auto doc = std::make_shared<IniDocument>();
    doc->FBytes = bytes;
    doc->FEncoding = DetectEncoding(bytes);
    doc->FBomSize = ByteOrderMark(doc->FEncoding).size();
    doc->FLines.reserve(size_t(bytes.size() / 24 + 4));
    if (doc->FEncoding == TextEncoding::Utf16LeBom) {
        // A stray odd last byte belongs to no character and to no line.
        doc->FEnd = doc->FBomSize + ((bytes.size() - doc->FBomSize) & ~qsizetype(1));
        doc->Scan<2>(doc->FBomSize, doc->FEnd);
    } else {
        doc->FEnd = bytes.size();
        doc->Scan<1>(doc->FBomSize, doc->FEnd);
    }
    return doc;
}

// Splits [from, to) into lines and tells each line's kind, in one pass over the
// units. The rules: the first non-blank character "[" makes a header, ";" a
// comment; otherwise a line with "=" is a key, unless its name is empty.
template <int U> void IniDocument::Scan(qsizetype from, qsizetype to)
{
    const char *d = FBytes.constData();
    const auto findEnd = [d, to](qsizetype p) {
        while (p < to && !IsBreak(UnitAt<U>(d, p)))
            p += U;
        return p;
    };
    qsizetype pos = from;
    while (pos < to) {
        const qsizetype begin = pos;
        qsizetype p = pos;
        char16_t c = 0;
        while (p < to && IsReadBlank(c = UnitAt<U>(d, p)))
            p += U;
        Line line;
        line.Begin = quint32(begin);
        qsizetype end = p;
        if (p >= to || IsBreak(c)) {
            // blank line
        } else if (c == u'[') {
            line.Type = Kind::Header;
            line.Mark = quint32(p - begin);
            end = findEnd(p + U);
        } else if (c == u';') {
            line.Type = Kind::Comment;
            end = findEnd(p + U);
        } else if (c == u'=') {
            end = findEnd(p + U); // "=value" has no name: no key
        } else {
            qsizetype q = p + U;
            while (q < to && (c = UnitAt<U>(d, q)) != u'=' && !IsBreak(c))
                q += U;
            if (q < to && c == u'=') {
                line.Type = Kind::Key;
                line.Mark = quint32(q - begin);
                ++FKeyLines;
                FNameBytes += q - p;
                end = findEnd(q + U);
            } else {
                end = q;
            }
        }
        qsizetype next = end;
        if (end < to) {
            next += U;
            if (UnitAt<U>(d, end) == u'\r' && next < to && UnitAt<U>(d, next) == u'\n')
                next += U;
        }
        line.Size = quint32(end - begin);
        line.EndSize = quint8(next - end);
        if (line.Type == Kind::Header)
            FHeaders.push_back(int(FLines.size()));
        FLines.push_back(line);
        pos = next;
    }
}

qsizetype IniDocument::Cost() const
{
    return qsizetype(sizeof(IniDocument)) + FBytes.capacity() + qsizetype(FLines.capacity() * sizeof(Line))
        + qsizetype(FHeaders.capacity() * sizeof(int))
        + (FKeyLines + qsizetype(FHeaders.size())) * IndexBytesPerName + 2 * FNameBytes;
}

IniDocument::Span IniDocument::HeaderName(const Line &line) const
{
    const int u = Unit();
    const char *d = FBytes.constData();
    qsizetype from = qsizetype(line.Begin) + line.Mark + u;
    const qsizetype lineEnd = qsizetype(line.Begin) + line.Size;
    qsizetype to = from;
    while (to < lineEnd && UnitAt(d, to, u) != u']')
        to += u;
    while (from < to && IsReadBlank(UnitAt(d, from, u)))
        from += u;
    while (to > from && IsReadBlank(UnitAt(d, to - u, u)))
        to -= u;
    return {from, to - from};
}

IniDocument::Span IniDocument::KeyName(const Line &line) const
{
    const int u = Unit();
    const char *d = FBytes.constData();
    qsizetype from = line.Begin;
    qsizetype to = qsizetype(line.Begin) + line.Mark;
    while (from < to && IsReadBlank(UnitAt(d, from, u)))
        from += u;
    while (to > from && IsReadBlank(UnitAt(d, to - u, u)))
        to -= u;
    return {from, to - from};
}

IniDocument::Span IniDocument::KeyValue(const Line &line) const
{
    const int u = Unit();
    const char *d = FBytes.constData();
    qsizetype from = qsizetype(line.Begin) + line.Mark + u;
    qsizetype to = qsizetype(line.Begin) + line.Size;
    while (from < to && IsReadBlank(UnitAt(d, from, u)))
        from += u;
    while (to > from && IsReadBlank(UnitAt(d, to - u, u)))
        to -= u;
    // At least two characters with the same quote at both ends lose that pair.
    if (to - from >= 2 * u) {
        const char16_t first = UnitAt(d, from, u);
        if ((first == u'"' || first == u'\'') && UnitAt(d, to - u, u) == first) {
            from += u;
            to -= u;
        }
    }
    return {from, to - from};
}

QString IniDocument::Decode(Span span) const
{
    return DecodeAs(QByteArrayView(FBytes.constData() + span.Begin, span.Size), FEncoding);
}

QString IniDocument::ValueOf(const Line &line) const
{
    return Decode(KeyValue(line));
}

// Whether a name in the file equals a folded name; ASCII is compared in place,
// anything else is decoded and folded as the index does.
bool IniDocument::NameEquals(Span span, QStringView folded) const
{
    const int u = Unit();
    const char *d = FBytes.constData();
    const qsizetype count = span.Size / u;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = UnitAt(d, span.Begin + i * u, u);
        if (c >= 0x80)
            return Decode(span).toCaseFolded() == folded;
        if (i >= folded.size() || AsciiFold(c) != folded.at(i).unicode())
            return false;
    }
    return count == folded.size();
}

int IniDocument::SectionEnd(int header) const
{
    return size_t(header) + 1 < FHeaders.size() ? FHeaders[size_t(header) + 1] : int(FLines.size());
}

const IniDocument::Index *IniDocument::UsableIndex() const
{
    return FIndexReady.load(std::memory_order_acquire);
}

// Lookups scan lines until they have scanned as many as the file has; then one
// index of every name makes the following lookups constant time.
void IniDocument::Scanned(qsizetype lines) const
{
    if (FScanned.fetch_add(lines, std::memory_order_relaxed) + lines <= qsizetype(FLines.size()))
        return;
    std::call_once(FIndexOnce, [this] {
        auto index = std::make_unique<Index>();
        index->FirstSection.reserve(FHeaders.size());
        index->FirstKey.resize(FHeaders.size());
        index->Repeats.resize(FHeaders.size());
        for (int h = 0; h < int(FHeaders.size()); ++h) {
            // A later duplicate is never searched.
            if (!index->FirstSection.emplace(Decode(HeaderName(FLines[size_t(FHeaders[size_t(h)])])).toCaseFolded(), h).second)
                continue;
            NameMap &keys = index->FirstKey[size_t(h)] = FirstKeys(h);
            qsizetype lines = 0;
            for (int i = FHeaders[size_t(h)] + 1, end = SectionEnd(h); i < end; ++i)
                lines += FLines[size_t(i)].Type == Kind::Key;
            index->Repeats[size_t(h)] = lines != qsizetype(keys.size());
        }
        FIndex = std::move(index);
        FIndexReady.store(FIndex.get(), std::memory_order_release);
    });
}

int IniDocument::FindSection(QStringView folded) const
{
    if (const Index *index = UsableIndex()) {
        const auto it = index->FirstSection.find(folded);
        return it == index->FirstSection.end() ? -1 : it->second;
    }
    qsizetype scanned = 0;
    int found = -1;
    for (int h = 0; h < int(FHeaders.size()); ++h) {
        ++scanned;
        if (NameEquals(HeaderName(FLines[size_t(FHeaders[size_t(h)])]), folded)) {
            found = h;
            break;
        }
    }
    Scanned(scanned);
    return found;
}

int IniDocument::FindKey(int header, QStringView folded) const
{
    if (const Index *index = UsableIndex())
        return FirstKey(index->FirstKey[size_t(header)], folded);
    const int end = SectionEnd(header);
    int found = -1;
    int i = FHeaders[size_t(header)] + 1;
    for (; i < end; ++i) {
        const Line &line = FLines[size_t(i)];
        if (line.Type == Kind::Key && NameEquals(KeyName(line), folded)) {
            found = i;
            break;
        }
    }
    Scanned(i - FHeaders[size_t(header)]);
    return found;
}

IniDocument::NameMap IniDocument::FirstKeys(int header) const
{
    if (const Index *index = UsableIndex())
        return index->FirstKey[size_t(header)];
    NameMap keys;
    const int end = SectionEnd(header);
    for (int i = FHeaders[size_t(header)] + 1; i < end; ++i) {
        const Line &line = FLines[size_t(i)];
        if (line.Type == Kind::Key)
            keys.emplace(Decode(KeyName(line)).toCaseFolded(), i); // the first one stays
    }
    return keys;
}

const IniDocument::NameMap &IniDocument::FirstKeys(int header, NameMap &local) const
{
    if (const Index *index = UsableIndex())
        return index->FirstKey[size_t(header)];
    local = FirstKeys(header);
    return local;
}

// A name of the file folded as the index folds it; ASCII without building a string.
QStringView IniDocument::FoldedName(Span span, QVarLengthArray<char16_t, 64> &buffer, QString &heap) const
{
    const int u = Unit();
    const char *d = FBytes.constData();
    const qsizetype count = span.Size / u;
    buffer.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = UnitAt(d, span.Begin + i * u, u);
        if (c >= 0x80) {
            heap = Decode(span).toCaseFolded();
            return heap;
        }
        buffer[i] = AsciiFold(c);
    }
    return QStringView(buffer.constData(), count);
}

int IniDocument::FirstKey(const NameMap &keys, QStringView folded) const
{
    const auto it = keys.find(folded);
    return it == keys.end() ? -1 : it->second;
}

std::optional<QString> IniDocument::Value(const QString &section, const QString &key) const
{
    const int header = FindSection(Folded(section));
    if (header < 0)
        return std::nullopt;
    const int line = FindKey(header, Folded(key));
    if (line < 0)
        return std::nullopt;
    return ValueOf(FLines[size_t(line)]);
}

QStringList IniDocument::Keys(const QString &section) const
{
    QStringList keys;
    const int header = FindSection(Folded(section));
    if (header < 0)
        return keys;
    const int end = SectionEnd(header);
    for (int i = FHeaders[size_t(header)] + 1; i < end; ++i) {
        if (FLines[size_t(i)].Type == Kind::Key)
            keys.append(Decode(KeyName(FLines[size_t(i)])));
    }
    return keys;
}

QStringList IniDocument::Values(const QString &section) const
{
    QStringList values;
    const int header = FindSection(Folded(section));
    if (header < 0)
        return values;
    // Only a section with a name twice needs to look up whose value a key shows.
    const Index *index = UsableIndex();
    const bool repeats = !index || index->Repeats[size_t(header)];
    NameMap local;
    const NameMap &first = repeats ? FirstKeys(header, local) : local;
    QVarLengthArray<char16_t, 64> buffer;
    QString heap;
    const int end = SectionEnd(header);
    for (int i = FHeaders[size_t(header)] + 1; i < end; ++i) {
        const Line &line = FLines[size_t(i)];
        if (line.Type == Kind::Key) {
            const int owner = repeats ? FirstKey(first, FoldedName(KeyName(line), buffer, heap)) : i;
            values.append(ValueOf(FLines[size_t(owner >= 0 ? owner : i)]));
        }
    }
    return values;
}

bool IniDocument::HasSection(const QString &section) const
{
    return FindSection(Folded(section)) >= 0;
}

namespace {
// Entries as a run of writes into one new section leaves them: one line per name
// without regard to case, in first-seen order, with the first spelling and the
// last value.
IniDocument::Entries Collapsed(const IniDocument::Entries &entries)
{
    IniDocument::Entries out;
    QHash<QString, qsizetype> seen;
    for (const auto &[key, value] : entries) {
        const QString name = TrimBlanks(key);
        const QString folded = name.toCaseFolded();
        const auto it = seen.constFind(folded);
        if (it != seen.cend()) {
            out[*it].second = value;
        } else {
            seen.insert(folded, out.size());
            out.append({name, value});
        }
    }
    return out;
}

qsizetype EntryBytes(const IniDocument::Entries &entries)
{
    qsizetype n = 64;
    for (const auto &[key, value] : entries)
        n += 2 * (key.size() + value.size() + 3);
    return n;
}
} // namespace

std::shared_ptr<const IniDocument> IniDocument::WithValues(const QString &section, const Entries &entries) const
{
    if (entries.isEmpty())
        return nullptr;
    const QString sectionName = TrimBlanks(section);
    const int header = FindSection(sectionName.toCaseFolded());
    if (header < 0)
        return WithSectionReplaced(sectionName, entries); // nothing to erase: appended
    // Existing keys change in place (the last value given wins); new ones go,
    // collapsed, after the section's last key line.
    QHash<int, QString> changed;
    Entries added;
    {
        NameMap local;
        const NameMap &first = entries.size() == 1 ? local : FirstKeys(header, local);
        Entries rest;
        for (const auto &[key, value] : entries) {
            const Folded folded(key);
            const int line = entries.size() == 1 ? FindKey(header, folded) : FirstKey(first, folded);
            if (line >= 0)
                changed.insert(line, value);
            else
                rest.append({key, value});
        }
        added = Collapsed(rest);
    }
    Builder out(*this, EntryBytes(entries));
    const int end = SectionEnd(header);
    int anchor = FHeaders[size_t(header)];
    for (int i = anchor + 1; i < end; ++i) {
        if (FLines[size_t(i)].Type == Kind::Key)
            anchor = i;
    }
    QList<int> lines = changed.keys();
    std::sort(lines.begin(), lines.end());
    int copied = 0;
    for (int line : std::as_const(lines)) {
        out.Copy(copied, line);
        // The key keeps the spelling (the very bytes) it has in the file.
        const Span name = KeyName(FLines[size_t(line)]);
        out.Add(QByteArray(FBytes.constData() + name.Begin, name.Size)
                + EncodeAs(QLatin1Char('=') + changed.value(line), FEncoding));
        copied = line + 1;
    }
    if (!added.isEmpty()) {
        out.Copy(copied, anchor + 1);
        copied = std::max(copied, anchor + 1);
        out.EnsureEnd();
        for (const auto &[name, value] : std::as_const(added))
            out.Add(name + QLatin1Char('=') + value);
    }
    out.Copy(copied, int(FLines.size()));
    return out.Finish();
}

std::shared_ptr<const IniDocument> IniDocument::WithSectionReplaced(const QString &section, const Entries &entries) const
{
    // Every section of that name goes, so that no later duplicate shows up instead;
    // its comment lines stay where they are.
    const QString sectionName = TrimBlanks(section);
    const QString folded = sectionName.toCaseFolded();
    std::vector<int> doomed;
    for (int h = 0; h < int(FHeaders.size()); ++h) {
        const int first = FHeaders[size_t(h)];
        if (!NameEquals(HeaderName(FLines[size_t(first)]), folded))
            continue;
        doomed.push_back(first);
        for (int i = first + 1, end = SectionEnd(h); i < end; ++i) {
            if (FLines[size_t(i)].Type == Kind::Key)
                doomed.push_back(i);
        }
    }
    if (doomed.empty() && entries.isEmpty())
        return nullptr;
    Builder out(*this, EntryBytes(entries) + 2 * sectionName.size());
    int copied = 0;
    for (int line : doomed) {
        out.Copy(copied, line);
        copied = line + 1;
    }
    out.Copy(copied, int(FLines.size()));
    if (!entries.isEmpty()) {
        if (out.LineCount() == 0 && FEncoding == TextEncoding::Utf16LeBom)
            out.Add(QString());
        out.EnsureEnd();
        out.Add(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        for (const auto &[name, value] : Collapsed(entries))
            out.Add(name + QLatin1Char('=') + value);
    }
    return out.Finish();
}

std::shared_ptr<const IniDocument> IniDocument::WithoutSection(const QString &section) const
{
    return WithSectionReplaced(section, {});
}
