#pragma once
#include <QString>
#include <exception>
#include <string>

// The one error type of the program: a German message for the error box plus the
// name of its error class, so that an error can be re-raised "of the same class"
// in another thread.
class LabError : public std::exception {
public:
    explicit LabError(QString message, QString className = QStringLiteral("Exception"));
    const QString &Message() const { return FMessage; }
    const QString &ClassName() const { return FClassName; }
    const char *what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    QString FClassName;
    std::string FUtf8;
};

// Error classes used across the program.
namespace ErrorClass {
inline const QString Convert = QStringLiteral("EConvertError");
inline const QString IniFile = QStringLiteral("EIniFileException");
inline const QString FCreate = QStringLiteral("EFCreateError");
inline const QString InOut = QStringLiteral("EInOutError");
inline const QString Assertion = QStringLiteral("EAssertionFailed");
inline const QString OS = QStringLiteral("EOSError");
} // namespace ErrorClass

// "'%s' ist kein gültiger Integerwert" for a text that is no integer.
[[noreturn]] void RaiseInvalidInteger(const QString &text);

// Decimal text to integer: optional blanks around, optional sign, decimal digits.
// Raises EConvertError otherwise.
qint64 StrToInt64Strict(const QString &text);
int StrToIntStrict(const QString &text);

// A path text as the error box shows it: one that starts in the host's file system
// (the program folder on this host) gets "\" throughout, like every other path text.
QString ShownPath(const QString &pathText);
