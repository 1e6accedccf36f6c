/*
 * Measures one sound file through LoudnessMeter and prints the result as a JSON object; a file
 * that cannot be measured gives a reason on stderr and CliUnreadable.
 */
#include "app/audio/LoudnessMeter.h"
#include "app/cli/CliCommand.h"

#include <QJsonObject>
#include <cmath>

namespace {

// Silence has no loudness: JSON null.
QJsonValue decibels(const std::optional<double>& value)
{
    // Rounds to two decimals: -16.0372 becomes -1603.72, then -1604, then -16.04.
    return value ? QJsonValue(std::round(*value * 100) / 100) : QJsonValue();
}

int runLoudness(const QStringList& args)
{
    if (args.size() != 1 || args.front().startsWith(QLatin1Char('-'))) {
        cliError(QStringLiteral("usage: vocalyne-cli loudness FILE"));
        return CliUsage;
    }
    QString error;
    const std::optional<LoudnessMeter::Measurement> measured = LoudnessMeter::measureFile(args.front(), &error);
    if (!measured) {
        cliError(QStringLiteral("cannot measure %1: %2").arg(args.front(), error));
        return CliUnreadable;
    }
    // The two levels are tested separately, so one can be null beside a number; the duration is a
    // number in either case and is not rounded.
    cliPrint(cliJson(QJsonDocument(QJsonObject{
        {"integratedLoudness", decibels(measured->integrated)},
        {"truePeak", decibels(measured->truePeak)},
        {"duration", measured->seconds},
    })) + '\n');
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("loudness"),
    QStringLiteral("FILE"),
    QStringLiteral("Measure a sound file (WAV, FLAC, MP3, Ogg Vorbis or Opus) as EBU R128 does and print as JSON "
                   "its integrated loudness (LUFS), true peak (dBTP) and duration (seconds); null for silence."),
    runLoudness,
});

} // namespace
