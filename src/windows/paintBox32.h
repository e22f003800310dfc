// The drawing area of a view: shows the view core's 32-bit bitmap at device pixels (sharp on
// high-DPI screens) and reports its size in device pixels so the bitmap follows it.
#pragma once

#include <QWidget>

#include <functional>

namespace voluscope {

class TBitmap32;

class TPaintBox32 final : public QWidget {
    Q_OBJECT
public:
    // Shows `bitmap` (not owned; it outlives the widget). Painting reads it on the
    // user-interface thread only, where the view core writes it.
    TPaintBox32(TBitmap32& bitmap, QWidget* parent);

    // The size the bitmap should have: the widget's size times the device pixel ratio.
    QSize deviceSize() const;
    // A point of the widget in the bitmap's pixels.
    QPoint toDevicePixels(const QPoint& point) const;
    // The keyboard selection's rectangle in the bitmap's pixels (right and bottom included),
    // framed while the widget has the keyboard focus; an empty rectangle frames the whole
    // widget instead, which shows where the keys go.
    void setFocusFrame(const QRect& deviceRect);
    QRect focusFrame() const { return focusFrame_; }

signals:
    // The widget changed size (or screen); the bitmap should be resized and repainted.
    void resized();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paintFocusFrame(QPainter& painter) const;

    TBitmap32& bitmap_;
    QRect focusFrame_;
};

} // namespace voluscope
