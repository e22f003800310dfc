// The colour panel: a button painted in its colour and outlined.
#include "windows/colorPanel.h"

#include <QPainter>
#include <QPalette>

namespace voluscope {

// Keeps one colour and paints the whole button from it, in place of the style's own look. setColor
// stores a value and asks for a repaint, paintEvent later draws what is stored, and the two static
// converters hold the byte order for both.
TColorPanel::TColorPanel(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TColorPanel::setColor(uint32_t color) {
    // Masked before the comparison, so 0xFF112233 over a stored 0x00112233 counts as no change.
    color = color & 0x00FFFFFF;
    if (color != color_) {
        color_ = color;
        update();
    }
}

QColor TColorPanel::toQColor(uint32_t color) {
    // Red sits in the lowest byte: 0x00C85F1A gives red 0x1A, green 0x5F and blue 0xC8.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

uint32_t TColorPanel::fromQColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // drawRect's outline reaches one pixel past the given width and height; without the shrink its
    // right and bottom lines would fall outside the widget.
    const QRect area = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, toQColor(color_)); // a disabled panel still shows its colour
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawRect(area);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(area.adjusted(2, 2, -2, -2));
    }
}

} // namespace voluscope
