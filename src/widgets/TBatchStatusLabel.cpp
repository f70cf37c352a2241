/*
 * Shows the status line of the last batch in a plain-text label, in red after a failure, and opens
 * the batch log when the label is left-clicked. ShowStatus sets the failure flag and log path that
 * AddNote and OpenLogView read later. AddNote goes back through ShowStatus and keeps the path.
 * OpenLogView reuses one read-only top-level window while it exists and reloads the end of the log
 * file on every call.
 */
#include "widgets/TBatchStatusLabel.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace {
// A batch log is a few lines per batch line; the window shows at most its end.
constexpr qint64 MaxShownLogBytes = 4 * 1024 * 1024;

QString LogText(const QString &path)
{
    QFile log(path);
    if (!QFileInfo(path).isFile() || !log.open(QIODevice::ReadOnly))
        return QString();
    // Starts reading at most MaxShownLogBytes before the end, clamped to 0. A 10 MiB log is read
    // from offset 6 MiB; a 1 MiB log is read whole. A missing file or one that cannot be opened
    // gives an empty text.
    log.seek(qMax<qint64>(0, log.size() - MaxShownLogBytes));
    return FromAnsi(log.read(MaxShownLogBytes)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
} // namespace

TBatchStatusLabel::TBatchStatusLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("BatchStatusLabel"));
    setTextFormat(Qt::PlainText); // database names are text, never markup
}

void TBatchStatusLabel::ShowStatus(const QString &text, bool failed, const QString &logPath)
{
    FFailed = failed;
    FLogPath = logPath;
    setText(text);
    setStyleSheet(failed ? QStringLiteral("color: red;") : QString());
    setCursor(logPath.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TBatchStatusLabel::AddNote(const QString &note)
{
    ShowStatus(text().isEmpty() ? note : text() + QStringLiteral(" - ") + note, true, FLogPath);
}

QPlainTextEdit *TBatchStatusLabel::OpenLogView()
{
    if (FLogPath.isEmpty())
        return nullptr;
    // FView is a QPointer, and the window deletes itself when closed, so after a close the pointer
    // is null and the next click builds a new window.
    if (!FView) {
        FView = new QPlainTextEdit(window());
        FView->setObjectName(QStringLiteral("BatchLogView"));
        FView->setWindowFlag(Qt::Window);
        FView->setAttribute(Qt::WA_DeleteOnClose);
        FView->setReadOnly(true);
        FView->setLineWrapMode(QPlainTextEdit::NoWrap);
        FView->resize(720, 420);
    }
    FView->setWindowTitle(text());
    FView->setPlainText(LogText(FLogPath));
    FView->show();
    FView->raise();
    return FView;
}

void TBatchStatusLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OpenLogView();
    QLabel::mouseReleaseEvent(event);
}
