#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// Decisions behind the database lists' context menus, in-place renaming and the
// two copy panels; the window applies them.

enum class DbMenu { Server, Client, Available };

// The top-level items of a list's context menu that the opening handler manages.
QStringList DbMenuItems(DbMenu menu);

// Enabled state of every managed item when the menu opens: all off without a
// selected row or when its name or "Ursprung" text is empty; otherwise the design
// state recorded at start-up, "Auswahl ermöglichen" on, and the items that have no
// action ("DB rücksetzen", "DB importieren") always off.
QHash<QString, bool> DbMenuEnabling(DbMenu menu, int selectedCount, const QString &name, const QString &origin,
                                    const QHash<QString, bool> &designEnabled);

// Whether an in-place edit renames the database: the text differs from the old
// name (letter case counts) and Windows accepts it as a folder name.
bool RenameAccepted(const QString &oldName, const QString &newName);
// What the edited row shows afterwards: the edited text, except that a name Windows
// refuses leaves the old one (an empty text still empties the row).
QString CaptionAfterEdit(const QString &oldName, const QString &newName);

// "Kopie erstellen" of the single copy: a new name that is empty, or that Windows
// refuses as a folder name, is refused silently.
bool CopyNameAccepted(const QString &newName);
// "Kopie erstellen" of the multi-copy: only a first number below the last.
bool MultiCopyRangeAccepted(qint64 first, qint64 last);
// Value of a number field: a text that is no number counts as its lower bound.
int SpinFieldValue(const QString &text, int lowerBound);

// Panel texts.
QString CopyPanelTitle(const QString &name);
QString MultiCopyPanelTitle(const QString &name);
QString ProposedCopyName(const QString &name);
inline const QString OriginalNameLabel = QStringLiteral("Original Name:");
inline const QString NewNameLabel = QStringLiteral("Neuer Name:");
inline const QString RangeLabel = QStringLiteral("Werte-Bereich:");

// "klassisch" becomes available when "DB Oberfläche" opens before 20 September 2024.
bool ClassicSurfaceAllowed(const QDate &today);
// Today's local date; tests set another source.
extern std::function<QDate()> CurrentDate;

// Statements of "klassisch", "Flex" and "ZUDED-Berechtigung erhöhen".
inline const QString ClassicSurfaceStatement = QStringLiteral(
    "insert into kez.INP_INTPARAM (INP_INTPARAMGRUPPE, INP_INTPARAMNAME, INP_INTPARAMKEY, INP_INTPARAMWERT) "
    "values ('TOOLS_PARAMS', 'GS20_STYLE', 'GLOBAL', '0')");
inline const QString FlexSurfaceStatement =
    QStringLiteral("delete from kez.INP_INTPARAM where INP_INTPARAMGRUPPE = 'TOOLS_PARAMS' and "
                   "INP_INTPARAMNAME = 'GS20_STYLE' and INP_INTPARAMKEY = 'GLOBAL'");
inline const QString RiseZudedStatement = QStringLiteral("ALTER SERVER ROLE [sysadmin] ADD MEMBER [ZUDED]");

// "DB für lokale Verwendung bereitstellen" and "DB am Server zur Verwendung
// bereitstellen" refuse a name that the target list holds already in any letter
// case: its folder is that database's folder, and the copy would overwrite its files.
QString DatabaseExistsMessage(const QString &name);
// The refusal for providing name into a list holding names; empty when it is free.
QString ProvideRefusal(const QString &name, const QStringList &names);

// Folder of a database in one of the database folders.
QString DatabaseFolder(const QString &base, const QString &name);
