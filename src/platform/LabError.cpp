/*
 * Builds the program's error object, the strict decimal converters that raise it, and the display
 * form of a path. StrToIntStrict narrows what StrToInt64Strict returns, and every rejection goes
 * through RaiseInvalidInteger with the caller's untrimmed text.
 */
#include "platform/LabError.h"

#include <algorithm>
#include <limits>

// The UTF-8 copy is made once and kept as a member, so the pointer that what() returns lives as
// long as the error does.
LabError::LabError(QString message, QString className)
    : FMessage(std::move(message)), FClassName(std::move(className)), FUtf8(FMessage.toStdString())
{
}

void RaiseInvalidInteger(const QString &text)
{
    throw LabError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text), ErrorClass::Convert);
}

qint64 StrToInt64Strict(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    // Decimal digits only: "$2" and "0x2" are no integers here.
    const bool digitsOnly = !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digitsOnly)
        RaiseInvalidInteger(text);
    bool ok = false;
    const quint64 magnitude = t.toULongLong(&ok, 10);
    if (!ok)
        RaiseInvalidInteger(text);
    // A negative sign allows one more: for "-9223372036854775808" the magnitude is 2^63, and 0 -
    // magnitude wraps to the qint64 minimum.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        RaiseInvalidInteger(text);
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

int StrToIntStrict(const QString &text)
{
    const qint64 v = StrToInt64Strict(text);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        RaiseInvalidInteger(text);
    return int(v);
}

QString ShownPath(const QString &pathText)
{
    if (!pathText.startsWith(QLatin1Char('/')))
        return pathText;
    QString shown = pathText;
    return shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
}
