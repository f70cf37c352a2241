/*
 * Builds the whole main window in code. It creates a banner, a tab control with database,
 * computer, user and settings tabs, and a lower panel holding a progress bar and a batch status
 * label. It also creates two hidden copy panels and a hidden update panel that float over the
 * central widget, along with the context menus and four timers. Named gives each widget its design
 * name as objectName. The list tabs are sized by layouts, while the settings tab and the floating
 * panels use fixed coordinates. eventFilter keeps the floating panels placed and the side database
 * panels in proportion when the central widget or the client panel is resized.
 */
#include "app/TForm1.h"

#include "widgets/TBatchStatusLabel.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Setting objectName and returning the same pointer lets creation and naming fit in one
// expression, and the template keeps the concrete widget type for the caller.
template <class W>
W *Named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *HeaderLine(QWidget *parent, const char *name, const QString &text)
{
    auto *label = Named(new QLabel(text, parent), name);
    label->setFixedHeight(21);
    label->setAlignment(Qt::AlignCenter);
    // The dynamic property "header" lets a style sheet pick out these header labels through a
    // property selector.
    label->setProperty("header", true);
    return label;
}

// A panel with a header line and a list below it.
QWidget *ListPanel(QWidget *parent, const char *panel, const char *header, const QString &text,
                   QLabel *&headerOut, TListView *&listOut, const char *list)
{
    auto *w = Named(new QWidget(parent), panel);
    auto *layout = new QVBoxLayout(w);
    // With zero spacing the header sits directly on top of its list.
    layout->setContentsMargins(10, 5, 10, 10);
    layout->setSpacing(0);
    headerOut = HeaderLine(w, header, text);
    listOut = Named(new TListView(w), list);
    layout->addWidget(headerOut);
    layout->addWidget(listOut);
    return w;
}

QLabel *PlacedLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = Named(new QLabel(text, parent), name);
    label->move(x, y);
    // adjustSize makes the label fit the text it is given here.
    label->adjustSize();
    return label;
}

QLineEdit *PlacedEdit(QWidget *parent, const char *name, int x, int y, int width)
{
    auto *edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(x, y, width, 21);
    return edit;
}

QGroupBox *RadioGroup(QWidget *parent, const char *name, const QString &title, QButtonGroup *&buttons)
{
    auto *box = Named(new QGroupBox(title, parent), name);
    buttons = new QButtonGroup(box);
    const QString items[] = {QStringLiteral(" "), QStringLiteral("Computer-Name"), QStringLiteral("Benutzer-Name")};
    // There are three items, with ids 0..2 in the button group, so checkedId gives the index
    // RadioIndex works with. Item 0 has a blank caption, and items are named, for example,
    // RGLoginUserItem0.
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(items[i], box);
        radio->setObjectName(QLatin1String(name) + QStringLiteral("Item") + QString::number(i));
        radio->setGeometry(8, 17 + i * 24, 140, 20);
        buttons->addButton(radio, i);
    }
    // Checking item 0 means a freshly built group never reports -1.
    buttons->button(0)->setChecked(true);
    return box;
}
} // namespace

