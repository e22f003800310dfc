// The desktop module's entry point: the window program, or a headless run that renders
// pictures (which needs Qt's fonts and image files, on its offscreen platform).
#include "app/desktopModule.h"
#include "app/headlessRun.h"
#include "treemap/qtGraphicsEngine.h"
#include "windows/desktopRun.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <cstdlib>
#include <iostream>
#include <type_traits>

namespace {

// Headless runs speak on standard error only for themselves: Qt's notes about the desktop
// it does not have (runtime folders, platform plugins) are left out.
void keepQtQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << message.toStdString() << std::endl;
    }
}

int runHeadlessWithPictures(const voluscope::TCommandLine& commandLine, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(keepQtQuiet);
    int qtArgc = 1;
    const QGuiApplication application(qtArgc, argv);
    voluscope::installQtGraphicsEngine();
    const int exitCode = voluscope::runHeadless(commandLine);
    voluscope::installGraphicsEngine(nullptr); // before the application's fonts go
    return exitCode;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
voluscopeDesktopMain(const voluscope::TCommandLine& commandLine, int& argc, char** argv) {
    static_assert(std::is_same_v<decltype(&voluscopeDesktopMain), voluscope::TDesktopMain>);
    if (commandLine.isHeadless()) {
        return runHeadlessWithPictures(commandLine, argv);
    }
    return voluscope::runDesktop(commandLine, argc, argv);
}
