/*
 * Paints the close button's picture, a red disc with a dark-red rim and a white cross, into a
 * 32-pixel square image and turns it into a pixmap.
 */
#include "ui/CloseIcon.h"

#include <QImage>
#include <QPainter>
#include <QPen>

namespace wadrin {

namespace {
constexpr int kSide = 32;
}

QPixmap closeButtonPicture() {
    // 24-bit colour without alpha, on the button-face grey so that the corners blend in.
    QImage image(kSide, kSide, QImage::Format_RGB888);
    image.fill(QColor(240, 240, 240));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 0, 0), 1.5));
    painter.setBrush(QColor(204, 32, 32));
    // The 1.5-pixel pen straddles the ellipse edge by 0.75, so the rim spans 1.75 to 30.25 and
    // stays inside the 32-pixel image.
    painter.drawEllipse(QRectF(2.5, 2.5, kSide - 5, kSide - 5));

    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // The cross runs from 10.5 to 21.5 on both axes, symmetric about the centre at 16. The 4-pixel
    // round caps reach 2 pixels further, to 8.5 and 23.5.
    const qreal near = 10.5;
    const qreal far = kSide - near;
    painter.drawLine(QPointF(near, near), QPointF(far, far));
    painter.drawLine(QPointF(far, near), QPointF(near, far));
    painter.end();

    return QPixmap::fromImage(image);
}

}  // namespace wadrin
