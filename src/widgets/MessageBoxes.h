#pragma once
#include "platform/LabError.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// Every box the program shows goes through here, so tests can capture or answer
// them instead of blocking. The hook gets the kind ("error", "info", "question")
// and the text and returns the button chosen (QMessageBox::StandardButton).
using MessageBoxHook = std::function<int(const QString &kind, const QString &text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The standard error box with the error's message.
void ShowErrorBox(QWidget *parent, const QString &message);
void ShowMessage(QWidget *parent, const QString &message);

// Runs a handler body; a LabError (or any other exception) ends the handler and is
// shown in the standard error box, and the program goes on. No exception may
// cross Qt's event loop.
template <class F>
void RunGuarded(QWidget *parent, F &&body)
{
    try {
        body();
    } catch (const LabError &e) {
        ShowErrorBox(parent, e.Message());
    } catch (const std::exception &e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    }
}
