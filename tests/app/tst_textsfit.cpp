/*
 * Checks on screen that the main form, with the program's style sheet applied, shows each label,
 * push and radio button caption, tab and list column header whole. It also checks that a font
 * lookup in a hostile folder registers nothing, and that every widget gets the expected face and
 * size. Each textsFit row builds the form through FormFixture, sizes it to the design geometry,
 * and switches to a tab or opens a duplicate action or the update panel. Faults then walks the
 * visible text widgets and collects one message per overflow, which the test joins into its
 * failure text. initTestCase must pass first: it applies the style and requires the font family,
 * since widths measured in a substitute face would prove nothing.
 */
#include "app/GlobalVar.h"
#include "app/style/WindowFont.h"
#include "support/FormFixture.h"
#include "update/UpdateLogic.h"
#include "widgets/TListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// With the program's style sheet on, every text of the window shows whole at the
// design geometry: labels are not covered by the fields beside them, captions fit
// their buttons, tabs and column headers.
class TestTextsFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostileFontFolders_data();
    void hostileFontFolders();
    void fontReachesEveryChild();
    void textsFit_data();
    void textsFit();
};

namespace {
// Horizontal advance of the text in the widget's current font; every check compares this against
// the room the style leaves for the text.
int TextWidth(const QWidget *w, const QString &text)
{
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

// Name used in fault messages: the object name, or the class name when none is set, so unnamed
// widgets can still be told apart.
QString Named(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// A label's text must fit its contents, lie inside its parent and not run under a
// sibling shown beside or over it.
void CheckLabel(const QLabel *label, QStringList &faults)
{
    const QString text = label->text();
    const int need = TextWidth(label, text);
    const QRect contents = label->contentsRect();
    // Compared with contentsRect, which leaves out frame and margins, not with the whole widget.
    if (need > contents.width())
        faults << u"%1 '%2': needs %3 px, has %4"_s.arg(Named(label), text).arg(need).arg(contents.width());
    // Box where the text is really painted: the measured size placed inside the contents by the
    // label's alignment, then moved into parent coordinates for the parent and sibling tests. E.g.
    // a right-aligned 40 px text in 100 px wide contents at x 0, with the label at x 20, starts at
    // x 80 in the parent.
    const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                            QSize(need, QFontMetrics(label->font()).height()), contents)
                            .translated(label->pos());
    const QWidget *parent = label->parentWidget();
    // Only the painted box has to lie inside the parent; the label's unused area may stick out.
    if (!parent->rect().contains(drawn))
        faults << u"%1 '%2': runs out of %3"_s.arg(Named(label), text, Named(parent));
    // Any visible sibling overlapping the painted box counts, whatever its stacking order; a field
    // over the label's empty part does not.
    for (const QObject *o : parent->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(o);
        if (sibling && sibling != label && sibling->isVisible() && sibling->geometry().intersects(drawn))
            faults << u"%1 '%2': hidden by %3"_s.arg(Named(label), text, Named(sibling));
    }
}

void CheckButton(const QAbstractButton *button, QStringList &faults)
{
    // Any button that is not a push button is measured with the radio-button contents rect; Faults
    // only passes push and radio buttons here.
    const bool push = qobject_cast<const QPushButton *>(button);
    // The option is filled the way the style paints the button, so subElementRect returns the area
    // left for the caption after bevel, indicator and spacing.
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.rect = button->rect();
    const QRect room = button->style()->subElementRect(push ? QStyle::SE_PushButtonContents
                                                            : QStyle::SE_RadioButtonContents,
                                                       &opt, button);
    const int need = TextWidth(button, button->text());
    if (need > room.width())
        faults << u"%1 '%2': needs %3 px, has %4"_s.arg(Named(button), button->text()).arg(need).arg(room.width());
}

void CheckTabs(const QTabBar *bar, QStringList &faults)
{
    // Each tab is measured on its own rect and the bar's shape; the style's text element subtracts
    // the tab's padding.
    for (int i = 0; i < bar->count(); ++i) {
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.shape = bar->shape();
        opt.text = bar->tabText(i);
        opt.rect = bar->tabRect(i);
        const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        const int need = TextWidth(bar, opt.text);
        if (need > room.width())
            faults << u"tab '%1': needs %2 px, has %3"_s.arg(opt.text).arg(need).arg(room.width());
    }
}

void CheckHeader(const TListView *list, QStringList &faults)
{
    const QHeaderView *header = list->header();
    for (int i = 0; i < list->columnCount(); ++i) {
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.section = i;
        opt.text = list->headerItem()->text(i);
        // Section rect rebuilt from the header's viewport position and section size over the full
        // header height; a section scrolled out of view is measured all the same.
        opt.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
        const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        const int need = TextWidth(header, opt.text);
        if (need > room.width())
            faults << u"%1 column '%2': needs %3 px, has %4"_s.arg(Named(list), opt.text).arg(need).arg(room.width());
    }
}

// Every text shown in the window at this moment.
QStringList Faults(TForm1 &f)
{
    QStringList faults;
    // Only visible labels with text are measured; hidden or empty ones cannot show a cut text.
    for (const QLabel *label : f.findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            CheckLabel(label, faults);
    }
    // Whitespace-only captions are skipped, and only push and radio buttons are measured; other
    // button kinds are left out.
    for (const QAbstractButton *button : f.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !button->text().trimmed().isEmpty()
            && (qobject_cast<const QPushButton *>(button) || qobject_cast<const QRadioButton *>(button)))
            CheckButton(button, faults);
    }
    // The page control's tab bar is checked in every view.
    CheckTabs(f.PageControl1->tabBar(), faults);
    for (const TListView *list : f.findChildren<TListView *>()) {
        if (list->isVisible())
            CheckHeader(list, faults);
    }
    return faults;
}

// The update panel as a check run fills it (texts, height, button position).
void ShowUpdatePanel(TForm1 &f, const UpdateFlags &flags)
{
    const NewestVersionFiles newest{u"LabManager20241718.exe"_s, u"DEZEVUROVE20241718.exe"_s,
                                    u"DEZEVUROVENetDB20241718.exe"_s};
    // ComputeUpdatePanel turns the flags and the newest names into label texts, the panel height
    // and the button top; this function applies them as a check run would.
    const UpdatePanelLayout layout = ComputeUpdatePanel(flags, newest, 10, SizeLine(987654321));
    QLabel *labels[] = {f.UpdateLabel1, f.UpdateLabel2, f.UpdateLabel3, f.UpdateLabel4};
    // Only as many labels as the layout has texts are set; adjustSize fits each to its text, so
    // CheckLabel tests real overlap rather than a fixed width.
    for (int i = 0; i < layout.Labels.size(); ++i) {
        labels[i]->setText(layout.Labels.at(i));
        labels[i]->adjustSize();
    }
    f.UpdatePanel->resize(f.UpdatePanel->width(), layout.PanelHeight);
    f.UpdateBtn->move(f.UpdateBtn->x(), layout.ButtonTop);
    f.UpdatePanel->show();
    // Shown and raised over its siblings, so a label beneath it now counts as hidden by it in
    // CheckLabel.
    f.UpdatePanel->raise();
}
} // namespace

