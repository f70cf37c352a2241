#include "widgets/FocusWatcher.h"

#include <QEvent>

bool FocusWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        FOnFocusOut();
    return QObject::eventFilter(watched, event);
}
