// Voluscope's entry point: start-up in its fixed order, then the run, then teardown.
#include "app/commandLine.h"
#include "app/headlessRun.h"
#include "platform/resourceLimits.h"
#include "treemap/treeMapPools.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdlib>
#include <iostream>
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

    // Help ends the program before anything is scanned; until the windows exist, so does a
    // command line that asks for neither an export nor a picture.
    if (commandLine.helpRequested || !commandLine.isHeadless()) {
        std::cout << voluscope::commandLineHelpText() << voluscope::headlessHelpText() << std::endl;
        return 0;
    }
    // No window: Qt's offscreen platform is enough to measure and draw text.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(keepQtQuiet);
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const int exitCode = voluscope::runHeadless(commandLine);
    voluscope::emptyTreeMapNodePools();
    return exitCode;
}
