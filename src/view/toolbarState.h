// What the main window's toolbar shows for a view: which buttons are enabled or down, and
// the picture and hint of the two refresh buttons. Computed without widgets, so the rules
// are tested headless and the window only copies the result onto its actions.
#pragma once

#include <string>

namespace voluscope {

class TViewCore;

// The pictures of the toolbar's actions, by their index in the image list.
enum TActionImage : int {
    imageWindowAdd = 0,
    imageGoBack = 1,
    imageGoForward = 2,
    imageFolderUp = 3,
    imageHome = 4,
    imageRefresh = 5,
    imageRefreshStop = 6,
    imageFocusRefresh = 7,
    imageFocusRefreshStop = 8,
    imageMoreDetail = 9,
    imageLessDetail = 10,
    imageFreeSpace = 11,
    imageUnknownSpace = 12,
    imageDonate = 13,
    imageFileClasses = 14,
    imageTreeList = 15,
    imageFileTypes = 16,
    imageLargestFiles = 17,
};

struct TToolbarState {
    // Go home, zoom out, both detail buttons, the three check buttons and "Export to file".
    bool hasView = false;
    bool refreshEnabled = false;
    TActionImage refreshImage = imageRefresh;
    std::string refreshHint = "Perform a new master scan";
    bool focusRefreshEnabled = false;
    TActionImage focusRefreshImage = imageFocusRefresh;
    std::string focusRefreshHint = "Perform a new scan of the zoomed view";
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool fileClassesDown = false;
    bool freeSpaceDown = false;
    bool unknownSpaceDown = false;

    bool operator==(const TToolbarState&) const = default;
};

// The picture's name in the icon resources (":/icons/<name>.svg").
const char* actionImageName(TActionImage image);
inline constexpr int kActionImageCount = imageLargestFiles + 1;

// The toolbar for `view` as its status last showed it (TViewCore::status), or for no view
// when null. Any thread; takes no tree lock.
TToolbarState toolbarStateFor(const TViewCore* view);
// The rules applied to the view's state now: the view core takes its status with it. The
// caller holds the tree's read lock on the user-interface thread.
TToolbarState toolbarStateOf(const TViewCore& view);

} // namespace voluscope
