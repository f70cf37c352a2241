#pragma once
#include "app/TForm1.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A program folder of its own for a window under test: the executable path that
// FormCreate derives ProgramDir from points into a temporary folder, and every
// message box is captured instead of shown.
class FormFixture {
public:
    FormFixture();
    ~FormFixture();

    QString Dir() const { return FDir.path(); }
    QString PathOf(const QString &relative) const { return FDir.path() + QLatin1Char('/') + relative; }
    void WriteFile(const QString &relative, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &relative) const;
    void MakeDir(const QString &relative) const;

    // Creates the window (runs FormCreate).
    TForm1 &Create();
    TForm1 &Form() { return *FForm; }
    void Destroy();

    QStringList Boxes; // "<kind>: <text>" of every box shown
    int Answer = 0;    // button returned to question boxes

private:
    QTemporaryDir FDir;
    std::unique_ptr<TForm1> FForm;
};

// Lines of an ANSI file (CR LF separated), decoded as Windows-1252.
QStringList AnsiLines(const QByteArray &bytes);
