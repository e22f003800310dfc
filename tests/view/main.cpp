// View tests draw into bitmaps (fonts need a GUI application) and read settings: they run
// on the offscreen platform with a configuration file of their own that does not exist,
// so every setting has its default.
#include "config/config.h"

#include "treemap/qtGraphicsEngine.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    voluscope::installQtGraphicsEngine();
    voluscope::setConfigFilePath("/tmp/voluscope-view-tests-" + std::to_string(getpid()) +
                                 "/VoluscopeConfig.xml");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
