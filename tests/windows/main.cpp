// main() of the window tests: a widget application on Qt's offscreen platform, with every
// test program's settings in a folder of its own (set by ctest).
#include "treemap/qtGraphicsEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    voluscope::installQtGraphicsEngine();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
