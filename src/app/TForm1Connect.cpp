/*
 * Wires the timers and context menus to their handlers once BuildWindow has created all the
 * widgets. Every timer handler runs through Guarded, and each context-menu request opens its popup
 * at the cursor. ConnectAreas calls the per-area connect steps in a fixed order.
 */
#include "app/TForm1.h"

#include "widgets/TListView.h"

#include <QAbstractScrollArea>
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
        // A list reports the click in its viewport's coordinates.
        auto *scroll = qobject_cast<QAbstractScrollArea *>(w);
        QWidget *origin = scroll ? scroll->viewport() : w;
        // The menu opens at the viewport point mapped to global coordinates, which is where the
        // cursor was.
        connect(w, &QWidget::customContextMenuRequested, this,
                [origin, menu](const QPoint &pos) { menu->popup(origin->mapToGlobal(pos)); });
    };
    popupOn(ListViewDBS, DBMgrDBSPopup);
    popupOn(ListViewDBC, DBMgrDBCPopup);
    popupOn(ListViewDBA, DBMgrDBAPopup);
    popupOn(ListViewPC, PCMgrPopup);
    // Right-clicking the tab bar area opens the same user menu as the user list.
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
