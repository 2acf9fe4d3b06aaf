/*
 * Draws the 16 by 16 pixel lamp icon in code, the rays first and the bulb and its base over them.
 */
#include "hardware/LampPictures.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace vexa {

QIcon LampGlyph(bool lit)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(128, 128, 0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (lit) {
        p.setPen(QPen(Qt::yellow, 1));
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart, run from radius 5 to 7.5, clear of the bulb's radius
            // of 4.
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 5 * std::cos(a), 6 + 5 * std::sin(a)),
                       QPointF(8 + 7.5 * std::cos(a), 6 + 7.5 * std::sin(a)));
        }
    }
    p.setPen(Qt::black);
    p.setBrush(lit ? QColor(Qt::yellow) : QColor(Qt::white));
    p.drawEllipse(QPointF(8, 6), 4, 4);
    p.setBrush(Qt::gray);
    p.drawRect(QRectF(6, 10, 4, 4));
    p.end();
    return QIcon(pixmap);
}

} // namespace vexa
