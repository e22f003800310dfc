// main() of the benchmarks that measure or draw text: a GUI application on Qt's offscreen
// platform, then the registered benchmarks, then the treemap pools emptied.
#pragma once

#include "treemap/qtGraphicsEngine.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

#define VOLUSCOPE_GUI_BENCHMARK_MAIN()                                                                       \
    int main(int argc, char** argv) {                                                                        \
        setenv("QT_QPA_PLATFORM", "offscreen", 0);                                                           \
        QGuiApplication application(argc, argv);                                                             \
        voluscope::installQtGraphicsEngine();                                                                \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
