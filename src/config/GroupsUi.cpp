/*
 * Connects the group controls of the main form to Groups. Loading fills the combo box and the
 * group headers of both list views. The button writes member files for the names typed into the
 * memo, one per line.
 */
#include "app/TForm1.h"
#include "app/GlobalVar.h"
#include "config/Groups.h"
#include "widgets/TListView.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

void TForm1::LoadGroups()
{
    const GroupLists groups = LoadGroupsFile(GroupsFile);
    CBGroups->clear();
    CBGroups->addItems(GroupComboEntries(groups));
    CBGroups->setCurrentIndex(-1);
    // Group ids start at 0 in list order and are counted separately for each view. The room at
    // index i gets id i, whatever its Room number.
    int id = 0;
    for (const GroupEntry &room : groups.Rooms)
        ListViewPC->AddGroup(id++, room.Name);
    id = 0;
    for (const GroupEntry &cls : groups.Classes)
        ListViewUser->AddGroup(id++, cls.Name);
}

void TForm1::GroupsButtonClick()
{
    // Nothing happens without a selected entry or without text.
    if (CBGroups->currentIndex() < 0 || GroupsMemo->toPlainText().isEmpty())
        return;
    CreateGroupMembers(CBGroups->currentText(), GroupsMemo->toPlainText().split(QLatin1Char('\n')));
    // The reset only happens when no exception was raised, so a failed entry stays on screen.
    CBGroups->setCurrentIndex(-1);
    GroupsMemo->clear();
}

void TForm1::CBGroupsSelect()
{
    GroupsMemo->clear();
}

void TForm1::ConnectGroups()
{
    connect(GroupsButton, &QPushButton::clicked, this, [this] { Guarded([this] { GroupsButtonClick(); }); });
    connect(CBGroups, &QComboBox::activated, this, [this] { Guarded([this] { CBGroupsSelect(); }); });
}
