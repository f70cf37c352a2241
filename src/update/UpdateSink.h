#pragma once
#include <QObject>
#include <QString>

// The update panel and close timer of the main window as the update worker sees
// them. It lives in the GUI thread; the worker never calls it directly but posts
// each change through TFTPThread::Post, so the changes arrive in the order made.
class UpdateSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void SetUpdateLabel(int line, const QString &text) = 0;  // UpdateLabel1..4
    virtual void SetUpdatePanelHeight(int height) = 0;
    virtual void SetUpdateBtnTop(int top) = 0;
    virtual void SetUpdatePanelVisible(bool visible) = 0;
    virtual void SetUpdateBtnEnabled(bool enabled) = 0;
    virtual void StartCloseTimer() = 0;
    virtual void RepaintNow() = 0;
    // Owner of the relaunched program (the main window).
    virtual QObject *LaunchOwner() { return this; }
};
