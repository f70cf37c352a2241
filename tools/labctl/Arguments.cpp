/*
 * Turns labctl's argument list into a Request and supplies its German help texts. One table of
 * commands drives the parsing. ParseArguments sorts the arguments into options and positionals and
 * looks up the first positional as the command name. SortPositionals then splits the remaining
 * positionals into targets and an operand, and CheckOperand validates the operand and converts it
 * into the Request's typed fields. IsComputerCommand and CommandHelp look up commands by enum in
 * the same table, and every failure is returned as a German message string rather than thrown,
 * with an empty string meaning success.
 */
#include "Arguments.h"

#include "platform/HostPath.h"

#include <QList>
#include <QRegularExpression>

namespace {
// The kind of trailing value a command expects; it selects which branch of CheckOperand validates
// Request::Value.
enum class Operand { None, Mode, OnOff, Database };

// One row of the command table: the command-line name, the enum it maps to, its operand kind,
// whether the positionals before the operand are computer names, and whether those targets may be
// left out.
struct CommandInfo {
    const char *Name;
    Command Cmd;
    Operand Value;
    bool Targets;        // computer command
    // Only the computers row sets this, so computers is the one targeting command that passes
    // SortPositionals with no computer name, no --room and no --all.
    bool TargetsOptional;
};

// Built once, on first call, as a function-local static, so the pointers FindCommand returns stay
// valid for the rest of the program. Names and enums are each unique in the table, so either
// lookup finds at most one row.
const QList<CommandInfo> &Commands()
{
    static const QList<CommandInfo> list = {
        {"computers", Command::Computers, Operand::None, true, true},
        {"lock", Command::Lock, Operand::None, true, false},
        {"unlock", Command::Unlock, Operand::None, true, false},
        {"login-data", Command::LoginData, Operand::None, true, false},
        {"login-mode", Command::LoginMode, Operand::Mode, true, false},
        {"login-db", Command::LoginDb, Operand::Database, true, false},
        {"schoolbook", Command::SchoolBook, Operand::OnOff, true, false},
        {"query-dbs", Command::QueryDbs, Operand::None, true, false},
        {"add-db", Command::AddDb, Operand::Database, true, false},
        {"remove-db", Command::RemoveDb, Operand::Database, true, false},
        {"update-client", Command::UpdateClient, Operand::None, true, false},
        {"databases", Command::Databases, Operand::None, false, false},
        {"allow", Command::Allow, Operand::Database, false, false},
        {"deny", Command::Deny, Operand::Database, false, false},
    };
    return list;
}

// Exact, case-sensitive match on the command-line name, so "Lock" does not find lock; an unknown
// name yields null.
const CommandInfo *FindCommand(const QString &name)
{
    for (const CommandInfo &info : Commands()) {
        if (name == QLatin1String(info.Name))
            return &info;
    }
    return nullptr;
}

// Reverse lookup by enum; Command::None has no row, so it yields null.
const CommandInfo *FindCommand(Command command)
{
    for (const CommandInfo &info : Commands()) {
        if (info.Cmd == command)
            return &info;
    }
    return nullptr;
}

// Control characters of a name would break the message's line.
QString Shown(const QString &text)
{
    QString shown = text;
    // Each character below 32 and DEL becomes '?' before the text is put in quotes, so a name
    // "a\nb" is shown as "a?b".
    for (QChar &c : shown) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// A value of --name=value or of the next argument.
bool TakeValue(const QStringList &args, qsizetype &i, const QString &inlineValue, bool hasInline, QString &value)
{
    // An inline value wins even when it is empty, so --room= returns true with an empty value and
    // the caller then rejects it.
    if (hasInline) {
        value = inlineValue;
        return true;
    }
    // With no following argument, the value is missing. Otherwise i is advanced past the consumed
    // argument so that the caller's loop does not see it again as a positional; for args
    // {"--room", "A", "lock"} with i = 0, this leaves i = 1 and value "A".
    if (i + 1 >= args.size())
        return false;
    value = args.at(++i);
    return true;
}

// Validates r.Value against the command's operand kind and, for modes and on/off, stores the
// converted form in r. Returns an empty string on success, or a German message that starts with
// the command name.
QString CheckOperand(const CommandInfo &info, Request &r)
{
    const QString name = QLatin1String(info.Name);
    switch (info.Value) {
    case Operand::None:
        return QString();
    case Operand::Mode: {
        // Matching is case-insensitive, so "Windows" and "WINDOWS" both give mode 1; the emptiness
        // test uses the text as given.
        const QString v = r.Value.toLower();
        if (r.Value.isEmpty())
            return QStringLiteral("%1: Login-Mode fehlt (windows, standard oder none)").arg(name);
        if (v == QLatin1String("windows"))
            r.LoginMode = 1;
        else if (v == QLatin1String("standard"))
            r.LoginMode = 2;
        else if (v == QLatin1String("none"))
            r.LoginMode = 0;
        else
            return QStringLiteral("%1: unbekannter Login-Mode %2 (windows, standard oder none)").arg(name, Shown(r.Value));
        return QString();
    }
    case Operand::OnOff: {
        const QString v = r.Value.toLower();
        if (r.Value.isEmpty())
            return QStringLiteral("%1: on oder off fehlt").arg(name);
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            return QStringLiteral("%1: on oder off erwartet statt %2").arg(name, Shown(r.Value));
        // This line is reached only for on or off, in any letter case, so On is true exactly for
        // on.
        r.On = v == QLatin1String("on");
        return QString();
    }
    case Operand::Database:
        if (r.Value.isEmpty())
            return QStringLiteral("%1: Datenbankname fehlt").arg(name);
        // A login database is "<instance>:<name>", so only the local ones must be file names.
        if (info.Cmd != Command::LoginDb && !IsValidWindowsName(r.Value))
            return QStringLiteral("%1: ungültiger Datenbankname %2").arg(name, Shown(r.Value));
        // Login database values skip the file-name check but still may not contain control
        // characters from U+0000 to U+001F.
        if (info.Cmd == Command::LoginDb && r.Value.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
            return QStringLiteral("%1: ungültiger Datenbankname %2").arg(name, Shown(r.Value));
        return QString();
    }
    return QString();
}

// Positional arguments after the command: targets, then the operand.
QString SortPositionals(const CommandInfo &info, const QStringList &positionals, Request &r)
{
    const QString name = QLatin1String(info.Name);
    QStringList rest = positionals;
    // The operand is taken from the end. For a targeting command it is always the last positional,
    // so "login-mode pc1 pc2 windows" gives Value windows and Computers {pc1, pc2}, while
    // "login-mode windows" alone leaves no computer and needs --room or --all. For allow and deny
    // it is taken only when exactly one positional remains, so two positionals stay in rest and
    // fail as too many.
    if (info.Value != Operand::None && !rest.isEmpty() && (info.Targets || rest.size() == 1))
        r.Value = rest.takeLast();
    // For a command that takes no targets, any leftover positional and any --room or --all is a
    // usage error, reported before the operand is checked.
    if (!info.Targets) {
        if (!rest.isEmpty())
            return QStringLiteral("%1: zu viele Angaben: %2").arg(name, Shown(rest.join(QLatin1Char(' '))));
        if (!r.Rooms.isEmpty() || r.All)
            return QStringLiteral("%1 arbeitet nicht mit Computern: --room und --all gelten hier nicht").arg(name);
        return CheckOperand(info, r);
    }
    // All remaining positionals become computer names, in the order given; they are not checked
    // against any list here.
    r.Computers = rest;
    // --all excludes both names and rooms, while names and rooms may be combined with each other.
    if (r.All && (!r.Computers.isEmpty() || !r.Rooms.isEmpty()))
        return QStringLiteral("%1: --all steht allein, ohne Computernamen und --room").arg(name);
    if (!info.TargetsOptional && !r.All && r.Computers.isEmpty() && r.Rooms.isEmpty())
        return QStringLiteral("%1: kein Ziel angegeben (Computernamen, --room NAME oder --all)").arg(name);
    // An empty argument, such as "" from a shell, is rejected here so that it cannot pass as a
    // computer name.
    for (const QString &computer : r.Computers) {
        if (computer.isEmpty())
            return QStringLiteral("%1: leerer Computername").arg(name);
    }
    // Targets are checked before the operand, so a missing target is reported ahead of a bad
    // value.
    return CheckOperand(info, r);
}
} // namespace

// False for Command::None and for databases, allow and deny, whose rows have Targets set to false.
bool IsComputerCommand(Command command)
{
    const CommandInfo *info = FindCommand(command);
    return info && info->Targets;
}

// Options may stand before, between or after the positionals, and the first positional is the
// command name. Parsing stops at the first bad option and returns the partly filled Request with
// the error set.
Request ParseArguments(const QStringList &args, QString &error)
{
    Request r;
    error.clear();
    QStringList positionals;
    bool optionsEnded = false;
    bool clearGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // After --, any argument, every argument not starting with '-', and a lone "-" are
        // positionals, so "lock -- --all" passes --all as a computer name.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positionals << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The option is split at the first '=': "--room=A=B" gives option --room and inline value
        // "A=B".
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString option = eq < 0 ? arg : arg.left(eq);
        const bool hasInline = eq >= 0;
        const QString inlineValue = hasInline ? arg.mid(eq + 1) : QString();
        const bool takesValue = option == QLatin1String("--program-folder") || option == QLatin1String("--room");
        // Only --program-folder and --room accept an inline value, so --json=1 is rejected.
        // Because the option part is matched whole, -h=1 fails here too.
        if (hasInline && !takesValue) {
            error = QStringLiteral("Option %1 nimmt keinen Wert").arg(option);
            return r;
        }
        // -h is the only short option; any other single-dash word, such as -x, ends up as unknown.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            r.Help = true;
        } else if (option == QLatin1String("--json")) {
            r.Json = true;
        } else if (option == QLatin1String("--dry-run")) {
            r.DryRun = true;
        } else if (option == QLatin1String("--all")) {
            r.All = true;
        } else if (option == QLatin1String("--clear")) {
            // --clear is only remembered at this point, because whether it is allowed depends on
            // the command, which is known only after the loop.
            clearGiven = true;
        } else if (takesValue) {
            QString value;
            // An empty value is refused whether it is given inline or as the next argument. Every
            // --room is collected, while a repeated --program-folder keeps the last value.
            if (!TakeValue(args, i, inlineValue, hasInline, value) || value.isEmpty()) {
                error = QStringLiteral("Option %1 braucht einen Wert").arg(option);
                return r;
            }
            if (option == QLatin1String("--room"))
                r.Rooms << value;
            else
                r.ProgramFolder = value;
        } else {
            // An unknown option ends parsing; the argument is shown with its control characters
            // masked.
            error = QStringLiteral("Unbekannte Option %1. Hilfe: labctl --help").arg(Shown(arg));
            return r;
        }
    }
    // Without a command, --help alone succeeds and leads to the general help; anything else is a
    // usage error.
    if (positionals.isEmpty()) {
        if (!r.Help)
            error = QStringLiteral("Kein Befehl angegeben. Hilfe: labctl --help");
        return r;
    }
    r.CommandName = positionals.takeFirst();
    const CommandInfo *info = FindCommand(r.CommandName);
    if (!info) {
        error = QStringLiteral("Unbekannter Befehl %1. Hilfe: labctl --help").arg(Shown(r.CommandName));
        return r;
    }
    r.Cmd = info->Cmd;
    // With --help and a known command, the later checks are skipped, so "labctl lock --help" needs
    // no target.
    if (r.Help)
        return r;
    // --clear with any command other than login-data is an error; this check can only run once the
    // command is known.
    if (clearGiven && r.Cmd != Command::LoginData) {
        error = QStringLiteral("Option --clear gilt nur für login-data");
        return r;
    }
    r.Clear = clearGiven;
    // The positionals without the command name go to SortPositionals, whose message becomes the
    // final error.
    error = SortPositionals(*info, positionals, r);
    return r;
}

