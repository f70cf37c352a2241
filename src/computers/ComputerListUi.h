#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class ResultDialog;
class TForm1;

// The caption path of a menu item, parent first, joined by " > " (the popup
// itself not included): the action's name in the result window and the log.
QString CaptionPathOf(const QAction *item);

// Runs a command on rows of the computer list (indexes as decimal text) under the
// caption path of item, and keeps it as the result window's retry of the failed ones.
using ComputerRowsCommand = std::function<void(const QStringList &rows, const QString &action)>;
void RunComputerRowsCommand(TForm1 *form, const QAction *item, const QStringList &rows,
                            const ComputerRowsCommand &command);

// The form's result window (made when first needed).
ResultDialog *ComputerResultDialog(TForm1 *form);
