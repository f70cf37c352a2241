#pragma once
#include <QString>
#include <QStringList>

// The command line of labctl:
//   labctl [--program-folder DIR] [--json] [--dry-run] COMMAND [TARGETS] [VALUE]
// Options may stand anywhere; "--" ends them. Parsing needs no program state:
// names of computers, rooms and databases are checked later against the lists.

enum class Command {
    None,
    Computers,
    Lock,
    Unlock,
    LoginData,
    LoginMode,
    LoginDb,
    SchoolBook,
    QueryDbs,
    AddDb,
    RemoveDb,
    UpdateClient,
    Databases,
    Allow,
    Deny,
};

struct Request {
    QString ProgramFolder; // empty: the folder labctl lives in
    bool Json = false;
    bool DryRun = false;
    bool Help = false;
    Command Cmd = Command::None;
    QString CommandName;
    QStringList Computers; // names as given, in order
    QStringList Rooms;     // --room names, in order
    bool All = false;
    bool Clear = false;    // login-data --clear
    QString Value;         // mode, database or on/off, as given
    int LoginMode = 0;     // login-mode: 0 none, 1 windows, 2 standard
    bool On = false;       // schoolbook on
};

// Whether the command works on lab computers (takes targets and runs the loop).
bool IsComputerCommand(Command command);

// Parses the arguments after the program name. An empty error means success;
// otherwise it is the German usage message.
Request ParseArguments(const QStringList &arguments, QString &error);

// German usage texts.
QString GeneralHelp();
QString CommandHelp(Command command);