// The general usage text; CommandHelp also falls back to it.
QString GeneralHelp()
{
    return QStringLiteral(
        "Aufruf: labctl [--program-folder ORDNER] [--json] [--dry-run] BEFEHL [ZIELE] [WERT]\n"
        "\n"
        "Verwaltet die Laborcomputer und Datenbanken ohne Fenster, mit denselben Dateien\n"
        "wie das Programm (Settings.ini, Groups.ini, Computer-Dateien, KEZ.INI).\n"
        "\n"
        "Befehle:\n"
        "  computers [ZIELE]            Infos aktualisieren und je Computer eine Zeile zeigen\n"
        "  lock ZIELE, unlock ZIELE     Login-Sperre aktivieren oder deaktivieren\n"
        "  login-data ZIELE [--clear]   Login-Daten setzen (Vorgaben aus Settings.ini) oder löschen\n"
        "  login-mode ZIELE windows|standard|none\n"
        "                               Login-Mode: Windowslogin, Standardlogin, keine Vorgabe\n"
        "  login-db ZIELE NAME          Login-DB setzen\n"
        "  schoolbook ZIELE on|off      Schulbuch-Login ja oder nein\n"
        "  query-dbs ZIELE              lokale DBs abfragen\n"
        "  add-db ZIELE DB              lokale DB hinzufügen\n"
        "  remove-db ZIELE DB           lokale DB entfernen\n"
        "  update-client ZIELE          Client Software aktualisieren\n"
        "  databases                    die drei Datenbanklisten mit ihrem Zustand\n"
        "  allow DB, deny DB            Auswahl ermöglichen oder verweigern (Server-Datenbank)\n"
        "\n"
        "Ziele: Computernamen, --room NAME (ein Raum aus Groups.ini, mehrfach möglich)\n"
        "oder --all (alle Computer).\n"
        "\n"
        "Optionen:\n"
        "  --program-folder ORDNER  Programmordner (sonst der Ordner von labctl)\n"
        "  --json                   Ausgabe als JSON\n"
        "  --dry-run                nichts schreiben: nur prüfen und zeigen, was geändert würde\n"
        "  -h, --help               diese Hilfe; labctl BEFEHL --help zeigt die Hilfe des Befehls\n"
        "\n"
        "Rückgabewert: 0 alles erledigt, 1 mindestens ein Ziel nicht erledigt, 2 Aufruffehler.\n");
}

