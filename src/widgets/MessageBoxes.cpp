/*
 * Routes every error and information box through one function-local hook. When SetMessageBoxHook
 * has installed a non-empty function, each box becomes a call to it with the kind and the text,
 * and its return value is ignored. Otherwise a QMessageBox titled with the application name is
 * shown.
 */
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxHook &Hook()
{
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void ShowErrorBox(QWidget *parent, const QString &message)
{
    if (Hook()) {
        Hook()(QStringLiteral("error"), message);
        return;
    }
    QMessageBox::critical(parent, QApplication::applicationName(), message);
}

void ShowMessage(QWidget *parent, const QString &message)
{
    if (Hook()) {
        Hook()(QStringLiteral("info"), message);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationName(), message);
}
