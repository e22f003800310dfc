// Drawing the view's bitmap: one image blit per paint, scaled only when the bitmap lags
// behind a resize.
#include "windows/paintBox32.h"

#include "treemap/bitmap32.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace voluscope {

TPaintBox32::TPaintBox32(TBitmap32& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap) {
    setObjectName("pnlGraph");
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the bitmap
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

QSize TPaintBox32::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

QPoint TPaintBox32::toDevicePixels(const QPoint& point) const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio)};
}

void TPaintBox32::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (bitmap_.isNull()) {
        painter.fillRect(rect(), palette().button());
        return;
    }
    // Shares the bitmap's pixels for this one paint.
    const QImage image(reinterpret_cast<const uchar*>(bitmap_.constScanLine(0)), bitmap_.width(),
                       bitmap_.height(), bitmap_.bytesPerLine(), QImage::Format_RGB32);
    // The image holds device pixels: its logical size at the screen's ratio puts one bitmap
    // pixel on one screen pixel.
    const qreal ratio = devicePixelRatioF();
    painter.drawImage(QRectF(0, 0, image.width() / ratio, image.height() / ratio), image,
                      QRectF(image.rect()));
    if (hasFocus()) {
        paintFocusFrame(painter);
    }
}

void TPaintBox32::setFocusFrame(const QRect& deviceRect) {
    if (deviceRect != focusFrame_) {
        focusFrame_ = deviceRect;
        update();
    }
}

void TPaintBox32::paintFocusFrame(QPainter& painter) const {
    // Drawn over the picture, so the treemap's own hover highlight and halo stay as they are:
    // a white line under a dashed line of the theme's highlight colour shows on every colour.
    const qreal ratio = devicePixelRatioF();
    const QRectF frame = focusFrame_.isEmpty()
                             ? QRectF(rect()).adjusted(1, 1, -1, -1)
                             : QRectF(focusFrame_.left() / ratio, focusFrame_.top() / ratio,
                                      focusFrame_.width() / ratio, focusFrame_.height() / ratio)
                                   .adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(frame);
    QPen dashes(palette().color(QPalette::Highlight), 2, Qt::DashLine);
    painter.setPen(dashes);
    painter.drawRect(frame);
}

void TPaintBox32::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TPaintBox32::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool TPaintBox32::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        emit resized(); // another screen may have another pixel ratio: the bitmap follows
    }
    return handled;
}

void TPaintBox32::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

} // namespace voluscope
