#include "platform/IniDocument.h"

namespace {
// Blanks, tabs and vertical tabs: what the profile functions trim when reading.
bool IsReadBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v');
}

QString TrimRead(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsReadBlank(text.at(from)))
        ++from;
    while (to > from && IsReadBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from).toString();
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
    return text.mid(from, to - from);
}

QString Unquote(const QString &value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

char16_t CodeAt(const QByteArray &bytes, qsizetype pos, int unit)
{
    const auto b = [&](qsizetype i) { return char16_t(uchar(bytes.at(i))); };
    return unit == 1 ? b(pos) : char16_t(b(pos) | (b(pos + 1) << 8));
}

bool IsBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}
} // namespace

IniDocument IniDocument::Parse(const QByteArray &bytes)
{
    IniDocument doc;
    doc.FEncoding = DetectEncoding(bytes);
    doc.FBom = ByteOrderMark(doc.FEncoding);
    const int unit = doc.FEncoding == TextEncoding::Utf16LeBom ? 2 : 1;
    const qsizetype size = bytes.size();
    qsizetype pos = doc.FBom.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end + unit <= size && !IsBreak(CodeAt(bytes, end, unit)))
            end += unit;
        if (end + unit > size)
            end = size; // a stray odd byte at the end stays part of the last line
        qsizetype next = end;
        if (end < size) {
            next += unit;
            if (CodeAt(bytes, end, unit) == u'\r' && next + unit <= size && CodeAt(bytes, next, unit) == u'\n')
                next += unit;
        }
        Line line;
        line.Bytes = bytes.mid(pos, end - pos);
        line.End = bytes.mid(end, next - end);
        doc.Classify(line);
        doc.FLines.append(std::move(line));
        pos = next;
    }
    doc.Reindex();
    return doc;
}

QByteArray IniDocument::ToBytes() const
{
    QByteArray out = FBom;
    for (const Line &line : FLines)
        out += line.Bytes + line.End;
    return out;
}

void IniDocument::Classify(Line &line) const
{
    const QString text = DecodeAs(line.Bytes, FEncoding);
    qsizetype first = 0;
    while (first < text.size() && IsReadBlank(text.at(first)))
        ++first;
    const QChar lead = first < text.size() ? text.at(first) : QChar();
    if (lead == QLatin1Char('[')) {
        qsizetype close = text.indexOf(QLatin1Char(']'), first + 1);
        if (close < 0)
            close = text.size();
        line.Type = Kind::Header;
        line.Name = TrimRead(QStringView(text).mid(first + 1, close - first - 1));
    } else if (lead == QLatin1Char(';')) {
        line.Type = Kind::Comment;
        return;
    } else if (const qsizetype eq = text.indexOf(QLatin1Char('=')); eq >= 0) {
        line.Type = Kind::Key;
        line.Name = TrimRead(QStringView(text).left(eq));
        line.Value = Unquote(TrimRead(QStringView(text).mid(eq + 1)));
    } else {
        line.Type = Kind::Other;
        return;
    }
    line.Folded = line.Name.toCaseFolded();
}

void IniDocument::Reindex()
{
    FSections.clear();
    FFirstSection.clear();
    for (int i = 0; i < FLines.size(); ++i) {
        const Line &line = FLines.at(i);
        if (line.Type == Kind::Header) {
            if (!FSections.isEmpty())
                FSections.last().End = i;
            if (!FFirstSection.contains(line.Folded))
                FFirstSection.insert(line.Folded, int(FSections.size()));
            FSections.append(Section{i, int(FLines.size()), -1, {}});
        } else if (line.Type == Kind::Key && !FSections.isEmpty()) {
            // Keys before the first header belong to no section and stay unseen.
            Section &section = FSections.last();
            section.LastKey = i;
            if (!section.FirstKey.contains(line.Folded))
                section.FirstKey.insert(line.Folded, i);
        }
    }
}

const IniDocument::Section *IniDocument::Find(const QString &section) const
{
    const auto it = FFirstSection.constFind(TrimBlanks(section).toCaseFolded());
    return it == FFirstSection.cend() ? nullptr : &FSections.at(*it);
}

std::optional<QString> IniDocument::Value(const QString &section, const QString &key) const
{
    const Section *found = Find(section);
    if (!found)
        return std::nullopt;
    const auto it = found->FirstKey.constFind(TrimBlanks(key).toCaseFolded());
    if (it == found->FirstKey.cend())
        return std::nullopt;
    return FLines.at(*it).Value;
}

QStringList IniDocument::Keys(const QString &section) const
{
    QStringList keys;
    if (const Section *found = Find(section)) {
        for (int i = found->Header + 1; i < found->End; ++i) {
            if (FLines.at(i).Type == Kind::Key)
                keys.append(FLines.at(i).Name);
        }
    }
    return keys;
}

QStringList IniDocument::Values(const QString &section) const
{
    QStringList values;
    if (const Section *found = Find(section)) {
        for (int i = found->Header + 1; i < found->End; ++i) {
            if (FLines.at(i).Type == Kind::Key)
                values.append(FLines.at(found->FirstKey.value(FLines.at(i).Folded, i)).Value);
        }
    }
    return values;
}

bool IniDocument::HasSection(const QString &section) const
{
    return Find(section) != nullptr;
}

QByteArray IniDocument::LineBreak() const
{
    return EncodeAs(QStringLiteral("\r\n"), FEncoding);
}

IniDocument::Line IniDocument::MakeLine(const QString &text) const
{
    Line line;
    line.Bytes = EncodeAs(text, FEncoding);
    line.End = LineBreak();
    Classify(line);
    return line;
}

void IniDocument::EnsureLineEnd(int index)
{
    if (index >= 0 && FLines[index].End.isEmpty())
        FLines[index].End = LineBreak();
}

void IniDocument::SetValue(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = TrimBlanks(section);
    const QString keyName = TrimBlanks(key);
    if (const Section *found = Find(sectionName)) {
        const auto it = found->FirstKey.constFind(keyName.toCaseFolded());
        if (it != found->FirstKey.cend()) {
            // The key keeps the spelling it has in the file.
            FLines[*it] = MakeLine(FLines.at(*it).Name + QLatin1Char('=') + value);
        } else {
            const int at = (found->LastKey >= 0 ? found->LastKey : found->Header) + 1;
            EnsureLineEnd(at - 1);
            FLines.insert(at, MakeLine(keyName + QLatin1Char('=') + value));
        }
    } else {
        // A file that is only a UTF-16 BOM gets a line break before its first header.
        if (FLines.isEmpty() && FEncoding == TextEncoding::Utf16LeBom)
            FLines.append(MakeLine(QString()));
        EnsureLineEnd(int(FLines.size()) - 1);
        FLines.append(MakeLine(QLatin1Char('[') + sectionName + QLatin1Char(']')));
        FLines.append(MakeLine(keyName + QLatin1Char('=') + value));
    }
    Reindex();
}

bool IniDocument::EraseSection(const QString &section)
{
    // Every section of that name goes, so that no later duplicate shows up instead.
    const QString folded = TrimBlanks(section).toCaseFolded();
    QList<int> doomed;
    for (const Section &s : std::as_const(FSections)) {
        if (FLines.at(s.Header).Folded != folded)
            continue;
        doomed.append(s.Header);
        for (int i = s.Header + 1; i < s.End; ++i) {
            if (FLines.at(i).Type == Kind::Key)
                doomed.append(i);
        }
    }
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it)
        FLines.removeAt(*it);
    Reindex();
    return !doomed.isEmpty();
}
