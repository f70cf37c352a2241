#include "app/TForm1.h"

#include <QApplication>
#include <QFile>

bool ApplyGoldenGraphite(QApplication &app)
{
    Q_INIT_RESOURCE(resources);
    QFile file(QStringLiteral(":/style/GoldenGraphite.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowErrorBox(nullptr, QStringLiteral("Der Stil \"Golden Graphite\" kann nicht geladen werden."));
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
