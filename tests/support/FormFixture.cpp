/*
 * Gives each window test its own program folder and records its message boxes. The constructor
 * points the executable path into a temporary folder and installs a hook that records each box as
 * "kind: text" and answers with Answer. The destructor first destroys the window, then removes the
 * hook and the path override and resets the UNC root.
 */
#include "FormFixture.h"

#include "platform/HostPath.h"
#include "platform/TextFile.h"
#include "widgets/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

FormFixture::FormFixture()
{
    // The start-up update check must not reach out: a closed local port refuses at once.
    if (qEnvironmentVariableIsEmpty("LABMANAGER_UPDATE_HOST")) {
        qputenv("LABMANAGER_UPDATE_HOST", "127.0.0.1");
        qputenv("LABMANAGER_UPDATE_PORT", "9");
    }
    SetExecutablePathOverride(FDir.path() + QStringLiteral("/LabManager"));
    SetMessageBoxHook([this](const QString &kind, const QString &text) {
        Boxes << kind + QStringLiteral(": ") + text;
        return Answer;
    });
}

FormFixture::~FormFixture()
{
    // The window goes first, while the hook and path override that it may still use are in place.
    Destroy();
    SetMessageBoxHook(nullptr);
    SetExecutablePathOverride(QString());
    SetUNCRoot(DefaultUNCRoot);
}

void FormFixture::WriteFile(const QString &relative, const QByteArray &bytes) const
{
    const QString path = PathOf(relative);
    // Parent folders are created, so nested relative paths can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // qFatal ends the whole test run.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture file");
    f.write(bytes);
}

QByteArray FormFixture::ReadFile(const QString &relative) const
{
    QFile f(PathOf(relative));
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FormFixture::MakeDir(const QString &relative) const
{
    QDir().mkpath(PathOf(relative));
}

TForm1 &FormFixture::Create()
{
    FForm = std::make_unique<TForm1>();
    return *FForm;
}

void FormFixture::Destroy()
{
    if (FForm) {
        FForm->InitTimer->stop();
        FForm.reset();
    }
}

QStringList AnsiLines(const QByteArray &bytes)
{
    // A trailing CR LF leaves one empty last element after the split; only that one is removed, so
    // "a\r\n\r\n" gives "a" and one blank line.
    QStringList lines = FromAnsi(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