// Help for targeting commands ends with the shared targets paragraph, while computers, databases,
// allow and deny carry their own exit-code text. Command::None leaves the switch and falls back to
// the general help.
QString CommandHelp(Command command)
{
    const QString targets = QStringLiteral(
        "\nZiele: Computernamen, --room NAME (mehrfach möglich) oder --all.\n"
        "Jeder Computer wird abgefragt; nur wenn er antwortet, wird der Befehl ausgeführt,\n"
        "danach wird er erneut abgefragt. Je Computer eine Zeile: Name, Ergebnis (erledigt,\n"
        "offline, Fehler, nicht ausgeführt) und Grund.\n"
        "Rückgabewert: 0 alle erledigt, 1 mindestens einer nicht, 2 Aufruffehler.\n");
    switch (command) {
    case Command::None:
        break;
    case Command::Computers:
        return QStringLiteral(
            "Aufruf: labctl computers [ZIELE]\n\n"
            "Aktualisiert die Infos der Computer (ohne Ziele: aller Computer) und zeigt je Computer\n"
            "Name, Raum, letzte Info, Schulbuch-Login, Login-Datenbank und lokale Datenbanken.\n"
            "Mit --json: ein Feld von Objekten mit name, room, online, status, version,\n"
            "lastTimeOnline, schoolBookLogin, loginDatabase und localDatabases.\n"
            "Rückgabewert: 0 alle haben geantwortet, 1 mindestens einer nicht, 2 Aufruffehler.\n");
    case Command::Lock:
    case Command::Unlock:
        return QStringLiteral("Aufruf: labctl lock ZIELE | labctl unlock ZIELE\n\n"
                              "Login-Sperre aktivieren (lock) oder deaktivieren (unlock).\n") + targets;
    case Command::LoginData:
        return QStringLiteral("Aufruf: labctl login-data ZIELE [--clear]\n\n"
                              "Login-Daten setzen, mit Login-User und Login-Passwort aus Settings.ini so, wie\n"
                              "das Programm sie verwendet; mit --clear Login-Daten löschen.\n") + targets;
    case Command::LoginMode:
        return QStringLiteral("Aufruf: labctl login-mode ZIELE windows|standard|none\n\n"
                              "Login-Mode setzen: Windowslogin, Standardlogin oder keine Vorgabe.\n") + targets;
    case Command::LoginDb:
        return QStringLiteral("Aufruf: labctl login-db ZIELE NAME\n\n"
                              "Login-DB setzen. NAME muss ein Eintrag sein, den das Menü \"Login-DB setzen\"\n"
                              "für das erste Ziel anbietet (INSTANZ:DB oder LOCAL-INSTANCE:DB, ohne Blättern).\n") + targets;
    case Command::SchoolBook:
        return QStringLiteral("Aufruf: labctl schoolbook ZIELE on|off\n\n"
                              "Schulbuch-Login ja (on) oder nein (off).\n") + targets;
    case Command::QueryDbs:
        return QStringLiteral("Aufruf: labctl query-dbs ZIELE\n\n"
                              "lokale DBs abfragen: die Computer melden ihre lokalen Datenbanken neu.\n") + targets;
    case Command::AddDb:
        return QStringLiteral("Aufruf: labctl add-db ZIELE DB\n\n"
                              "lokale DB hinzufügen: die Client-Datenbank DB auf die Computer kopieren.\n") + targets;
    case Command::RemoveDb:
        return QStringLiteral("Aufruf: labctl remove-db ZIELE DB\n\n"
                              "lokale DB entfernen: DB auf den Computern zum Entfernen vormerken.\n") + targets;
    case Command::UpdateClient:
        return QStringLiteral("Aufruf: labctl update-client ZIELE\n\n"
                              "Client Software aktualisieren.\n") + targets;
    case Command::Databases:
        return QStringLiteral("Aufruf: labctl databases\n\n"
                              "Zeigt Server-Datenbanken, Client-Datenbanken und verfügbare Datenbanken, jede\n"
                              "mit ihrem Zustand (Auswahl ermöglicht oder verweigert).\n"
                              "Mit --json: ein Objekt mit den Feldern server, client und available.\n");
    case Command::Allow:
    case Command::Deny:
        return QStringLiteral("Aufruf: labctl allow DB | labctl deny DB\n\n"
                              "Auswahl ermöglichen (allow) oder verweigern (deny) für die Server-Datenbank DB;\n"
                              "KEZ.INI wird neu geschrieben wie vom Programm.\n"
                              "Rückgabewert: 0 erledigt, 1 Fehler, 2 Aufruffehler.\n");
    }
    return GeneralHelp();
}
