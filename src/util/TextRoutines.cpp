// Text, number and path-text routines of Tools.h: no I/O.
#include "util/Tools.h"

#include "platform/LabError.h"

#include <cmath>

int TextLength(const QString &t)
{
    // The text ends at the first NUL character, if there is one: "ab\0c" gives 2, and a text with
    // no NUL gives its full size.
    const qsizetype nul = t.indexOf(QChar(0));
    return int(nul < 0 ? t.size() : nul);
}

qint64 FindCharFromLeft(QChar c, const QString &t)
{
    // indexOf gives -1 when the character is missing, so adding 1 yields a position counted from
    // 1, or 0 for not found.
    return t.indexOf(c) + 1;
}

qint64 FindCharFromRight(QChar c, const QString &t)
{
    return t.lastIndexOf(c) + 1;
}

QString CopyFromTo(const QString &t, qint64 from, qint64 to)
{
    const qint64 length = t.size();
    // A to of 0, or one past the end, means up to the last character.
    if (to == 0 || to > length)
        to = length;
    // Callers cut at a position found in the text, which is 0 when it is missing.
    if (from < 1)
        from = 1;
    if (to < from)
        return QString();
    // Positions count from 1 and both ends are included: "abcdef" with from 2 and to 4 gives
    // mid(1, 3), which is "bcd".
    return t.mid(from - 1, to - from + 1);
}

QString TrimTrailingBlanks(const QString &t)
{
    qsizetype end = t.size();
    while (end > 0 && t.at(end - 1) == QLatin1Char(' '))
        --end;
    return t.left(end);
}

QString Int64ToText(qint64 v)
{
    return QString::number(v);
}

QString ZeroPadNumber(int width, qint64 v)
{
    const QString text = Int64ToText(v);
    // A text already at least width long comes back unchanged: width 4 and 42 give "0042", and
    // width 2 and 123 give "123".
    return text.size() >= width ? text : QString(QString(width - text.size(), QLatin1Char('0')) + text);
}

qint64 ExtractInteger(const QString &t)
{
    QString kept;
    // Walks from the right and keeps only digits, plus a minus sign that stands first in the text.
    // "-x3" gives "-3", while "a-1b2" gives "12".
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        const QChar c = t.at(i);
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (i == 0 && c == QLatin1Char('-')))
            kept.prepend(c);
    }
    if (kept.isEmpty())
        return 0;
    // Raises "'-' ist kein gültiger Integerwert" for a lone sign, and for overflow.
    return StrToInt64Strict(kept);
}

QString JoinPath(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const bool aSlash = a.endsWith(QLatin1Char('\\'));
    const bool bSlash = b.startsWith(QLatin1Char('\\'));
    // Exactly one backslash ends up between the parts: "C:\a\" and "\b" give "C:\a\b", and "C:\a"
    // and "b" give "C:\a\b".
    if (aSlash && bSlash)
        return a.left(a.size() - 1) + b;
    if (aSlash || bSlash)
        return a + b;
    return a + QLatin1Char('\\') + b;
}

bool IsRelativePath(const QString &t)
{
    // A drive letter ("C:") or a UNC start ("\\") marks an absolute path.
    if (t.size() >= 2 && (t.at(1) == QLatin1Char(':') || t.startsWith(QLatin1String("\\\\"))))
        return false;
    if (t.size() >= 5) {
        // Only the first five characters are lower-cased and tested, so a text shorter than five
        // characters that is neither a drive nor UNC path counts as relative.
        const QString head = t.left(5).toLower();
        if (head.startsWith(QLatin1String("http:")) || head.startsWith(QLatin1String("www."))
            || head.startsWith(QLatin1String("ftp:")) || head.startsWith(QLatin1String("ftp.")))
            return false;
    }
    return true;
}

QString StripExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0, or no dot at all, gives an empty result: "a.b.c" gives "a.b", while
    // ".ini" and "abc" give "".
    return dot >= 1 ? name.left(dot) : QString();
}

void SplitAtSeparator(const QString &text, QChar separator, QStringList &list)
{
    list.clear();
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each separator closes a piece, and the last piece is added only when the text does not
        // end in a separator. "a;;b;" gives "a", "", "b", and an empty text gives an empty list.
        if (text.at(i) == separator) {
            list.append(std::exchange(piece, QString()));
            continue;
        }
        piece += text.at(i);
        if (i == text.size() - 1)
            list.append(piece);
    }
}

namespace {
QString ByteUnit(int k, bool longUnit)
{
    static const char *const prefixes[] = {"", "k", "M", "G", "T", "P", "E", "Z"};
    // Any index above 7 gets "Y".
    const QString prefix = QLatin1String(k >= 0 && k <= 7 ? prefixes[k] : "Y");
    return prefix + (longUnit ? QLatin1String("Byte") : QLatin1String("B"));
}
} // namespace

QString FormatByteSize(int decimals, bool longUnit, qint64 size)
{
    // Powers of 1024 that fit; a size below 1 stays in plain bytes.
    int k = 0;
    // k ends one past the largest power of 1024 not above size. For 1536 the loop counts at d = 1
    // and d = 1024, giving k = 2, then k - 1 = 1, which is "k". A size of zero or below gives k =
    // 0.
    for (double d = 1; double(size) / d >= 1; d *= 1024)
        ++k;
    k = qMax(0, k - 1);
    // 18 digits is all a 64-bit value can carry behind the comma.
    const int places = qBound(0, decimals, 18);
    __int128 s = 1;
    for (int i = 0; i < places; ++i)
        s *= 10;
    // Wide arithmetic: size × s would overflow 64 bits for the largest sizes.
    const __int128 v = __int128(size) * s / (__int128(1) << (10 * k));
    const QString unit = ByteUnit(k, longUnit);
    if (s == 1)
        return Int64ToText(qint64(v)) + QLatin1Char(' ') + unit;
    const __int128 magnitude = v < 0 ? -v : v;
    // Padding keeps the leading zeros of the fraction: 105 with s = 100 prints "1,05", not "1,5".
    const QString fraction = ZeroPadNumber(places, qint64(magnitude % s));
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    return sign + Int64ToText(qint64(magnitude / s)) + QLatin1Char(',') + fraction + QLatin1Char(' ') + unit;
}
