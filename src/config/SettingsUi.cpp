/*
 * Ties the settings tab to Settings. The widgets are read into a SettingsPage, whose texts serve
 * as defaults while loading, and the loaded values are shown again afterwards. Saving happens
 * whenever a watched widget loses the focus or the user leaves the settings tab. Choosing radio
 * button 1 or 2 disables the matching edit.
 */
#include "app/TForm1.h"
#include "config/Settings.h"
#include "widgets/FocusWatcher.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {
SettingsPage ReadPage(const TForm1 &f)
{
    SettingsPage page;
    page.ServerInstance = f.EditServerInstance->text();
    page.ORVAServerPfad = f.EditORVAServerPfad->text();
    page.PopupSplitter = f.SpinEditPopupSplitter->text();
    page.SQLCmd = f.EditSQLCmd->text();
    page.LoginUser = f.EditLoginUser->text();
    page.LoginPwd = f.EditLoginPwd->text();
    page.LoginUserRadio = TForm1::RadioIndex(f.RGLoginUserButtons);
    page.LoginPwdRadio = TForm1::RadioIndex(f.RGLoginPwdButtons);
    return page;
}
} // namespace

int TForm1::RadioIndex(const QButtonGroup *group)
{
    // QButtonGroup::checkedId returns -1 when no button is checked.
    return group->checkedId();
}

void TForm1::SetRadioIndex(QButtonGroup *group, int index)
{
    // An index without a button, such as -1, leaves the current check as it is.
    if (QAbstractButton *b = group->button(index))
        b->setChecked(true);
}

void TForm1::LoadSettings()
{
    // Starting from the widgets makes their current texts the defaults for keys missing from the
    // file.
    SettingsPage page = ReadPage(*this);
    auto show = [this, &page] {
        EditServerInstance->setText(page.ServerInstance);
        EditORVAServerPfad->setText(page.ORVAServerPfad);
        bool ok = false;
        // Text that is not a number keeps the spin box's current value.
        const int splitter = page.PopupSplitter.trimmed().toInt(&ok);
        SpinEditPopupSplitter->setValue(ok ? splitter : SpinEditPopupSplitter->value());
        EditSQLCmd->setText(page.SQLCmd);
        EditLoginUser->setText(page.LoginUser);
        EditLoginPwd->setText(page.LoginPwd);
        SetRadioIndex(RGLoginUserButtons, page.LoginUserRadio);
        SetRadioIndex(RGLoginPwdButtons, page.LoginPwdRadio);
    };
    // The values are shown on both paths. Whatever LoadSettingsFile put into page before raising
    // is displayed, and then the error is passed on.
    try {
        LoadSettingsFile(page);
    } catch (...) {
        show();
        throw;
    }
    show();
}

void TForm1::SettingsExit()
{
    SaveSettingsPage(ReadPage(*this));
}

void TForm1::RGLoginUserClick()
{
    const int i = RadioIndex(RGLoginUserButtons);
    // The edit is usable only for the first button or when none is checked.
    EditLoginUser->setEnabled(i <= 0);
}

void TForm1::RGLoginPwdClick()
{
    const int i = RadioIndex(RGLoginPwdButtons);
    EditLoginPwd->setEnabled(i <= 0);
}

void TForm1::ConnectSettings()
{
    auto *watcher = new FocusWatcher(this, [this] { Guarded([this] { SettingsExit(); }); });
    for (QObject *w : std::initializer_list<QObject *>{EditServerInstance, EditSQLCmd, EditORVAServerPfad,
                                                       SpinEditPopupSplitter, EditLoginUser, EditLoginPwd})
        watcher->Watch(w);
    for (QAbstractButton *b : RGLoginUserButtons->buttons() + RGLoginPwdButtons->buttons())
        watcher->Watch(b);
    // idToggled also fires for the button being unchecked; only the newly checked one runs the
    // handler.
    connect(RGLoginUserButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            Guarded([this] { RGLoginUserClick(); });
    });
    connect(RGLoginPwdButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            Guarded([this] { RGLoginPwdClick(); });
    });
    // Leaving the settings tab counts as the page losing the focus.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, last = PageControl1->currentIndex()](int now) mutable {
        // last holds the tab that was shown before this change; the lambda updates it on every
        // switch.
        const bool leftSettings = PageControl1->widget(last) == Settings;
        last = now;
        if (leftSettings)
            Guarded([this] { SettingsExit(); });
    });
}
