#include "widgets/FocusWatcher.h"

#include <QFocusEvent>

bool FocusWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move of the focus inside the window counts: switching to another
    // window or opening a menu leaves the field, but the user has not left it.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            FOnFocusOut();
    }
    return QObject::eventFilter(watched, event);
}
