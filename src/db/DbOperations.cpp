/*
 * Holds the decisions behind the database lists' context menus, renaming, the copy panels and
 * providing, as plain functions of their inputs, apart from CurrentDate. DbMenuEnabling combines
 * the item list of DbMenuItems with the selection and the design state; the rename helpers decide
 * whether an edit renames and what the row then shows. CurrentDate is a replaceable function
 * object that ClassicSurfaceAllowed's caller reads.
 */
#include "db/DbOperations.h"

#include "platform/HostPath.h"

// Default source: the local date; tests can assign another function.
std::function<QDate()> CurrentDate = [] { return QDate::currentDate(); };

namespace {
// Items that are shown but have no action.
bool NeverEnabled(const QString &item)
{
    // DbMenuEnabling forces these two items off whatever their design state.
    return item == QLatin1String("DBMgrDBSPopupReset") || item == QLatin1String("DBMgrDBAPopupImport");
}
} // namespace

QStringList DbMenuItems(DbMenu menu)
{
    switch (menu) {
    case DbMenu::Server:
        return {QStringLiteral("Surface"),
                QStringLiteral("DBMgrDBSPopupRen"),
                QStringLiteral("DBMgrDBSPopupDuplicate"),
                QStringLiteral("DBMgrDBSPopupMultiDuplicate"),
                QStringLiteral("DBMgrDBSPopupReset"),
                QStringLiteral("DBMgrDBSPopupSave"),
                QStringLiteral("DBMgrDBSPopupDel"),
                QStringLiteral("DBMgrDBSPopupDelAlias"),
                QStringLiteral("DBMgrDBSPopupSetAlias")};
    case DbMenu::Client:
        return {QStringLiteral("DBMgrDBCPopupRen"), QStringLiteral("DBMgrDBCPopupDel")};
    case DbMenu::Available:
        return {QStringLiteral("DBMgrDBAPopupImport"), QStringLiteral("DBMgrDBAPopupRen"),
                QStringLiteral("DBMgrDBAPopupDel"), QStringLiteral("DBMgrDBAPopupMakeLocal"),
                QStringLiteral("DBMgrDBAPopupMakeServer")};
    }
    return {};
}

QHash<QString, bool> DbMenuEnabling(DbMenu menu, int selectedCount, const QString &name, const QString &origin,
                                    const QHash<QString, bool> &designEnabled)
{
    // An emptied caption or an empty first sub-item makes the row inoperable, and then every item
    // goes off.
    const bool operable = selectedCount > 0 && !name.isEmpty() && !origin.isEmpty();
    QHash<QString, bool> states;
    for (const QString &item : DbMenuItems(menu)) {
        // An item missing from designEnabled counts as off.
        bool on = operable && designEnabled.value(item, false);
        // This item follows no design state: it is on whenever the row is operable.
        if (operable && item == QLatin1String("DBMgrDBSPopupSetAlias"))
            on = true;
        states.insert(item, on && !NeverEnabled(item));
    }
    return states;
}

bool RenameAccepted(const QString &oldName, const QString &newName)
{
    // The comparison is case-sensitive, so "Test" renamed to "test" counts as a rename.
    return newName != oldName && IsValidWindowsName(newName);
}

QString CaptionAfterEdit(const QString &oldName, const QString &newName)
{
    // An empty or unchanged text is shown as it is; only a non-empty name that IsValidWindowsName
    // refuses falls back to the old one.
    if (newName.isEmpty() || newName == oldName || IsValidWindowsName(newName))
        return newName;
    return oldName;
}

bool CopyNameAccepted(const QString &newName)
{
    return IsValidWindowsName(newName);
}

bool MultiCopyRangeAccepted(qint64 first, qint64 last)
{
    // Equal bounds are refused: 3 to 3 fails, 3 to 4 passes.
    return first < last;
}

int SpinFieldValue(const QString &text, int lowerBound)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 7 " gives 7, while "" or "x" fail to parse and give
    // lowerBound.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : lowerBound;
}

QString CopyPanelTitle(const QString &name)
{
    return QStringLiteral("Kopieren der Datenbank ") + name;
}

QString MultiCopyPanelTitle(const QString &name)
{
    return QStringLiteral("Mehrfachkopie der Datenbank ") + name;
}

QString ProposedCopyName(const QString &name)
{
    return name + QStringLiteral("_Copy");
}

bool ClassicSurfaceAllowed(const QDate &today)
{
    // Month and day take two digits each, so the packed number orders days like the calendar does,
    // and one integer comparison against the fixed cutoff decides.
    const int yyyymmdd = today.year() * 10000 + today.month() * 100 + today.day();
    return yyyymmdd < 20240920;
}

QString DatabaseFolder(const QString &base, const QString &name)
{
    // Joins with a backslash; an empty name gives the base folder itself plus a trailing
    // backslash.
    return base + QLatin1Char('\\') + name;
}

QString DatabaseExistsMessage(const QString &name)
{
    return QStringLiteral("Eine Datenbank mit dem Namen %1 ist bereits vorhanden.").arg(name);
}

QString ProvideRefusal(const QString &name, const QStringList &names)
{
    // The lookup ignores letter case, so "Demo" is refused when "DEMO" is listed.
    return names.contains(name, Qt::CaseInsensitive) ? DatabaseExistsMessage(name) : QString();
}
