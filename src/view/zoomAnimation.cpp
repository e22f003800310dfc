// Zoom frames: the ease, the interpolated rectangle and the stretched (or re-arranged)
// pictures drawn into the view's buffer.
#include "view/zoomAnimation.h"

#include "config/config.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapPaint.h"
#include "treemap/treeMapView.h"

#include <cmath>

namespace voluscope {

namespace {

constexpr uint32_t kFrameColor = 0xFF000000;

TZoomRect storedRect(const TTreeMapNode& node) {
    const TLayoutRect area = node.rect();
    return {static_cast<double>(area.left), static_cast<double>(area.top), static_cast<double>(area.right),
            static_cast<double>(area.bottom)};
}

TRect32 wholeOf(const TBitmap32& bitmap) {
    return {0, 0, bitmap.width(), bitmap.height()};
}

} // namespace

// The angle runs from 0 to about pi, so `ease` falls from 1 to almost 0. Halfway, the cosine is
// about 0, `half` 0.5 and `ease` 0.25: a zoom-in has travelled 0.75 and a zoom-out 0.25.
// `durationMs` must not be 0, because it divides.
double zoomTravel(uint32_t elapsedMs, uint32_t durationMs, bool zoomIn) {
    const double half = (std::cos(3.1415 * elapsedMs / durationMs) + 1.0) / 2.0;
    const double ease = half * half;
    return zoomIn ? 1.0 - ease : ease;
}

// Travel 0 gives `start` and travel 1 gives `full`. With a left edge of 100 in `start` and 0 in
// `full`, a travel of 0.75 gives 25.
TZoomRect zoomFrameRect(const TZoomRect& start, const TZoomRect& full, double travel) {
    const auto between = [travel](double from, double to) { return (1.0 - travel) * from + travel * to; };
    return {between(start.left, full.left), between(start.top, full.top), between(start.right, full.right),
            between(start.bottom, full.bottom)};
}

void TZoomAnimation::begin(TTreeMapView& view, TTreeMapNode& from, TTreeMapNode& to, TBitmap32& screen,
                           int32_t detailLevel, const TConfig& settings, uint32_t durationMs, uint32_t now) {
    from_ = &from;
    to_ = &to;
    // Foci at equal depth count as a zoom-out.
    zoomIn_ = from.depth() < to.depth();
    realZoom_ = settings.useRealZoom;
    // zoomTravel divides by the duration, so 0 becomes 1.
    durationMs_ = durationMs == 0 ? 1 : durationMs;
    startTick_ = now;
    running_ = true;
    cancelled_ = false;
    // The frames are drawn at the screen's pixel ratio, like every repaint.
    moving_.setPixelRatio(screen.pixelRatio());
    background_.setPixelRatio(screen.pixelRatio());
    moving_.setSize(screen.width(), screen.height());
    if (zoomIn_) {
        // Where the new focus stands in the old layout, read before its own layout moves it.
        start_ = storedRect(to);
        renderTreeMap(view, to, moving_, detailLevel, true, now, settings);
    } else {
        // The old focus is copied now, since the first frame overwrites `screen`.
        moving_.drawStretched(screen, wholeOf(screen), wholeOf(moving_));
        background_.setSize(screen.width(), screen.height());
        renderTreeMap(view, to, background_, detailLevel, true, now, settings);
        // Read only after the new focus has been laid out: the moving picture shrinks to its place
        // in the new layout. A zoom-in needs the opposite order.
        start_ = storedRect(from);
    }
}

bool TZoomAnimation::frame(TTreeMapView& view, TBitmap32& screen, int32_t detailLevel,
                           const TConfig& settings, uint32_t now) {
    // Unsigned subtraction stays right when the tick counter wraps: a start at 0xFFFFFFFB and a
    // `now` of 5 give 10.
    const uint32_t elapsed = now - startTick_;
    if (!running_ || elapsed > durationMs_) {
        running_ = false;
        return false;
    }
    const TZoomRect full{0, 0, static_cast<double>(screen.width()), static_cast<double>(screen.height())};
    const TZoomRect at = zoomFrameRect(start_, full, zoomTravel(elapsed, durationMs_, zoomIn_));
    const TRect32 target{static_cast<int>(at.left), static_cast<int>(at.top), static_cast<int>(at.right),
                         static_cast<int>(at.bottom)};
    // Too thin to draw at this moment, but the animation goes on, so the answer is still true.
    if (target.width() <= 0 || target.height() <= 0) {
        return true;
    }
    // The picture is laid out at the target's size, so the stretch below no longer scales it.
    // `start_` was noted in begin() and is not affected by these layouts.
    if (realZoom_) {
        moving_.setSize(target.width(), target.height());
        renderTreeMap(view, zoomIn_ ? *to_ : *from_, moving_, detailLevel, true, now, settings);
    }
    // The moving picture shrinks, so what the previous frame drew around it has to be covered
    // again. A growing picture covers its predecessor by itself.
    if (!zoomIn_) {
        screen.drawStretched(background_, wholeOf(background_), wholeOf(screen));
    }
    screen.drawStretched(moving_, wholeOf(moving_), target);
    const int frame = screen.scaled(1);
    screen.frameRect(target.left - frame, target.top - frame, target.right + frame, target.bottom + frame,
                     kFrameColor, frame);
    return true;
}

bool TZoomAnimation::finalFrame(TTreeMapView& view, TBitmap32& screen, int32_t detailLevel,
                                const TConfig& settings, uint32_t now) {
    if (cancelled_ || !to_ || screen.width() <= 0 || screen.height() <= 0) {
        return false;
    }
    // The frames left the elements laid out at the size of some intermediate rectangle, so a
    // layout at full size is needed.
    if (realZoom_) {
        renderTreeMap(view, *to_, screen, detailLevel, true, now, settings);
    } else {
        // Laid out at the screen's size when the animation began; the layout stands.
        const TBitmap32& prepared = zoomIn_ ? moving_ : background_;
        // The screen was resized during the animation: the prepared picture and its layout no
        // longer fit, and the caller has to repaint.
        if (prepared.width() != screen.width() || prepared.height() != screen.height()) {
            return false;
        }
        screen.drawStretched(prepared, wholeOf(prepared), wholeOf(screen));
    }
    return true;
}

// The foci and pictures stay until finish(). `cancelled_` makes finalFrame() refuse too, until the
// next begin() clears it.
void TZoomAnimation::cancel() {
    running_ = false;
    cancelled_ = true;
}

// An ancestor counts because releasing it takes the focus below it along. Once finish() has
// cleared both foci the answer is false.
bool TZoomAnimation::involves(const TTreeMapNode* node) const {
    return (from_ && node->isAncestorOrSelfOf(from_)) || (to_ && node->isAncestorOrSelfOf(to_));
}

void TZoomAnimation::finish() {
    running_ = false;
    from_ = to_ = nullptr;
    moving_ = TBitmap32();
    background_ = TBitmap32();
}

} // namespace voluscope
