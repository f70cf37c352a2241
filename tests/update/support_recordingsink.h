#pragma once
#include "update/UpdateSink.h"

#include <QStringList>

// Stands in for the main window's update panel: records every change it is
// asked to make, in the order it arrives on the GUI thread.
class RecordingSink : public UpdateSink {
    Q_OBJECT
public:
    QStringList Events;

    void SetUpdateLabel(int line, const QString &text) override;
    void SetUpdatePanelHeight(int height) override;
    void SetUpdateBtnTop(int top) override;
    void SetUpdatePanelVisible(bool visible) override;
    void SetUpdateBtnEnabled(bool enabled) override;
    void StartCloseTimer() override;
    void RepaintNow() override;
};

// Waits until no update worker runs any more and every change it posted has
// arrived (an auto-started update run included).
bool WaitForUpdateWorkers();
