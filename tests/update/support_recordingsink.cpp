/*
 * Records each update-panel call as a short text event and waits until update workers have
 * finished and their posted panel changes have arrived. The sink methods only append to Events, so
 * the list shows the order in which calls reached the GUI thread. WaitForUpdateWorkers lets a test
 * compare that list only after the worker count has dropped to zero and all posted events are
 * delivered.
 */
#include "support_recordingsink.h"

#include "update/TFTPThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void RecordingSink::SetUpdateLabel(int line, const QString &text)
{
    // Events read like "label2=Downloadgröße: 1,5 kB"; the tests compare these strings exactly.
    Events << QStringLiteral("label%1=%2").arg(line).arg(text);
}
void RecordingSink::SetUpdatePanelHeight(int height)
{
    Events << QStringLiteral("height=%1").arg(height);
}
void RecordingSink::SetUpdateBtnTop(int top)
{
    Events << QStringLiteral("top=%1").arg(top);
}
void RecordingSink::SetUpdatePanelVisible(bool visible)
{
    Events << (visible ? QStringLiteral("show") : QStringLiteral("hide"));
}
void RecordingSink::SetUpdateBtnEnabled(bool enabled)
{
    Events << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
}
void RecordingSink::StartCloseTimer()
{
    Events << QStringLiteral("closetimer");
}
void RecordingSink::RepaintNow()
{
    Events << QStringLiteral("repaint");
}

bool WaitForUpdateWorkers()
{
    // One 60 s budget covers every round, including workers that start while posted events are
    // delivered.
    QDeadlineTimer deadline(60000);
    do {
        // The worker count is polled every 10 ms rather than waited on.
        while (TFTPThread::RunningCount() > 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        // deliver what the workers posted; an auto-start may start another one
        QCoreApplication::sendPostedEvents();
    } while (TFTPThread::RunningCount() > 0);
    // Objects whose deletion was deferred by the delivered events are destroyed before the next
    // test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}
