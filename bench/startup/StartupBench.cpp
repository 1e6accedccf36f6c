// Start of the desktop program to its first document window shown, the whole process: the
// program is started on the welcome script and quits as soon as that window is on screen
// (VOCALYNE_QUIT_WHEN_SHOWN). Offscreen platform, a fresh profile each run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

static void BM_StartToFirstWindow(benchmark::State& state)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vocalyne");
    const QString welcome = QStringLiteral(VOCALYNE_SOURCE_DIR "/app/resources/examples/welcome.vocalyne");
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VOCALYNE_QUIT_WHEN_SHOWN", "1");
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(program, {welcome});
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
            state.SkipWithError(("the program did not start and quit: status " + std::to_string(int(process.exitStatus())) + " code " + std::to_string(process.exitCode()) + " error " + process.errorString().toStdString()).c_str());
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
