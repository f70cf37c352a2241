#pragma once
#include "computers/LoopResults.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;

// The results of the last loop over computers the user started: one line per
// computer in loop order (computer, result, reason). Non-modal; a new loop
// replaces its contents. "Fehlgeschlagene wiederholen" hands the names of the
// computers whose result was not erledigt to the command of that loop.
class ResultDialog : public QDialog {
    Q_OBJECT
public:
    using Retry = std::function<void(const QStringList &names)>;

    explicit ResultDialog(QWidget *parent);

    // The command of the loop about to run; it becomes the retry when its report comes.
    void SetPendingRetry(Retry retry) { FPending = std::move(retry); }
    // Replaces the contents with the report (and takes the pending command).
    void SetReport(const LoopReport &report);
    const LoopReport &Report() const { return FReport; }
    QStringList FailedNames() const;

    // Whether a report is to be shown: more than one computer, or any not erledigt.
    static bool Worth(const LoopReport &report);

private:
    void RetryFailed();

    QTreeWidget *FList;
    QPushButton *FRetry;
    LoopReport FReport;
    Retry FPending;
    Retry FRetryCommand;
};
