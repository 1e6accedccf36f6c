#pragma once

// The PulseAudio server the playback tests play into: one null sink, "ci_sink", as the
// default output (scripts/with-test-audio runs a command with one, as `make test` does).

#include <QProcess>
#include <QStandardPaths>
#include <QString>

inline const QString testSinkName = QStringLiteral("ci_sink");

// Why the test sink cannot be used, or a null string when it can.
inline QString audioServerProblem()
{
    const QString pactl = QStandardPaths::findExecutable("pactl");
    if (pactl.isEmpty() || QStandardPaths::findExecutable("parec").isEmpty())
        return "pactl and parec (pulseaudio-utils) are not installed";
    QProcess process;
    process.start(pactl, {"list", "short", "sinks"});
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return "no PulseAudio server is reachable (scripts/with-test-audio runs the tests with one)";
    if (!process.readAllStandardOutput().contains(testSinkName.toUtf8()))
        return "the PulseAudio server has no sink named " + testSinkName;
    return {};
}
