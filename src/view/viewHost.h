// What a view asks of the window that shows it and of the main window. The view window
// implements it for the desktop; headless runs implement it without windows.
#pragma once

#include <string>

namespace voluscope {

class TViewHost {
public:
    virtual ~TViewHost() = default;

    // The main window's status line. Called from any thread: the hand-over must be safe.
    virtual void setMasterStatus(const std::string& text, bool adsScan) = 0;
    // Closes the view. May come from a worker inside the tree's write lock (the scanned
    // root vanished): the implementation only posts the request.
    virtual void requestClose() = 0;
    // Shows a message to the user later, on the user-interface thread. Used where the
    // calling thread may be a worker holding the tree lock, which must not wait for a box.
    virtual void postMessage(const std::string& caption, const std::string& text) = 0;
    // The view became active or changed state that the main window's toolbar reflects.
    virtual void viewActivated() = 0;
    // Whether the view's drawing area cannot be seen at all; read from any thread.
    virtual bool isDrawingAreaHidden() const = 0;
    // Asks the desktop for attention to the main window once; from any thread.
    virtual void flashMainWindow() = 0;
    // The view's caption and progress line changed (user-interface thread).
    virtual void statusChanged() = 0;
    // A repaint needs the screen: the buffer holds a new picture (user-interface thread).
    virtual void bufferPainted() = 0;
};

} // namespace voluscope
