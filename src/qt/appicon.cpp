/*
 * Paints the program's icon as a square image of any side: a filled disc with a white play
 * triangle, laid out on a 64-unit grid and scaled to the size asked.
 */
#include "qt/appicon.h"

#include <QList>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>

namespace orvelin::qt {

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2D, 0x6C, 0xDF));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF(QList<QPointF>{{24, 16}, {48, 32}, {24, 48}}));
    return image;
}

}  // namespace orvelin::qt
