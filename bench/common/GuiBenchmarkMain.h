#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace bench {

// Runs the registered benchmarks inside a GUI application on the offscreen platform: the
// text storage lays out and measures text, which needs one. Benchmarks of windows pass
// QApplication.
template <class Application = QGuiApplication>
int runGuiBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
