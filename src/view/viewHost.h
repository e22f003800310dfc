// What a view asks of the windows that show it. The view window and the main window
// implement it for the desktop; headless runs implement it without windows.
#pragma once

#include <cstdint>
#include <string>

namespace voluscope {

// What any thread may call: scan, watch and filter threads call these, often inside the
// tree's write lock, so every implementation only sets a flag or posts to the
// user-interface thread, and never waits for it.
class TViewSignals {
public:
    virtual ~TViewSignals() = default;

    // The main window's status line.
    virtual void setMasterStatus(const std::string& text, bool adsScan) = 0;
    // Closes the view (the scanned root vanished).
    virtual void requestClose() = 0;
    // Shows a message to the user later, on the user-interface thread.
    virtual void postMessage(const std::string& caption, const std::string& text) = 0;
    // Whether the view's drawing area cannot be seen at all.
    virtual bool isDrawingAreaHidden() const = 0;
    // Asks the desktop for attention to the main window once.
    virtual void flashMainWindow() = 0;
    // A scan, zoom scan or filter pass of the view ended (completed, stopped or failed),
    // or work for the user-interface thread is waiting (a refilter): whoever waits for the
    // view's work looks again. Comes last from the ending thread.
    virtual void workEnded() = 0;
};

// The colours of the view window itself (0xAARRGGBB), for what a view draws besides the
// treemap: the desktop theme's window and text colours.
struct TViewColors {
    uint32_t background = 0xFFF0F0F0;
    uint32_t text = 0xFF000000;
};

// What only the user-interface thread calls, from the view's navigation and repaints.
class TViewHost : public TViewSignals {
public:
    // The view became active or changed state that the main window's toolbar reflects.
    virtual void viewActivated() = 0;
    // The view's caption and progress line changed.
    virtual void statusChanged() = 0;
    // A repaint needs the screen: the buffer holds a new picture.
    virtual void bufferPainted() = 0;
    // Whether focus changes animate: a window that drives the frames (zoomFrame on a timer)
    // says yes; headless runs and tests change the focus at once.
    virtual bool animatesZoom() const { return false; }
    // A zoom animation began: call TViewCore::zoomFrame at the display's rate until it
    // returns false.
    virtual void zoomStarted() {}
    // The window's colours; a light grey window with black text without one.
    virtual TViewColors viewColors() const { return {}; }
    // Where the pointer is, in the buffer's pixels, for recomputing the hovered element after
    // a layout (a point outside the buffer when the pointer is elsewhere). False when the host
    // does not follow the pointer: the hovered element then stays as it is.
    virtual bool pointerPosition(int& x, int& y) const {
        (void)x;
        (void)y;
        return false;
    }
    // The elements moved under the pointer and the hovered element was recomputed (it may be
    // none now): what describes it, such as a tooltip, follows.
    virtual void hoverRecomputed() {}
};

} // namespace voluscope
