#pragma once
#include <QString>

class QAction;

// "<action>" of the results and the action log: the menu item's caption path,
// parent first, joined by " > " (a context menu's own title is no part of it).
QString ActionCaptionPath(const QAction *item);

// What a database operation does, for the action log and the batch watch.
enum class DbActionKind {
    Batch,   // starts a batch that the window watches until it ends
    Program, // starts a program that runs on its own
    Direct,  // done when the handler returns
};
