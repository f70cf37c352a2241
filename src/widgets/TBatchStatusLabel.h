#pragma once
#include <QLabel>
#include <QPointer>

class QPlainTextEdit;

// The lower panel's line about the last batch that ended (or a failure of the
// action log). A click shows the batch's log as it stands then, in a read-only
// window of its own that does not block the main window.
class TBatchStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit TBatchStatusLabel(QWidget *parent);

    // failed shows the text in red; logPath (host path) is what a click opens.
    void ShowStatus(const QString &text, bool failed, const QString &logPath = QString());
    // Adds a failure to what the label shows (red from then on).
    void AddNote(const QString &note);
    bool Failed() const { return FFailed; }
    const QString &LogPath() const { return FLogPath; }

    // Opens (or brings up and refreshes) the log window; nullptr without a log.
    QPlainTextEdit *OpenLogView();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString FLogPath;
    bool FFailed = false;
    QPointer<QPlainTextEdit> FView;
};