void TestTextsFit::initTestCase()
{
    // The style sheet must be on before any form is built; every later measurement depends on it.
    QVERIFY(ApplyGoldenGraphite(*qApp));
    // Without the real font family the widths would come from a substitute face.
    QVERIFY2(QFontDatabase::families().contains(u"Tahoma"_s), "no Tahoma: scripts/deps.sh installs fonts-wine");
}

void TestTextsFit::hostileFontFolders_data()
{
    // Each kind puts something else under the looked-for file name.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << u"missing"_s;
    QTest::newRow("not a font") << u"garbage"_s;
    QTest::newRow("empty file") << u"empty"_s;
    QTest::newRow("device behind the name") << u"device"_s;
    QTest::newRow("folder behind the name") << u"folder"_s;
}

void TestTextsFit::hostileFontFolders()
{
    // A face that is not installed, looked for in a folder with something else
    // under the font's name: nothing is registered, and nothing blocks.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"face.ttf"_s);
    // garbage: 4096 copies of one byte; empty: a zero-length file; device: a link to an endless
    // device; folder: a directory; missing: nothing, and the folder passed does not exist.
    if (kind == u"garbage"_s) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    } else if (kind == u"empty"_s) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == u"device"_s) {
        // Reading through this link never ends, so the face file must not be read to its end.
        QVERIFY(QFile::link(u"/dev/zero"_s, file));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(file));
    }
    const QString folder = kind == u"missing"_s ? dir.filePath(u"none"_s) : dir.path();
    // The family list before and after must match exactly: a failed lookup registers nothing.
    const QStringList before = QFontDatabase::families();
    QVERIFY(!ProvideFontFace(u"Face Nobody Has"_s, folder, {u"face.ttf"_s}));
    QCOMPARE(QFontDatabase::families(), before);
    // An installed face is never looked for.
    QVERIFY(ProvideFontFace(u"Tahoma"_s, folder, {u"face.ttf"_s}));
}

