/*
 * Implements a report list on QTreeWidget. FRows keeps the row items in insertion order, and a
 * row's index there is its address for every public call. The tree shows the rows either as
 * top-level items or under bold, non-selectable group header items. Each item carries its group id
 * and state index in data roles. PlaceRow and AppendItems work out where a row goes, and
 * ShownParent creates or inserts headers on demand, keeping the unassigned header after the
 * others. Caption edits pass through CaptionDelegate, which calls OnEdited and then sets the list
 * read-only again.
 */
#include "widgets/TListView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Both values are stored on column 0 of the item itself, so they stay with the row wherever the
// tree places it.
constexpr int StateRole = Qt::UserRole + 1;
constexpr int GroupRole = Qt::UserRole + 2;

// Hands the edited caption to the list's OnEdited before it is stored.
class CaptionDelegate : public QStyledItemDelegate {
public:
    explicit CaptionDelegate(TListView *list) : QStyledItemDelegate(list), FList(list) {}
    // Runs when an in-place edit is committed. OnEdited gets a modifiable copy of the text and may
    // change it before it is stored. The list is then set read-only, so EditCaption refuses until
    // SetReadOnly(false) is called again. Editors that are not line edits fall back to the default
    // handling.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            return QStyledItemDelegate::setModelData(editor, model, index);
        QString text = line->text();
        // Header items are not in FRows, so their row is -1 and OnEdited is skipped for them.
        const int row = FList->IndexOfItem(FList->itemFromIndex(index));
        if (row >= 0 && FList->OnEdited)
            FList->OnEdited(row, text);
        model->setData(index, text, Qt::EditRole);
        FList->SetReadOnly(true);
    }

private:
    TListView *FList;
};
} // namespace

TListView::TListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With no triggers, an editor opens only through EditCaption, because editItem opens one
    // regardless of the triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Only column 0 uses the delegate, so only captions pass through OnEdited.
    setItemDelegateForColumn(0, new CaptionDelegate(this));
    header()->setStretchLastSection(true);
}

void TListView::SetColumns(const QList<Column> &columns)
{
    FColumns = columns;
    QStringList captions;
    for (const Column &c : columns)
        captions << c.Caption;
    setColumnCount(int(columns.size()));
    setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i) {
        // A negative Width leaves the column at Qt's width; FitLastColumn lets the last column
        // take the rest only when its Width is negative.
        if (columns[i].Width >= 0)
            setColumnWidth(i, columns[i].Width);
    }
    FitLastColumn();
}

void TListView::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // The stretch setting is applied again after every resize.
    FitLastColumn();
}

void TListView::FitLastColumn()
{
    header()->setStretchLastSection(!FColumns.isEmpty() && FColumns.last().Width < 0);
}

void TListView::SetGroupView(bool on)
{
    // Returning early avoids moving every row when the mode does not change.
    if (FGroupView == on)
        return;
    FGroupView = on;
    // Each row is placed again: as a top-level item in row order when grouping is off, or under
    // its header when it is on.
    for (int i = 0; i < FRows.size(); ++i)
        PlaceRow(FRows[i], GroupId(i));
}

void TListView::AddGroup(int groupId, const QString &header)
{
    auto *item = new QTreeWidgetItem(QStringList{header});
    item->setFlags(Qt::ItemIsEnabled);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    // A new header goes in front of the unassigned header so that header stays last. With headers
    // A and unassigned, B is inserted at index 1. Outside group view the header is only recorded,
    // and ShownParent inserts it later.
    const int at = FUnassigned ? indexOfTopLevelItem(FUnassigned) : topLevelItemCount();
    if (FGroupView)
        insertTopLevelItem(at, item);
    FGroups.append({groupId, item});
    item->setFirstColumnSpanned(true);
    item->setExpanded(true);
    // Rows waiting for this group move in.
    for (int i = 0; i < FRows.size(); ++i) {
        if (GroupId(i) == groupId)
            PlaceRow(FRows[i], groupId);
    }
}

void TListView::ClearGroups()
{
    // Rows are detached first because deleting a header item also deletes its children.
    const QList<QTreeWidgetItem *> rows = FRows;
    for (QTreeWidgetItem *row : rows) {
        if (row->parent())
            row->parent()->removeChild(row);
        else if (indexOfTopLevelItem(row) >= 0)
            takeTopLevelItem(indexOfTopLevelItem(row));
    }
    for (auto &g : FGroups)
        delete g.second;
    FGroups.clear();
    delete FUnassigned;
    FUnassigned = nullptr;
    // Rows whose group no longer exists end up under a newly created unassigned header when group
    // view is on.
    for (int i = 0; i < FRows.size(); ++i)
        PlaceRow(FRows[i], GroupId(i));
}

