// Voluscope's entry point: a headless run when the command line asks for an export, and the
// desktop module (loaded only then) for the windows and for pictures.
#include "app/commandLine.h"
#include "app/desktopModule.h"
#include "app/headlessRun.h"
#include "platform/resourceLimits.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A headless run that runs out of memory, on any thread and also while a failure unwinds,
// ends with one line instead of an abort. Its outputs are unnamed or hidden files until the
// run commits them, so the targets stay as they were.
[[noreturn]] void endOutOfMemory() {
    static constexpr char kLine[] = "voluscope: out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    std::_Exit(voluscope::kExitFailure);
}

// Runs a headless run; a worker thread that the system refuses (too little address space,
// too many threads) ends it with one line.
template <typename Run>
int guardedHeadlessRun(Run run) {
    try {
        return run();
    } catch (const std::system_error& error) {
        std::cerr << "voluscope: " << error.what() << std::endl;
    } catch (const std::bad_alloc&) {
        endOutOfMemory();
    }
    return voluscope::kExitFailure;
}

} // namespace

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
    std::set_new_handler(endOutOfMemory);
    // Only pictures need Qt's drawing; an export alone loads none of it, which keeps small
    // runs quick.
    if (!commandLine.renderFile.empty()) {
        return guardedHeadlessRun([&] { return voluscope::runDesktopModule(commandLine, argc, argv); });
    }
    return guardedHeadlessRun([&] { return voluscope::runHeadless(commandLine); });
}
