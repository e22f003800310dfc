// The zoom animation between two foci, without widgets: a zoom-in grows the new focus from
// its place to the whole picture, a zoom-out shrinks the old focus into its place inside
// the new one, with a cosine-squared ease. The window drives the frames with a timer at the
// display's rate; each frame is drawn into the view's buffer under the read lock.
#pragma once

#include "treemap/bitmap32.h"

#include <cstdint>

namespace voluscope {

class TTreeMapNode;
class TTreeMapView;
struct TConfig;

// A rectangle in real numbers, for frames between two pixel rectangles.
struct TZoomRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const TZoomRect&) const = default;
};

// How far the picture has travelled after `elapsedMs` of `durationMs`: e = ((cos(pi t/D)+1)/2)^2,
// 1 - e for a zoom-in, e for a zoom-out.
double zoomTravel(uint32_t elapsedMs, uint32_t durationMs, bool zoomIn);
// (1 - travel) x start + travel x full, per coordinate.
TZoomRect zoomFrameRect(const TZoomRect& start, const TZoomRect& full, double travel);

class TZoomAnimation {
public:
    // Prepares a zoom from focus `from` to focus `to` over `durationMs`: renders what the
    // frames stretch (the new focus for a zoom-in; for a zoom-out the current `screen` and
    // the new focus behind it) and notes where the moving picture starts. `realZoom`
    // re-arranges the elements at every frame instead of stretching one picture. The caller
    // holds the tree's read lock; `screen` holds the picture of `from`.
    void begin(TTreeMapView& view, TTreeMapNode& from, TTreeMapNode& to, TBitmap32& screen,
               int32_t detailLevel, const TConfig& settings, uint32_t durationMs, uint32_t now);
    // Draws the frame for `now` into `screen`. False, drawing nothing, once the time is over
    // or the animation was cancelled; the caller then shows the final picture. The caller
    // holds the tree's read lock.
    bool frame(TTreeMapView& view, TBitmap32& screen, int32_t detailLevel, const TConfig& settings,
               uint32_t now);
    // Draws the last frame once the time is over: the new focus laid out in full, as a
    // repaint leaves it, so that the animation ends on the final picture without a pause.
    // Without re-arranging it is the picture prepared at the start; with it, one more layout
    // at full size. False, drawing nothing, for a cancelled animation (its foci may be gone:
    // the caller repaints). The caller holds the tree's read lock.
    bool finalFrame(TTreeMapView& view, TBitmap32& screen, int32_t detailLevel, const TConfig& settings,
                    uint32_t now);
    // Ends the animation at the next frame (an element it shows is being released).
    void cancel();
    bool isRunning() const { return running_; }
    // Whether `node` is one of the two foci or an ancestor of one of them.
    bool involves(const TTreeMapNode* node) const;
    // Frees the pictures.
    void finish();

private:
    TTreeMapNode* from_ = nullptr;
    TTreeMapNode* to_ = nullptr;
    bool zoomIn_ = true;
    bool realZoom_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    TZoomRect start_;
    uint32_t startTick_ = 0;
    uint32_t durationMs_ = 0;
    TBitmap32 moving_;
    TBitmap32 background_;
};

} // namespace voluscope
