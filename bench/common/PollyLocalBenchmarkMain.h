#pragma once

#include "app/service/AWSPolly.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace bench {

// Runs the registered benchmarks inside a GUI application on the offscreen platform, with
// polly-local (from VOCALYNE_BIN_DIR, else beside the benchmark) answering on loopback as the
// speech service and a profile of its own (no stored preferences, credentials or cached
// answers of the user). `polly` points at the service while they run; `beforeShutdown` runs
// after them, before the service client library is shut down.
inline int runBenchmarksWithPollyLocal(int argc, char** argv, PollyLocalProcess*& polly,
                                       const std::function<void()>& beforeShutdown = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VOCALYNE_BIN_DIR"))
        qputenv("VOCALYNE_BIN_DIR", QFileInfo(QCoreApplication::applicationFilePath()).absolutePath().toLocal8Bit());
    QTemporaryDir home;
    PollyLocalProcess local;
    if (!local.startAsTheService(home.path())) {
        std::fprintf(stderr, "%s\n", qPrintable(local.errorText()));
        return 1;
    }
    polly = &local;
    AWSPolly::startupAws();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeShutdown)
        beforeShutdown();
    AWSPolly::shutdownAws();
    polly = nullptr;
    return 0;
}

} // namespace bench
