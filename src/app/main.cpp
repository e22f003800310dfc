// Voluscope's entry point: a headless run when the command line asks for an export, and the
// desktop module (loaded only then) for the windows and for pictures.
#include "app/commandLine.h"
#include "app/desktopModule.h"
#include "app/headlessRun.h"
#include "platform/resourceLimits.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    voluscope::platform::raiseDescriptorLimit();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const voluscope::TCommandLine commandLine = voluscope::parseCommandLine(arguments);

    // Help ends the program before anything is scanned or shown.
    if (commandLine.helpRequested) {
        std::cout << voluscope::helpText() << std::endl;
        return 0;
    }
    if (!commandLine.isHeadless()) {
        if (!voluscope::hasDisplay()) {
            std::cerr
                << "voluscope: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set); use export or render to run without windows"
                << std::endl;
            return voluscope::kExitBadInput;
        }
        return voluscope::runDesktopModule(commandLine, argc, argv);
    }
    // Only pictures need Qt's drawing; an export alone loads none of it, which keeps small
    // runs quick.
    if (!commandLine.renderFile.empty()) {
        return voluscope::runDesktopModule(commandLine, argc, argv);
    }
    const int exitCode = voluscope::runHeadless(commandLine);
    return exitCode;
}
