// The toolbar's rules: refresh buttons by scan state and focus, navigation by history,
// check buttons by the view's switches.
#include "view/toolbarState.h"

#include "view/viewCore.h"

namespace voluscope {

// The names stand in the order of TActionImage, whose value is the index: imageFolderUp is 3 and
// gives "folder_up". A new picture needs its entry at the same position in both. The index is not
// checked.
const char* actionImageName(TActionImage image) {
    static constexpr const char* kNames[kActionImageCount] = {
        "window_add",
        "nav_left_green",
        "nav_right_green",
        "folder_up",
        "home",
        "refresh",
        "refresh_stop",
        "document_refresh",
        "document_refresh_stop",
        "cube_blue_nested",
        "cube_blue",
        "star_green",
        "ghost",
        "flower_blue",
        "cubes",
        "tree_list",
        "file_types",
        "largest_files",
    };
    return kNames[image];
}

TToolbarState toolbarStateFor(const TViewCore* view) {
    return view ? view->status().toolbar : TToolbarState{};
}

TToolbarState toolbarStateOf(const TViewCore& view) {
    TToolbarState state;
    const bool masterScanning = view.isMasterScanning();
    const bool zoomScanning = view.isZoomScanning();
    const bool atRoot = view.isFocusRoot();
    state.hasView = true;
    // A running master scan keeps the button enabled below the root too, because the same button
    // then stops it.
    state.refreshEnabled = atRoot || masterScanning;
    if (masterScanning) {
        state.refreshImage = imageRefreshStop;
        state.refreshHint = "Stop current master scan";
    }
    // The counterpart of the master refresh: at the root it is enabled only to stop a zoom scan.
    state.focusRefreshEnabled = !atRoot || zoomScanning;
    if (zoomScanning) {
        state.focusRefreshImage = imageFocusRefreshStop;
        // The stop hint goes before the root's hint when both conditions hold.
        state.focusRefreshHint = "Stop current zoomed view scan";
    } else if (atRoot) {
        state.focusRefreshHint = "To scan entire view use master scan";
    }
    // This has to follow the rules above, since it overrides what they enabled. Pictures and hints
    // stay as they were set.
    if (view.isSavedScan()) {
        // Nothing on disk belongs to a saved scan: there is nothing to scan again.
        state.refreshEnabled = false;
        state.focusRefreshEnabled = false;
    }
    state.backEnabled = view.canGoBack();
    state.forwardEnabled = view.canGoForward();
    state.fileClassesDown = view.usesFileClassesStyle();
    state.freeSpaceDown = view.showsFreeSpace();
    state.unknownSpaceDown = view.showsUnknownSpace();
    return state;
}

} // namespace voluscope
