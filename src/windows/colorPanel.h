// A colour panel: a flat button that shows one colour (0x00BBGGRR, as the settings hold
// colours). A click emits clicked(); whoever owns the panel asks for a new colour.
#pragma once

#include <QPushButton>

#include <cstdint>

namespace voluscope {

class TColorPanel final : public QPushButton {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);

    uint32_t color() const { return color_; }
    // Shows `color` (the top byte is ignored).
    void setColor(uint32_t color);

    QSize sizeHint() const override { return {40, 22}; }

    // 0x00BBGGRR and QColor, both ways.
    static QColor toQColor(uint32_t color);
    static uint32_t fromQColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t color_ = 0;
};

} // namespace voluscope