void TestTextsFit::fontReachesEveryChild()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QStringList faults;
    // Every descendant widget, named or not, must resolve to the family; QFontInfo reports the
    // family actually matched, not the one asked for.
    for (const QWidget *w : f.findChildren<QWidget *>()) {
        const QFontInfo info(w->font());
        // TopPanelLabel is the one widget at 12 pt; every other one must be at 8 pt.
        const int size = w == f.TopPanelLabel ? 12 : 8;
        if (info.family() != u"Tahoma"_s || w->font().pointSize() != size)
            faults << u"%1: %2 %3 pt"_s.arg(Named(w), info.family()).arg(w->font().pointSize());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestTextsFit::textsFit_data()
{
    QTest::addColumn<QString>("view");
    // The first four rows are tab names; the rest open a duplicate action or the update panel with
    // one, two or three update lines.
    for (const char *view : {"Datenbankverwaltung", "Computerverwaltung", "Benutzerverwaltung", "Einstellungen",
                             "Kopie", "Mehrfachkopie", "Update: eines", "Update: zwei", "Update: alle drei"})
        QTest::newRow(view) << QString::fromUtf8(view);
}

void TestTextsFit::textsFit()
{
    QFETCH(QString, view);
    FormFixture fx;
    // A database folder for the list; row 0 is selected below.
    fx.MakeDir(u"ServerDBs/SCHULE24"_s);
    TForm1 &f = fx.Create();
    // The design size of the window; every text is checked at this geometry.
    f.resize(938, 614);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QStringList tabs{u"Datenbankverwaltung"_s, u"Computerverwaltung"_s, u"Benutzerverwaltung"_s,
                           u"Einstellungen"_s};
    // indexOf gives -1 for the views that are not tabs, which max turns into tab 0.
    f.PageControl1->setCurrentIndex(std::max(0, int(tabs.indexOf(view))));
    // The popup actions below are triggered with row 0 selected.
    f.ListViewDBS->SetSelected(0, true);
    if (view == u"Kopie"_s)
        f.Item(u"DBMgrDBSPopupDuplicate"_s)->trigger();
    if (view == u"Mehrfachkopie"_s)
        f.Item(u"DBMgrDBSPopupMultiDuplicate"_s)->trigger();
    if (view.startsWith(u"Update"_s)) {
        UpdateFlags flags;
        flags.DAVNetStarter = true; // the longest line
        // eines keeps only the net starter line, zwei adds the starter, drei adds the own line
        // too.
        flags.DAVStarter = !view.endsWith(u"eines"_s);
        flags.Own = view.endsWith(u"drei"_s);
        ShowUpdatePanel(f, flags);
    }
    // Lets pending layout and show events run, so the geometries are final before measuring.
    QCoreApplication::processEvents();
    const QStringList faults = Faults(f);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // fx.Boxes must stay empty while the view is set up.
    QVERIFY(fx.Boxes.isEmpty());
}

QTEST_MAIN(TestTextsFit)
#include "tst_textsfit.moc"
