// The desktop part of the program (windows, fonts, pictures: everything that needs Qt) is a
// module loaded only when a run needs it, so that scans and exports start without loading
// the toolkit's libraries.
#pragma once

#include "app/commandLine.h"

namespace voluscope {

// The module's entry point: runs the desktop program, or a headless run that renders
// pictures; returns the exit code.
using TDesktopMain = int (*)(const TCommandLine& commandLine, int& argc, char** argv);
inline constexpr const char* kDesktopMainSymbol = "voluscopeDesktopMain";
inline constexpr const char* kDesktopModuleName = "libvoluscope-desktop.so";

// True when there is a display to open: DISPLAY or WAYLAND_DISPLAY is set, or a Qt platform
// was chosen explicitly (QT_QPA_PLATFORM, e.g. offscreen for tests).
bool hasDisplay();

// Loads the module from beside the executable or from its installed place and runs its
// entry point. When the module cannot be loaded, says why in one line on standard error
// and returns kExitBadInput.
int runDesktopModule(const TCommandLine& commandLine, int& argc, char** argv);

} // namespace voluscope
