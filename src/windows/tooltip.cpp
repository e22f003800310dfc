// Sizing and painting the element tooltip.
#include "windows/tooltip.h"

#include "windows/qtText.h"

#include <QFontMetrics>
#include <QPainter>

namespace voluscope {

TTooltip::TTooltip(QWidget* parent) : QWidget(parent) {
    setObjectName("tooltip");
    setAttribute(Qt::WA_TransparentForMouseEvents); // the pointer keeps talking to the treemap
    hide();
}

void TTooltip::setLines(const TTooltipLines& lines, int maxWidth) {
    const QFontMetrics metrics(font());
    const auto width = [&](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    const auto height = [&](std::string_view) { return metrics.height(); };
    layout_ = layoutTooltip(lines, maxWidth, width, height);
    resize(layout_.width, layout_.height);
    update();
}

void TTooltip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::ToolTipBase));
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);

    const QFontMetrics metrics(font());
    // Secondary lines in the desktop's quieter colour, darkened or lightened where it would
    // be hard to read on this background.
    const auto rgb = [](const QColor& colour) { return static_cast<uint32_t>(colour.rgb() & 0x00FFFFFFu); };
    const QColor secondary = QColor::fromRgb(readableSecondaryColor(
        rgb(colours.color(QPalette::ToolTipBase)), rgb(colours.color(QPalette::ToolTipText)),
        rgb(colours.color(QPalette::Disabled, QPalette::Text))));
    int y = 4;
    for (size_t i = 0; i < layout_.lines.size(); ++i) {
        if (layout_.lines[i].empty()) {
            continue;
        }
        const QString text = fromUtf8(layout_.lines[i]);
        painter.setPen(i < kTooltipSecondaryLine ? colours.color(QPalette::ToolTipText) : secondary);
        // Dates and hints centred; the rest from the left edge.
        const int x = i < kTooltipCentredLine ? 4 : (width() - metrics.horizontalAdvance(text)) / 2;
        painter.drawText(x, y + metrics.ascent(), text);
        y += layout_.heights[i];
    }
}

} // namespace voluscope
