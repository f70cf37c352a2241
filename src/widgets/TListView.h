#pragma once
#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <functional>

// A report list as the program uses it: rows addressed by index in insertion order
// (independent of how groups are displayed), a caption and sub-items per row, a
// state image index into a shared image list, a group id per row, in-place caption
// editing with an "edited" callback, and read-only switching.
class TListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget *parent = nullptr);

    struct Column {
        QString Caption;
        int Width; // -1: the rest of the list's width
    };
    void SetColumns(const QList<Column> &columns);
    void SetStateImages(const QList<QIcon> *images) { FStateImages = images; }

    // Grouped view: every row sits under the header of its group; a row whose
    // group id names no group goes to the group "ohne Zuordnung" at the end.
    void SetGroupView(bool on);
    bool GroupView() const { return FGroupView; }
    void AddGroup(int groupId, const QString &header);
    void ClearGroups();
    QList<int> GroupIds() const;
    QString GroupHeader(int groupId) const;
    // The header a row is shown under (empty without group view).
    QString ShownGroupOf(int row) const;

    int AddRow(const QString &caption, int stateIndex = -1, int groupId = -1);
    struct NewRow {
        QString Caption;
        int StateIndex = -1;
        int GroupId = -1;
        QStringList SubItems; // sub-item 0 first
    };
    // Appends the rows in order, each group's share inserted into the tree at once;
    // returns the index of the first new row.
    int AddRows(const QList<NewRow> &rows);
    int RowCount() const { return int(FRows.size()); }
    void DeleteRow(int row);
    void ClearRows();

    QString Caption(int row) const;
    void SetCaption(int row, const QString &caption);
    // Sub-item 0 is the second column.
    QString SubItem(int row, int sub) const;
    void SetSubItem(int row, int sub, const QString &text);
    int SubItemCount(int row) const;
    int StateIndex(int row) const;
    void SetStateIndex(int row, int index);
    int GroupId(int row) const;
    void SetGroupId(int row, int groupId);

    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    int SelCount() const;
    int Selected() const; // first selected row, -1 without selection
    int IndexOfItem(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *RowItem(int row) const { return FRows.value(row); }

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    // Starts editing the caption in place; does nothing while read-only.
    bool EditCaption(int row);
    // Called with the row and the new caption before it is taken; the handler
    // may change the text (give back the old one to refuse).
    std::function<void(int row, QString &caption)> OnEdited;

    static inline const QString UnassignedGroupHeader = QStringLiteral("ohne Zuordnung");

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QTreeWidgetItem *GroupItem(int groupId);
    QTreeWidgetItem *UnassignedItem();
    void PlaceRow(QTreeWidgetItem *item, int groupId);
    QTreeWidgetItem *MakeItem(const NewRow &row) const;
    QTreeWidgetItem *ShownParent(int groupId);
    void AppendItems(const QList<QTreeWidgetItem *> &items);
    bool IsTopLevel(const QTreeWidgetItem *item) const { return !item->parent() && item->treeWidget() == this; }
    void FitLastColumn();

    QList<QTreeWidgetItem *> FRows;
    QList<QPair<int, QTreeWidgetItem *>> FGroups;
    QTreeWidgetItem *FUnassigned = nullptr;
    QList<Column> FColumns;
    const QList<QIcon> *FStateImages = nullptr;
    bool FGroupView = false;
    bool FReadOnly = true;
};