QList<int> TListView::GroupIds() const
{
    QList<int> ids;
    for (const auto &g : FGroups)
        ids << g.first;
    return ids;
}

QString TListView::GroupHeader(int groupId) const
{
    for (const auto &g : FGroups) {
        if (g.first == groupId)
            return g.second->text(0);
    }
    return QString();
}

QString TListView::ShownGroupOf(int row) const
{
    // value() gives nullptr for an index out of range. Top-level rows have no parent, so outside
    // group view the result is empty.
    const QTreeWidgetItem *item = FRows.value(row);
    return item && item->parent() ? item->parent()->text(0) : QString();
}

QTreeWidgetItem *TListView::GroupItem(int groupId)
{
    for (const auto &g : FGroups) {
        if (g.first == groupId)
            return g.second;
    }
    return nullptr;
}

QTreeWidgetItem *TListView::UnassignedItem()
{
    if (!FUnassigned) {
        // Created on first use and appended at the end of the tree.
        FUnassigned = new QTreeWidgetItem(QStringList{UnassignedGroupHeader});
        FUnassigned->setFlags(Qt::ItemIsEnabled);
        QFont f = FUnassigned->font(0);
        f.setBold(true);
        FUnassigned->setFont(0, f);
        addTopLevelItem(FUnassigned);
        FUnassigned->setFirstColumnSpanned(true);
        FUnassigned->setExpanded(true);
    }
    return FUnassigned;
}

// The header a row of that group is shown under, put into the tree if it is not.
QTreeWidgetItem *TListView::ShownParent(int groupId)
{
    QTreeWidgetItem *parent = GroupItem(groupId);
    if (!parent)
        parent = UnassignedItem();
    // A header recorded while group view was off is not in the tree yet. It goes before the
    // unassigned header, or to the end when it is the unassigned header itself or none exists.
    if (indexOfTopLevelItem(parent) < 0) {
        const int at = FUnassigned && parent != FUnassigned ? indexOfTopLevelItem(FUnassigned) : topLevelItemCount();
        insertTopLevelItem(at, parent);
        parent->setFirstColumnSpanned(true);
    }
    return parent;
}

void TListView::PlaceRow(QTreeWidgetItem *item, int groupId)
{
    // Taking an item out of the tree drops its selection, so the flag is saved here and set again
    // at the end.
    const bool selected = item->isSelected();
    if (item->parent())
        item->parent()->removeChild(item);
    else if (IsTopLevel(item))
        takeTopLevelItem(indexOfTopLevelItem(item));
    const int row = int(FRows.indexOf(item));
    if (!FGroupView) {
        // Keep insertion order among top-level rows.
        int at = 0;
        for (int i = 0; i < row; ++i)
            at += IsTopLevel(FRows[i]) ? 1 : 0;
        insertTopLevelItem(at, item);
    } else {
        QTreeWidgetItem *parent = ShownParent(groupId);
        // Counts earlier rows already under the same header, so children keep row order. With rows
        // 0 and 2 in the group, row 3 goes in at child index 2.
        int at = 0;
        for (int i = 0; i < row; ++i)
            at += FRows[i]->parent() == parent ? 1 : 0;
        parent->insertChild(at, item);
        parent->setExpanded(true);
    }
    item->setSelected(selected);
}

QTreeWidgetItem *TListView::MakeItem(const NewRow &row) const
{
    QStringList texts{row.Caption};
    texts += row.SubItems;
    auto *item = new QTreeWidgetItem(texts);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setData(0, GroupRole, row.GroupId);
    item->setData(0, StateRole, row.StateIndex);
    // An index outside the image list is still stored, but the row gets no icon.
    if (FStateImages && row.StateIndex >= 0 && row.StateIndex < FStateImages->size())
        item->setIcon(0, FStateImages->at(row.StateIndex));
    return item;
}

