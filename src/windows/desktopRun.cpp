// Start-up and teardown of the desktop program.
#include "windows/desktopRun.h"

#include "config/config.h"
#include "treemap/qtGraphicsEngine.h"
#include "windows/frmMain.h"
#include "windows/windowMessages.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace voluscope {

namespace {

// While the application connects to the display: Qt ends a failed connection with a fatal
// message and an abort (and a core dump); a display that cannot be opened is bad input of
// ours, said in one line.
void displayFailure(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "voluscope: cannot open the display: %s\n",
                     qPrintable(message.section('\n', 0, 0)));
        std::_Exit(2);
    }
}

} // namespace

int runDesktop(const TCommandLine& commandLine, int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(displayFailure);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    // No display name: Qt would append it to every title, which names the program already
    // ("Voluscope 1.0.0.0") or is a short caption of its own ("Bad Path") that it then cuts.
    QApplication::setApplicationName("Voluscope");
    QGuiApplication::setDesktopFileName("org.voluscope.Voluscope");
    QApplication::setWindowIcon(QIcon(":/icons/voluscope.svg"));
    installQtGraphicsEngine();
    const TWindowMessages messages;
    // The settings are read once, before any window or worker exists.
    loadConfig();
    int exitCode = 0;
    {
        TfrmMain mainWindow(commandLine.requestedScans);
        mainWindow.show();
        exitCode = QApplication::exec();
    }
    // Every view and the data cache are gone (and with the views their treemap pools):
    // no bitmap needs the application's fonts any more.
    installGraphicsEngine(nullptr);
    return exitCode;
}

} // namespace voluscope
