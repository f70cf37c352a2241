#include "app/TForm1.h"

#include <QApplication>

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {}

int RunLabManager(QApplication &app)
{
    TForm1 form;
    form.show();
    return app.exec();
}
