// The main window's actions as an enumeration, so that the views and tests name them by a
// checked identity instead of a string, and each action's object name ("actGoBack", ...),
// which the window gives its QAction.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace voluscope {

enum class TMainAction {
    showStartWindow,
    goBack,
    goForward,
    zoomOut,
    goHome,
    refresh,
    focusRefresh,
    lessDetail,
    moreDetail,
    showFileGroups,
    showFreeSpace,
    showUnknownSpace,
    donate,
    checkForUpdate,
    exportView,
    openScan,
    saveScan,
    exit,
    about,
    configure,
    commandLineHelp,
    taggingHelp,
    filteringHelp,
    userManual,
    showLogConsole,
    tileHorizontally,
    tileVertically,
    cascade,
    minimizeAll,
    closeView,
    showTreeList,
    showTypes,
    showLargestFiles,
    count // the number of actions, not an action
};

inline constexpr std::size_t kMainActionCount = static_cast<std::size_t>(TMainAction::count);

// The object name of each action, in the enumeration's order.
inline constexpr std::array<std::string_view, kMainActionCount> kMainActionNames{
    "actShowStartWindow", "actGoBack",         "actGoForward",
    "actZoomOut",         "actGoHome",         "actRefresh",
    "actFocusRefresh",    "actLessDetail",     "actMoreDetail",
    "actShowFileGroups",  "actShowFreeSpace",  "actShowUnknownSpace",
    "actDonate",          "actCheckForUpdate", "actExport",
    "actOpenScan",        "actSaveScan",       "actExit",
    "actAbout",           "mnuConfig",         "actCommandLineHelp",
    "actTaggingHelp",     "actFilteringHelp",  "actUserManual",
    "actShowLogConsole",  "ileHorizontally1",  "ileVertically1",
    "Cascade1",           "MinimizeAll1",      "Close1",
    "actShowTreeList",    "actShowTypes",      "actShowLargestFiles",
};

constexpr std::string_view mainActionName(TMainAction action) {
    return kMainActionNames[static_cast<std::size_t>(action)];
}

} // namespace voluscope
