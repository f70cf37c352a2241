// labctl: the lab administration program's computer and database commands
// without a window, for scripts and timed jobs.

#include "Run.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    return RunLabctl(arguments, QCoreApplication::applicationDirPath());
}
