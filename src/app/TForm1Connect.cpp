#include "app/TForm1.h"

#include "widgets/TListView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

void TForm1::ConnectFrame()
{
    connect(InitTimer, &QTimer::timeout, this, [this] { Guarded([this] { InitTimerTimer(); }); });
    connect(CloseTimer, &QTimer::timeout, this, [this] { Guarded([this] { CloseTimerTimer(); }); });
    auto popupOn = [this](QWidget *w, QMenu *menu) {
        connect(w, &QWidget::customContextMenuRequested, this,
                [w, menu](const QPoint &pos) { menu->popup(w->mapToGlobal(pos)); });
    };
    popupOn(ListViewDBS, DBMgrDBSPopup);
    popupOn(ListViewDBC, DBMgrDBCPopup);
    popupOn(ListViewDBA, DBMgrDBAPopup);
    popupOn(ListViewPC, PCMgrPopup);
    popupOn(PageControl1, UserMgrPopup);
    popupOn(ListViewUser, UserMgrPopup);
    popupOn(LabServerInstance, ServerInstancePopup);
    popupOn(EditServerInstance, ServerInstancePopup);
}

void TForm1::ConnectAreas()
{
    ConnectGroups();
    ConnectDatabaseLists();
    ConnectDatabaseOperations();
    ConnectComputers();
    ConnectComputerCommands();
    ConnectUpdate();
}
