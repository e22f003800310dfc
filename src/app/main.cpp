// Voluscope's entry point: the desktop program, or a headless run when the command line asks
// for an export or a picture.
#include "app/commandLine.h"
#include "app/headlessRun.h"
#include "platform/resourceLimits.h"
#include "treemap/treeMapPools.h"
#include "windows/desktopRun.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Headless runs speak on standard error only for themselves: Qt's notes about the desktop
// it does not have (runtime folders, platform plugins) are left out.
void keepQtQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << message.toStdString() << std::endl;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    voluscope::platform::raiseDescriptorLimit();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const voluscope::TCommandLine commandLine = voluscope::parseCommandLine(arguments);

    // Help ends the program before anything is scanned or shown.
    if (commandLine.helpRequested) {
        std::cout << voluscope::commandLineHelpText() << voluscope::headlessHelpText() << std::endl;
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
        return voluscope::runDesktop(commandLine, argc, argv);
    }
    // No window. Only pictures need Qt's drawing (its offscreen platform is enough to measure
    // and draw text); an export alone starts without it, which keeps small runs quick.
    std::optional<QGuiApplication> application;
    int qtArgc = 1;
    if (!commandLine.renderFile.empty()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(keepQtQuiet);
        application.emplace(qtArgc, argv);
    }
    const int exitCode = voluscope::runHeadless(commandLine);
    voluscope::emptyTreeMapNodePools();
    return exitCode;
}
