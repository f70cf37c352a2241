#include "app/TForm1.h"
#include "app/style/WindowFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

namespace {
const QString Tahoma = QStringLiteral("Tahoma");
// A font file is a few hundred kilobytes; anything far larger is no face of ours.
constexpr qint64 MaxFontFileSize = 16 * 1024 * 1024;

bool Installed(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}
} // namespace

QFont WindowFont()
{
    QFont f;
    // Where no Tahoma can be had, a narrow face keeps the design positions readable.
    f.setFamilies({Tahoma, QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    f.setPointSize(8);
    return f;
}

bool ProvideFontFace(const QString &family, const QString &folder, const QStringList &files)
{
    if (Installed(family))
        return true;
    for (const QString &name : files) {
        const QFileInfo file(QDir(folder).filePath(name));
        // Devices, pipes and folders would block or fail the read.
        if (!file.isFile() || file.size() <= 0 || file.size() > MaxFontFileSize)
            continue;
        QFontDatabase::addApplicationFont(file.filePath());
    }
    return Installed(family);
}

bool ProvideTahoma()
{
    return ProvideFontFace(Tahoma, TahomaFallbackFolder, TahomaFallbackFiles);
}

void UseWindowFont(QApplication &app)
{
    ProvideTahoma();
    app.setFont(WindowFont());
}

bool ApplyGoldenGraphite(QApplication &app)
{
    Q_INIT_RESOURCE(resources);
    UseWindowFont(app);
    QFile file(QStringLiteral(":/style/GoldenGraphite.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowErrorBox(nullptr, QStringLiteral("Der Stil \"Golden Graphite\" kann nicht geladen werden."));
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
