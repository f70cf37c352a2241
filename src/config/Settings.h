#pragma once
#include <QString>

// What the settings page shows; LoadSettingsFile reads its defaults from here and
// writes the loaded values back. Radio indexes: 0..2, -1 for none.
struct SettingsPage {
    QString ServerInstance;
    QString ORVAServerPfad;
    QString PopupSplitter = QStringLiteral("25");
    QString SQLCmd;
    QString LoginUser;
    QString LoginPwd;
    int LoginUserRadio = 0;
    int LoginPwdRadio = 0;
};

// Loads Settings.ini into the shared state (creating it with defaults when it is
// missing), creates the data folders and derives the per-room paths. page is
// updated as soon as the values are known, also when a later step raises.
void LoadSettingsFile(SettingsPage &page);

// Stores the page into the shared state and the GENERAL keys of Settings.ini.
void SaveSettingsPage(const SettingsPage &page);

// "0", "1" or "2" for a radio index (none counts as the first).
QString RadioKeyValue(int index);
