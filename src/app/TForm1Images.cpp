/*
 * Paints the icons of ImageList1 with QPainter on transparent pixmaps. The order in BuildImages
 * fixes the indices: 0 arrows, 1 check mark, 2 to 4 a database cylinder with a red cross, a green
 * plus or two white sheets, and 5 a screen with a brush.
 */
#include "app/TForm1.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// ImageList1: six 24 x 24 images, drawn here so the program carries them inside.
namespace {
QPixmap Blank()
{
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    return p;
}

// The cylinder is drawn bottom-up: a body rectangle, a bottom ellipse, a borderless rectangle
// covering the lines left inside the body, and finally a lighter ellipse as the lid.
void Cylinder(QPainter &g, const QColor &body)
{
    g.setPen(QPen(QColor(60, 60, 70), 1));
    g.setBrush(body);
    g.drawRect(QRectF(3, 5, 14, 14));
    g.drawEllipse(QRectF(3, 15, 14, 6));
    g.setPen(Qt::NoPen);
    g.drawRect(QRectF(3.5, 6, 13, 12));
    g.setPen(QPen(QColor(60, 60, 70), 1));
    g.setBrush(body.lighter(130));
    g.drawEllipse(QRectF(3, 2, 14, 6));
}

QPixmap Arrows()
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(30, 90, 200), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. Two 150° arcs starting at 30° and 210° leave two
    // 30° gaps, where the arrowheads are drawn.
    g.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
    g.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
    g.setBrush(QColor(30, 90, 200));
    g.setPen(Qt::NoPen);
    g.drawPolygon(QPolygonF({QPointF(17, 2), QPointF(22, 8), QPointF(15, 9)}));
    g.drawPolygon(QPolygonF({QPointF(7, 22), QPointF(2, 16), QPointF(9, 15)}));
    return p;
}

QPixmap Check()
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(20, 160, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(10, 19), QPointF(20, 5)}));
    return p;
}

QPixmap DatabaseWith(int mark)
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    Cylinder(g, QColor(200, 170, 60));
    if (mark == 2) {
        g.setPen(QPen(QColor(220, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(13, 13), QPointF(21, 21));
        g.drawLine(QPointF(21, 13), QPointF(13, 21));
    } else if (mark == 3) {
        g.setPen(QPen(QColor(20, 160, 40), 3, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(17, 12), QPointF(17, 22));
        g.drawLine(QPointF(12, 17), QPointF(22, 17));
    } else {
        g.setPen(QPen(QColor(80, 80, 80), 1));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(14, 10, 8, 10));
        g.drawRect(QRectF(12, 12, 8, 10));
    }
    return p;
}

QPixmap ScreenWithBrush()
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(50, 50, 60), 1.5));
    g.setBrush(QColor(120, 170, 230));
    g.drawRect(QRectF(2, 3, 18, 13));
    g.drawLine(QPointF(11, 16), QPointF(11, 20));
    g.drawLine(QPointF(6, 20), QPointF(16, 20));
    g.setPen(QPen(QColor(150, 90, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(22, 6), QPointF(15, 15));
    return p;
}
} // namespace

void TForm1::BuildImages()
{
    // Each image's position in this list is the index that lists using ImageList1 as state images
    // refer to.
    ImageList1 = {QIcon(Arrows()), QIcon(Check()), QIcon(DatabaseWith(2)), QIcon(DatabaseWith(3)),
                  QIcon(DatabaseWith(4)), QIcon(ScreenWithBrush())};
}
