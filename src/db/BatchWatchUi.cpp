/*
 * Turns a menu item into the "<action>" text of the action log and runs every database operation
 * through one wrapper that logs how it ended. RunDatabaseAction clears earlier started batches,
 * runs the body, and logs errors before rethrowing them. Batch operations hand the batches the
 * body started to WatchStartedBatches, which puts them in FBatchWatch and starts BatchWatchTimer.
 * Each timer tick reports the batches that ended on BatchStatusLabel and in the log, and stops the
 * timer once nothing is left to watch. ConnectBatchWatch connects the tick and routes action-log
 * write failures to the label as notes.
 */
#include "db/BatchWatchUi.h"

#include "app/TForm1.h"
#include "db/BatchCommands.h"
#include "platform/LabError.h"
#include "util/ActionLog.h"
#include "widgets/TBatchStatusLabel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {
QString Caption(const QAction *item)
{
    // Drops mnemonic ampersands but keeps a doubled one as a literal "&": "&&" is parked as \x01,
    // single "&" signs are removed, then \x01 is turned back, so "Save && &Close" gives "Save &
    // Close".
    QString text = item->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QMenu *MenuHolding(const QAction *item)
{
    // The first QMenu among the objects the action belongs to, or nullptr when none of them is a
    // menu.
    for (QObject *o : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
    }
    return nullptr;
}
} // namespace

QString ActionCaptionPath(const QAction *item)
{
    if (!item)
        return QString();
    QStringList parts{Caption(item)};
    // Walks upward: the menu holding the current item is entered through its own menuAction, whose
    // caption goes in front; for an item B in submenu A of a context menu this gives "A > B".
    for (const QAction *current = item; const QMenu *menu = MenuHolding(current);) {
        const QAction *own = menu->menuAction();
        if (!MenuHolding(own)) // a context menu: its title is no part of the path
            break;
        parts.prepend(Caption(own));
        current = own;
    }
    return parts.join(QStringLiteral(" > "));
}

void TForm1::RunDatabaseAction(const QString &item, const QString &target, DbActionKind kind,
                               const std::function<bool()> &body, const QString &detail)
{
    // Item looks the action up by object name; a name it cannot find gives a null action and thus
    // an empty path.
    const QString action = ActionCaptionPath(Item(item));
    // The returned list is dropped on purpose, so that WatchStartedBatches later takes exactly
    // what this body started.
    TakeStartedBatches(); // any started before are no part of this action
    bool done = false;
    // A throwing body is logged once as an error and rethrown, so neither the watch nor the second
    // log entry below is reached.
    try {
        done = body();
    } catch (const LabError &e) {
        AppendActionLog(action, target, ResultError, e.Message());
        throw;
    } catch (const std::exception &e) {
        AppendActionLog(action, target, ResultError, QString::fromUtf8(e.what()));
        throw;
    }
    // Batch leaves the result to the watch; Program is only logged as started; Direct logs done or
    // error from the body's return value.
    if (kind == DbActionKind::Batch)
        WatchStartedBatches(action, target, detail);
    else
        AppendActionLog(action, target, kind == DbActionKind::Program ? ResultStarted
                                        : done                        ? ResultDone
                                                                      : ResultError,
                        detail);
}

void TForm1::WatchStartedBatches(const QString &action, const QString &target, const QString &detail)
{
    const QList<BatchJob> started = TakeStartedBatches();
    // A batch operation that started no batch shows and logs the outcome of a default BatchOutcome
    // as an error.
    if (started.isEmpty()) {
        const BatchOutcome notRun;
        BatchStatusLabel->ShowStatus(BatchStatusText(action, target, notRun), true);
        AppendActionLog(action, target, ResultError, BatchLogDetail(notRun));
        return;
    }
    // Each job is a copy given the action and target so that the tick can report it, and each gets
    // its own "started" entry.
    for (BatchJob job : started) {
        job.Action = action;
        job.Target = target;
        AppendActionLog(action, target, ResultStarted, detail);
        FBatchWatch.Add(job);
    }
    BatchWatchTimer->start();
}

void TForm1::BatchWatchTimerTimer()
{
    // TakeEnded yields each ended job with its outcome; the label is flagged by !Succeeded() and
    // given the batch name plus BatchLogSuffix.
    for (const auto &[job, outcome] : FBatchWatch.TakeEnded()) {
        BatchStatusLabel->ShowStatus(BatchStatusText(job.Action, job.Target, outcome), !outcome.Succeeded(),
                                     job.Batch + BatchLogSuffix);
        AppendActionLog(job.Action, job.Target, BatchLogResult(outcome), BatchLogDetail(outcome));
    }
    // Polling continues only while some batch is still watched.
    if (FBatchWatch.IsEmpty())
        BatchWatchTimer->stop();
}

void TForm1::ConnectBatchWatch()
{
    ResetActionLogFailure();
    // A QPointer lets the hook notice a label that has already been destroyed.
    QPointer<TBatchStatusLabel> label = BatchStatusLabel;
    // The log may be written from a worker; the label changes in its own thread.
    ActionLogFailureHook = [label](const QString &message) {
        // The label is checked before posting and again inside the posted call, because it may go
        // away while the call waits in the label's thread.
        if (label)
            QMetaObject::invokeMethod(label, [label, message] {
                if (label)
                    label->AddNote(message);
            });
    };
    // Each tick runs through Guarded, like the menu handlers.
    connect(BatchWatchTimer, &QTimer::timeout, this, [this] { Guarded([this] { BatchWatchTimerTimer(); }); });
}
