// The element tooltip: a small borderless panel over the treemap with the hovered element's
// name, size and dates, painted in the desktop's tooltip colours. The view decides its lines
// and place (see view/tooltipText.h); this widget sizes and paints them.
#pragma once

#include "view/tooltipText.h"

#include <QWidget>

namespace voluscope {

class TTooltip final : public QWidget {
    Q_OBJECT
public:
    explicit TTooltip(QWidget* parent);

    // Takes the five lines, shortening the name to fit `maxWidth` (or the widest other line),
    // and resizes itself to the lines plus a 4-pixel border.
    void setLines(const TTooltipLines& lines, int maxWidth);
    const TTooltipLines& lines() const { return layout_.lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTooltipLayout layout_;
};

} // namespace voluscope
