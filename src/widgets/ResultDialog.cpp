/*
 * Builds a non-modal dialog with a three-column list and a retry button, and fills it from a
 * LoopReport. The retry command arrives in two steps: SetPendingRetry stores it before the loop
 * runs, and SetReport moves it into FRetryCommand when the report comes. A report that arrives
 * with no pending command therefore leaves retry disabled.
 */
#include "widgets/ResultDialog.h"

#include "util/ActionLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ResultDialog::ResultDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResultDialog"));
    setModal(false);
    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("ResultList"));
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setHeaderLabels({QStringLiteral("Computer"), QStringLiteral("Ergebnis"), QStringLiteral("Grund")});
    FRetry = new QPushButton(QStringLiteral("Fehlgeschlagene wiederholen"), this);
    FRetry->setObjectName(QStringLiteral("RetryFailed"));
    auto *close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("CloseResults"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FRetry);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addLayout(buttons);
    resize(520, 320);
    connect(FRetry, &QPushButton::clicked, this, &ResultDialog::RetryFailed);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

bool ResultDialog::Worth(const LoopReport &report)
{
    // Any report with two or more computers is shown. A single computer is shown only when its
    // result is not ResultDone, and an empty report is never shown.
    if (report.Results.size() > 1)
        return true;
    for (const ComputerResult &r : report.Results) {
        if (r.Result != ResultDone)
            return true;
    }
    return false;
}

void ResultDialog::SetReport(const LoopReport &report)
{
    FReport = report;
    // Setting FPending to nullptr leaves it plainly empty after the move, so a later report cannot
    // take this command again.
    FRetryCommand = std::move(FPending);
    FPending = nullptr;
    setWindowTitle(QStringLiteral("Ergebnis: ") + report.Action);
    FList->clear();
    QList<QTreeWidgetItem *> items;
    for (const ComputerResult &r : report.Results)
        items.append(new QTreeWidgetItem(QStringList{r.Name, r.Result, r.Reason}));
    FList->addTopLevelItems(items);
    FList->header()->resizeSections(QHeaderView::ResizeToContents);
    // Retry is enabled only when there is a command and at least one computer did not reach
    // ResultDone.
    FRetry->setEnabled(FRetryCommand && !FailedNames().isEmpty());
}

QStringList ResultDialog::FailedNames() const
{
    QStringList names;
    for (const ComputerResult &r : FReport.Results) {
        if (r.Result != ResultDone)
            names.append(r.Name);
    }
    return names;
}

void ResultDialog::RetryFailed()
{
    const QStringList names = FailedNames();
    if (!FRetryCommand || names.isEmpty())
        return;
    // The command's own report replaces this one; keep the command for another try.
    const Retry command = FRetryCommand; // replaced while it runs
    // Stored as pending, the command is handed back as the retry when SetReport takes the report
    // its run produces.
    SetPendingRetry(command);
    command(names);
}
