// The desktop run: the application object, the settings, the main window and the event
// loop, torn down in a fixed order.
#pragma once

#include "app/commandLine.h"

namespace voluscope {

// Opens the main window with the requested scans and runs until it closes. Returns the
// exit code (0 once the main window closed normally).
int runDesktop(const TCommandLine& commandLine, int& argc, char** argv);

} // namespace voluscope
