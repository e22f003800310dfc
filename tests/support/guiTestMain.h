// main() of test programs that draw or measure text: a GUI application on Qt's offscreen
// platform, so fonts work without a display.
#pragma once

#include "treemap/qtGraphicsEngine.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#define VOLUSCOPE_GUI_TEST_MAIN()                                                                            \
    int main(int argc, char** argv) {                                                                        \
        setenv("QT_QPA_PLATFORM", "offscreen", 0);                                                           \
        QGuiApplication application(argc, argv);                                                             \
        voluscope::installQtGraphicsEngine();                                                                \
        ::testing::InitGoogleTest(&argc, argv);                                                              \
        return RUN_ALL_TESTS();                                                                              \
    }