void TForm1::BuildWindow()
{
    resize(938, 614);
    // The 938 x 614 window is centred on the primary screen's available area; when there is no
    // primary screen it stays wherever Qt places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Tahoma 8 pt; where it is missing, a narrow face keeps the design positions readable.
    QFont f;
    // The families are tried in order, so the first one installed is used.
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    f.setPointSize(8);
    setFont(f);
    BuildImages();
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildBanner(central);
    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    // CustomContextMenu makes the tab control emit customContextMenuRequested, which ConnectFrame
    // ties to UserMgrPopup.
    PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(TopPanel);
    // Stretch 1 gives the tab control all the height left over by the two fixed 41 px panels.
    layout->addWidget(PageControl1, 1);
    // The order of the addTab calls fixes the tab indices: database 0, computers 1, users 2 and
    // settings 3. Index 0 is made current at the end.
    BuildDatabaseTab();
    BuildComputerTabs();
    BuildSettingsTab();
    LowerPanel = Named(new QWidget(central), "LowerPanel");
    LowerPanel->setFixedHeight(41);
    ProgressBar1 = Named(new QProgressBar(LowerPanel), "ProgressBar1");
    ProgressBar1->setGeometry(14, 16, 917, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    // Above the progress bar: how the last database batch ended.
    BatchStatusLabel = new TBatchStatusLabel(LowerPanel);
    BatchStatusLabel->setGeometry(14, 0, 917, 16);
    layout->addWidget(LowerPanel);
    // The copy and update panels are children of the central widget but are not in its layout, so
    // they float above it and eventFilter places them.
    BuildCopyPanels(central);
    BuildUpdatePanel(central);
    BuildDatabaseMenus();
    BuildComputerMenus();
    BuildTimers();
    PageControl1->setCurrentIndex(0);
}

void TForm1::BuildBanner(QWidget *central)
{
    TopPanel = Named(new QWidget(central), "TopPanel");
    // At 41 px, the banner matches the height of the lower panel.
    TopPanel->setFixedHeight(41);
    auto *layout = new QHBoxLayout(TopPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    TopPanelLabel = Named(new QLabel(QStringLiteral("ORVA Laborverwaltung"), TopPanel), "TopPanelLabel");
    TopPanelLabel->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(12);
    f.setBold(true);
    TopPanelLabel->setFont(f);
    // The style never recolours the banner.
    TopPanelLabel->setStyleSheet(QStringLiteral("color: rgb(245, 166, 12);"));
    layout->addWidget(TopPanelLabel);
}

void TForm1::BuildDatabaseTab()
{
    DBMgr = Named(new QWidget, "DBMgr");
    auto *row = new QHBoxLayout(DBMgr);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    PanDBMgrDBS = ListPanel(DBMgr, "PanDBMgrDBS", "TopPanDBMgrDBS", QStringLiteral("Server-Datenbanken"),
                            TopPanDBMgrDBS, ListViewDBS, "ListViewDBS");
    PanDBMgrDBC = ListPanel(DBMgr, "PanDBMgrDBC", "TopPanDBMgrDBC", QStringLiteral("Client-Datenbanken"),
                            TopPanDBMgrDBC, ListViewDBC, "ListViewDBC");
    PanDBMgrDBA = ListPanel(DBMgr, "PanDBMgrDBA", "TopPanDBMgrDBA", QStringLiteral("verfügbare Datenbanken"),
                            TopPanDBMgrDBA, ListViewDBA, "ListViewDBA");
    // 310 px is only the starting width; PanDBMgrDBCResize recomputes both widths from the tab
    // width whenever the client panel is resized.
    PanDBMgrDBS->setFixedWidth(310);
    PanDBMgrDBA->setFixedWidth(310);
    row->addWidget(PanDBMgrDBS);
    row->addWidget(PanDBMgrDBC, 1);
    row->addWidget(PanDBMgrDBA);
    for (TListView *list : {ListViewDBS, ListViewDBC, ListViewDBA})
        list->SetColumns({{QStringLiteral("Name"), 100}, {QStringLiteral("Ursprung"), -1}});
    // State images are set only on the server and client lists, not on the available list.
    ListViewDBS->SetStateImages(&ImageList1);
    ListViewDBC->SetStateImages(&ImageList1);
    // The filter on the middle panel sends its resizes to PanDBMgrDBCResize through eventFilter.
    PanDBMgrDBC->installEventFilter(this);
    PageControl1->addTab(DBMgr, QStringLiteral("Datenbankverwaltung"));
}

void TForm1::BuildComputerTabs()
{
    PCMgr = Named(new QWidget, "PCMgr");
    auto *pcLayout = new QVBoxLayout(PCMgr);
    pcLayout->setContentsMargins(0, 0, 0, 0);
    PanPCMgr = ListPanel(PCMgr, "PanPCMgr", "TopPanPCMgr", QStringLiteral("verwaltbare Computer"), TopPanPCMgr,
                         ListViewPC, "ListViewPC");
    pcLayout->addWidget(PanPCMgr);
    ListViewPC->SetColumns({{QStringLiteral("Computer-Name"), 100}, {QStringLiteral("letzte Info"), 130},
                            {QStringLiteral("Schulbuch-Login"), 89}, {QStringLiteral("Login-Datenbank"), 150},
                            {QStringLiteral("lokale Datenbanken"), 300}, {QStringLiteral("Konfiguration"), 100}});
    UserMgr = Named(new QWidget, "UserMgr");
    auto *userLayout = new QVBoxLayout(UserMgr);
    userLayout->setContentsMargins(0, 0, 0, 0);
    PanUserMgr = ListPanel(UserMgr, "PanUserMgr", "TopPanUserMgr", QStringLiteral("verwaltbare Benutzer"),
                           TopPanUserMgr, ListViewUser, "ListViewUser");
    userLayout->addWidget(PanUserMgr);
    ListViewUser->SetColumns({{QStringLiteral("Benutzer-Name"), 150}, {QStringLiteral("letzte Info"), 100},
                              {QStringLiteral("Schulbuch-Login"), 100}, {QStringLiteral("Login-Datenbank"), 100}});
    for (TListView *list : {ListViewPC, ListViewUser}) {
        // Extended selection allows several rows to be selected, which ReadSelected then collects.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->SetGroupView(true);
        list->setProperty("gridLines", true);
    }
    PageControl1->addTab(PCMgr, QStringLiteral("Computerverwaltung"));
    PageControl1->addTab(UserMgr, QStringLiteral("Benutzerverwaltung"));
}

void TForm1::BuildSettingsTab()
{
    Settings = Named(new QWidget, "Settings");
    QWidget *s = Settings;
    LabORVAServerPfad = PlacedLabel(s, "LabORVAServerPfad", QStringLiteral("ORVA-Server Pfad:"), 56, 22);
    EditORVAServerPfad = PlacedEdit(s, "EditORVAServerPfad", 163, 21, 390);
    LabServerInstance = PlacedLabel(s, "LabServerInstance", QStringLiteral("Server Instanzname:"), 56, 51);
    EditServerInstance = PlacedEdit(s, "EditServerInstance", 163, 48, 191);
    LabSQLCmd = PlacedLabel(s, "LabSQLCmd", QStringLiteral("SQLCmd.exe:"), 360, 51);
    EditSQLCmd = PlacedEdit(s, "EditSQLCmd", 432, 48, 449);
    RGLoginUser = RadioGroup(s, "RGLoginUser", QStringLiteral("Login-User"), RGLoginUserButtons);
    RGLoginUser->setGeometry(56, 82, 153, 95);
    EditLoginUser = PlacedEdit(s, "EditLoginUser", 81, 99, 121);
    RGLoginPwd = RadioGroup(s, "RGLoginPwd", QStringLiteral("Login-Passwort"), RGLoginPwdButtons);
    RGLoginPwd->setGeometry(226, 82, 153, 95);
    EditLoginPwd = PlacedEdit(s, "EditLoginPwd", 251, 99, 121);
    // The edits lie inside the radio boxes' area (x 81 inside 56..209, y 99 inside 82..177),
    // beside the blank first item; raise keeps them above the boxes.
    EditLoginUser->raise();
    EditLoginPwd->raise();
    LabPopupSplitter = PlacedLabel(s, "LabPopupSplitter", QStringLiteral("Popup-Splitter"), 56, 203);
    SpinEditPopupSplitter = Named(new QSpinBox(s), "SpinEditPopupSplitter");
    SpinEditPopupSplitter->setGeometry(154, 200, 121, 21);
    // The splitter value is limited to 0..50 and starts at 25.
    SpinEditPopupSplitter->setRange(0, 50);
    SpinEditPopupSplitter->setValue(25);
    CBGroups = Named(new QComboBox(s), "CBGroups");
    CBGroups->setGeometry(616, 125, 265, 21);
    GroupsMemo = Named(new QPlainTextEdit(s), "GroupsMemo");
    GroupsMemo->setGeometry(616, 160, 265, 289);
    GroupsButton = Named(new QPushButton(QStringLiteral("Gruppenmitglieder hinzufügen"), s), "GroupsButton");
    GroupsButton->setGeometry(616, 455, 265, 25);
    // These two widgets open ServerInstancePopup on right-click through the connection made in
    // ConnectFrame.
    LabServerInstance->setContextMenuPolicy(Qt::CustomContextMenu);
    EditServerInstance->setContextMenuPolicy(Qt::CustomContextMenu);
    PageControl1->addTab(Settings, QStringLiteral("Einstellungen"));
}

void TForm1::BuildCopyPanels(QWidget *central)
{
    // The title is bold, centred and spans the full 260 px panel width.
    auto makeTitle = [](QWidget *panel, const char *name) {
        auto *title = Named(new QLabel(panel), name);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        title->setGeometry(0, 6, 260, 16);
        return title;
    };
    // The panel is created as a QFrame even though the field is a QWidget pointer, which makes the
    // static_cast to QFrame valid.
    PanelDBSCopy = Named(new QFrame(central), "PanelDBSCopy");
    static_cast<QFrame *>(PanelDBSCopy)->setFrameShape(QFrame::Panel);
    // Filling the background stops the list behind the floating panel from showing through.
    PanelDBSCopy->setAutoFillBackground(true);
    PanelDBSCopy->resize(260, 105);
    LabelDBSCopy1 = makeTitle(PanelDBSCopy, "LabelDBSCopy1");
    LabelDBSCopy2 = PlacedLabel(PanelDBSCopy, "LabelDBSCopy2", QString(), 12, 28);
    LabelDBSCopy4 = PlacedLabel(PanelDBSCopy, "LabelDBSCopy4", QString(), 110, 28);
    LabelDBSCopy3 = PlacedLabel(PanelDBSCopy, "LabelDBSCopy3", QString(), 12, 52);
    EditDBSCopy1 = PlacedEdit(PanelDBSCopy, "EditDBSCopy1", 110, 49, 138);
    BtnDBSCopyCancel = Named(new QPushButton(QStringLiteral("Abbruch"), PanelDBSCopy), "BtnDBSCopyCancel");
    BtnDBSCopyCancel->setGeometry(12, 76, 110, 23);
    BtnDBSCopyOK = Named(new QPushButton(QStringLiteral("Kopie erstellen"), PanelDBSCopy), "BtnDBSCopyOK");
    BtnDBSCopyOK->setGeometry(138, 76, 110, 23);
    PanelDBSCopy->hide();

    PanelDBSMultiCopy = Named(new QFrame(central), "PanelDBSMultiCopy");
    static_cast<QFrame *>(PanelDBSMultiCopy)->setFrameShape(QFrame::Panel);
    PanelDBSMultiCopy->setAutoFillBackground(true);
    PanelDBSMultiCopy->resize(260, 105);
    LabelDBSMultiCopy1 = makeTitle(PanelDBSMultiCopy, "LabelDBSMultiCopy1");
    LabelDBSMultiCopy2 = PlacedLabel(PanelDBSMultiCopy, "LabelDBSMultiCopy2", QString(), 12, 28);
    LabelDBSMultiCopy4 = PlacedLabel(PanelDBSMultiCopy, "LabelDBSMultiCopy4", QString(), 110, 28);
    LabelDBSMultiCopy3 = PlacedLabel(PanelDBSMultiCopy, "LabelDBSMultiCopy3", QString(), 12, 52);
    SEDBSMultiCopyMin = Named(new QSpinBox(PanelDBSMultiCopy), "SEDBSMultiCopyMin");
    SEDBSMultiCopyMin->setGeometry(110, 49, 64, 21);
    // Min starts at 1 and Max at 10; both allow values up to 999.
    SEDBSMultiCopyMin->setRange(1, 999);
    SEDBSMultiCopyMin->setValue(1);
    SEDBSMultiCopyMax = Named(new QSpinBox(PanelDBSMultiCopy), "SEDBSMultiCopyMax");
    SEDBSMultiCopyMax->setGeometry(184, 49, 64, 21);
    SEDBSMultiCopyMax->setRange(2, 999);
    SEDBSMultiCopyMax->setValue(10);
    BtnDBSMultiCopyCancel =
        Named(new QPushButton(QStringLiteral("Abbruch"), PanelDBSMultiCopy), "BtnDBSMultiCopyCancel");
    BtnDBSMultiCopyCancel->setGeometry(12, 76, 110, 23);
    BtnDBSMultiCopyOK =
        Named(new QPushButton(QStringLiteral("Kopie erstellen"), PanelDBSMultiCopy), "BtnDBSMultiCopyOK");
    BtnDBSMultiCopyOK->setGeometry(138, 76, 110, 23);
    PanelDBSMultiCopy->hide();
}

void TForm1::BuildUpdatePanel(QWidget *central)
{
    UpdatePanel = Named(new QWidget(central), "UpdatePanel");
    // x 639 plus width 298 reaches 937 in the 938 px design window; eventFilter keeps that 1 px
    // gap to the right edge.
    UpdatePanel->setGeometry(639, 1, 298, 49);
    UpdatePanel->setAutoFillBackground(true);
    QPalette pal = UpdatePanel->palette();
    pal.setColor(QPalette::Window, QColor(0, 160, 0));
    UpdatePanel->setPalette(pal);
    // The widget's own style sheet, using an id selector, keeps the panel green under the
    // application style sheet.
    UpdatePanel->setStyleSheet(QStringLiteral("#UpdatePanel { background-color: rgb(0, 160, 0); }"));
    UpdateLabel1 = PlacedLabel(UpdatePanel, "UpdateLabel1", QString(), 16, 8);
    UpdateLabel2 = PlacedLabel(UpdatePanel, "UpdateLabel2", QString(), 16, 28);
    UpdateLabel3 = PlacedLabel(UpdatePanel, "UpdateLabel3", QString(), 16, 48);
    UpdateLabel4 = PlacedLabel(UpdatePanel, "UpdateLabel4", QString(), 16, 67);
    UpdateBtn = Named(new QPushButton(QStringLiteral("aktualisieren"), UpdatePanel), "UpdateBtn");
    UpdateBtn->setGeometry(217, 23, 68, 23);
    // NoFocus stops a click on the button from taking keyboard focus away from the list being
    // worked on.
    UpdateBtn->setFocusPolicy(Qt::NoFocus);
    UpdatePanel->hide();
    // The filter is installed only after UpdatePanel exists, since eventFilter moves it on every
    // resize of the central widget.
    central->installEventFilter(this);
}

void TForm1::BuildTimers()
{
    InitTimer = Named(new QTimer(this), "InitTimer");
    // None of the timers is started here; FormCreate starts InitTimer, and the other three are
    // started elsewhere.
    InitTimer->setInterval(500);
    LockListViewEditTimer = Named(new QTimer(this), "LockListViewEditTimer");
    // A 1 ms interval fires on the next pass of the event loop, after the current event has
    // finished.
    LockListViewEditTimer->setInterval(1);
    CloseTimer = Named(new QTimer(this), "CloseTimer");
    CloseTimer->setInterval(100);
    BatchWatchTimer = Named(new QTimer(this), "BatchWatchTimer");
    BatchWatchTimer->setInterval(200);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == PanDBMgrDBC)
            PanDBMgrDBCResize();
        else if (watched == centralWidget()) {
            // The update panel stays in the top right corner, the copy panels in the middle.
            const QWidget *c = centralWidget();
            // 299 is the panel width of 298 plus a 1 px gap. For example, a central width of 938
            // gives x 639, the design position.
            UpdatePanel->move(c->width() - 299, UpdatePanel->y());
            for (QWidget *p : {PanelDBSCopy, PanelDBSMultiCopy})
                p->move((c->width() - p->width()) / 2, (c->height() - p->height()) / 2);
        }
    }
    // The base class result is returned, so the resize is never swallowed and still reaches the
    // watched widget.
    return QMainWindow::eventFilter(watched, event);
}
