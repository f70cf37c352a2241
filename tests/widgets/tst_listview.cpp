/*
 * Qt Test cases for TListView. The data-driven test adds rows singly through AddRow or in batches
 * through AddRows, in plain or group view. It then checks the shown tree, the row count, each
 * caption by index, and that switching group view off and on again rebuilds the same tree. The
 * second test checks that rows added in a batch keep their state image, sub-items and group id,
 * and that indexes stay consistent after a deletion. Shown flattens the tree into strings so a
 * whole layout compares in one QCOMPARE.
 */
#include "widgets/TListView.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The tree as shown: "Header: a,b" per top-level header, a bare caption per
// top-level row.
QStringList Shown(const TListView &list)
{
    // A top-level item that IndexOfItem finds is a row and shows its bare caption. Any other is
    // taken as a group header and lists its children, so header G0 holding rows b and d gives "G0:
    // b,d".
    QStringList shown;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = list.topLevelItem(i);
        if (list.IndexOfItem(top) >= 0) {
            shown << top->text(0);
            continue;
        }
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children << top->child(c)->text(0);
        shown << top->text(0) + u": "_s + children.join(u',');
    }
    return shown;
}
} // namespace

class TestListView : public QObject {
    Q_OBJECT
private slots:
    void rowsInOrder_data();
    void rowsInOrder();
    void addedRowsCarryTheirData();
};

void TestListView::rowsInOrder_data()
{
    QTest::addColumn<bool>("groupView");
    QTest::addColumn<QList<int>>("groups");    // ids, headers "G<id>"
    QTest::addColumn<QStringList>("batches"); // "caption:group caption:group" added in one call each
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain, one call") << false << QList<int>{} << QStringList{u"a:-1 b:-1 c:-1"_s}
                                     << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // In plain view group ids, even the unregistered 5, have no effect on order.
    QTest::newRow("plain, calls of one and many") << false << QList<int>{0} << QStringList{u"a:0"_s, u"b:-1 c:0"_s, u"d:5"_s}
                                                  << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("groups, rows in row order within each")
        << true << QList<int>{0, 1} << QStringList{u"a:1 b:0"_s, u"c:1"_s, u"d:0 e:1"_s}
        << QStringList{u"G0: b,d"_s, u"G1: a,c,e"_s};
    // Group 7 is never added, so its row joins the -1 row under the "ohne Zuordnung" header, which
    // follows the registered groups.
    QTest::newRow("groups, unknown group last")
        << true << QList<int>{0} << QStringList{u"a:7 b:0"_s, u"c:-1"_s, u"d:0"_s}
        << QStringList{u"G0: b,d"_s, u"ohne Zuordnung: a,c"_s};
    QTest::newRow("groups, header added after an unassigned row")
        << true << QList<int>{} << QStringList{u"a:3"_s} << QStringList{u"ohne Zuordnung: a"_s};
    // An empty batch splits into no entries, so AddRows gets an empty list and must return 0, the
    // row count before the call; the registered header still shows with no children.
    QTest::newRow("empty call") << true << QList<int>{0} << QStringList{QString()} << QStringList{u"G0: "_s};
}

// Rows added one at a time or many in one call land where adding them one by one
// in row order puts them.
void TestListView::rowsInOrder()
{
    QFETCH(bool, groupView);
    QFETCH(QList<int>, groups);
    QFETCH(QStringList, batches);
    QFETCH(QStringList, expected);
    TListView list;
    list.SetColumns({{u"Name"_s, 100}, {u"Info"_s, -1}});
    list.SetGroupView(groupView);
    for (int id : groups)
        list.AddGroup(id, u"G"_s + QString::number(id));
    QStringList captions;
    for (const QString &batch : batches) {
        QList<TListView::NewRow> rows;
        for (const QString &entry : batch.split(u' ', Qt::SkipEmptyParts)) {
            // Each entry "caption:group" gives state index 1 and the single sub-item "?".
            rows.append({entry.section(u':', 0, 0), 1, entry.section(u':', 1).toInt(), {u"?"_s}});
            captions << rows.last().Caption;
        }
        // A one-row batch goes through AddRow, so both adding paths are tested.
        const int first = rows.size() == 1 ? list.AddRow(rows[0].Caption, 1, rows[0].GroupId) : list.AddRows(rows);
        // The returned index is the number of rows before the call: after "a", batch "b:-1 c:0"
        // must return 1.
        QCOMPARE(first, int(captions.size() - rows.size()));
    }
    QCOMPARE(Shown(list), expected);
    QCOMPARE(list.RowCount(), int(captions.size()));
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(list.Caption(i), captions[i]);
    // A row placed anew (group view switched) keeps the same order.
    list.SetGroupView(!groupView);
    list.SetGroupView(groupView);
    QCOMPARE(Shown(list), expected);
}

void TestListView::addedRowsCarryTheirData()
{
    // Index 0 is a null icon, and indexes 1 and 2 carry pixmaps of different sizes.
    const QList<QIcon> images{QIcon(), QIcon(QPixmap(8, 8)), QIcon(QPixmap(16, 16))};
    TListView list;
    list.SetStateImages(&images);
    list.SetColumns({{u"Name"_s, 100}, {u"Ursprung"_s, 50}, {u"Mehr"_s, -1}});
    list.AddRow(u"first"_s, 2);
    // One row precedes the batch, so its first row gets index 1.
    QCOMPARE(list.AddRows({{u"Kurs A"_s, 1, -1, {u"?"_s}}, {u"Kurs B"_s, 2, 4, {u"x"_s, u"y"_s}}, {u"C"_s, -1, -1, {}}}), 1);
    QCOMPARE(list.RowCount(), 4);
    QCOMPARE(list.StateIndex(1), 1);
    QCOMPARE(list.StateIndex(2), 2);
    QCOMPARE(list.StateIndex(3), -1);
    // Row 2 has state 2 and shows an icon; row 3 has state -1 and shows none.
    QVERIFY(!list.RowItem(2)->icon(0).isNull());
    QVERIFY(list.RowItem(3)->icon(0).isNull());
    QCOMPARE(list.SubItem(1, 0), u"?"_s);
    QCOMPARE(list.SubItem(2, 1), u"y"_s);
    QCOMPARE(list.SubItemCount(2), 2);
    QCOMPARE(list.SubItemCount(3), 0);
    QCOMPARE(list.GroupId(2), 4);
    QCOMPARE(list.GroupId(3), -1);
    list.SetSelected(2, true);
    QCOMPARE(list.Selected(), 2);
    // Deleting row 1 shifts the later rows down by one, so "Kurs B" becomes row 1.
    list.DeleteRow(1);
    QCOMPARE(list.Caption(1), u"Kurs B"_s);
    // Three rows remain, so "D" is added at index 3.
    QCOMPARE(list.AddRows({{u"D"_s, 1, -1, {}}}), 3);
    QCOMPARE(Shown(list), QStringList({u"first"_s, u"Kurs B"_s, u"C"_s, u"D"_s}));
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