// Places items that were just appended to FRows. Every earlier row comes before
// them in the tree, so each goes to the end of its place: no search among the
// rows already shown, and one insertion per place.
void TListView::AppendItems(const QList<QTreeWidgetItem *> &items)
{
    if (items.isEmpty())
        return;
    if (!FGroupView) {
        // Without groups the rows are the first top-level items, in row order.
        insertTopLevelItems(int(FRows.size() - items.size()), items);
        return;
    }
    // Groups the items by header in first-seen order and keeps their order within each header;
    // addChildren appends, which is right because the new rows follow all earlier ones.
    QList<QPair<QTreeWidgetItem *, QList<QTreeWidgetItem *>>> byParent;
    for (QTreeWidgetItem *item : items) {
        QTreeWidgetItem *parent = ShownParent(item->data(0, GroupRole).toInt());
        auto it = std::find_if(byParent.begin(), byParent.end(), [parent](const auto &p) { return p.first == parent; });
        if (it == byParent.end())
            byParent.append({parent, QList<QTreeWidgetItem *>{item}});
        else
            it->second.append(item);
    }
    for (auto &[parent, children] : byParent) {
        parent->addChildren(children);
        parent->setExpanded(true);
    }
}

int TListView::AddRow(const QString &caption, int stateIndex, int groupId)
{
    return AddRows({NewRow{caption, stateIndex, groupId, {}}});
}

int TListView::AddRows(const QList<NewRow> &rows)
{
    // Returns the first new index. With 4 existing rows and 3 added, the result is 4 and the new
    // rows are 4 to 6.
    const int first = int(FRows.size());
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const NewRow &row : rows)
        items.append(MakeItem(row));
    FRows.append(items);
    AppendItems(items);
    return first;
}

void TListView::DeleteRow(int row)
{
    if (row < 0 || row >= FRows.size())
        return;
    // Later rows move down one index. Deleting the item also removes it from the tree.
    delete FRows.takeAt(row);
}

void TListView::ClearRows()
{
    // Group headers stay in place; only the rows go.
    qDeleteAll(FRows);
    FRows.clear();
}

QString TListView::Caption(int row) const
{
    return FRows.value(row) ? FRows[row]->text(0) : QString();
}

void TListView::SetCaption(int row, const QString &caption)
{
    if (FRows.value(row))
        FRows[row]->setText(0, caption);
}

QString TListView::SubItem(int row, int sub) const
{
    // Sub-item indices are offset by one: sub-item 0 is column 1.
    return FRows.value(row) ? FRows[row]->text(sub + 1) : QString();
}

void TListView::SetSubItem(int row, int sub, const QString &text)
{
    if (FRows.value(row))
        FRows[row]->setText(sub + 1, text);
}

int TListView::SubItemCount(int row) const
{
    // The caption column is not counted, and a row with no texts gives 0, not -1.
    return FRows.value(row) ? qMax(0, FRows[row]->columnCount() - 1) : 0;
}

int TListView::StateIndex(int row) const
{
    return FRows.value(row) ? FRows[row]->data(0, StateRole).toInt() : -1;
}

void TListView::SetStateIndex(int row, int index)
{
    QTreeWidgetItem *item = FRows.value(row);
    if (!item)
        return;
    item->setData(0, StateRole, index);
    const bool hasImage = FStateImages && index >= 0 && index < FStateImages->size();
    // An index outside the image list clears the icon.
    item->setIcon(0, hasImage ? FStateImages->at(index) : QIcon());
}

int TListView::GroupId(int row) const
{
    // A missing row gives -1, the same value as a row added without a group.
    return FRows.value(row) ? FRows[row]->data(0, GroupRole).toInt() : -1;
}

void TListView::SetGroupId(int row, int groupId)
{
    QTreeWidgetItem *item = FRows.value(row);
    if (!item)
        return;
    item->setData(0, GroupRole, groupId);
    // Outside group view only the stored id changes; the row moves when group view is turned on.
    if (FGroupView)
        PlaceRow(item, groupId);
}

bool TListView::IsSelected(int row) const
{
    return FRows.value(row) && FRows[row]->isSelected();
}

void TListView::SetSelected(int row, bool selected)
{
    if (FRows.value(row))
        FRows[row]->setSelected(selected);
}

int TListView::SelCount() const
{
    int n = 0;
    for (const QTreeWidgetItem *item : FRows)
        n += item->isSelected() ? 1 : 0;
    return n;
}

int TListView::Selected() const
{
    for (int i = 0; i < FRows.size(); ++i) {
        if (FRows[i]->isSelected())
            return i;
    }
    return -1;
}

int TListView::IndexOfItem(const QTreeWidgetItem *item) const
{
    // QList::indexOf needs a non-const pointer, hence the cast; items not in FRows give -1.
    return int(FRows.indexOf(const_cast<QTreeWidgetItem *>(item)));
}

bool TListView::EditCaption(int row)
{
    if (FReadOnly || !FRows.value(row))
        return false;
    // Making the row current first means the editor opens on it and the selection follows it.
    setCurrentItem(FRows[row]);
    editItem(FRows[row], 0);
    return true;
}
