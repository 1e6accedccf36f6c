// vocalyne-cli render into every export format, checked by programs other than the one that
// wrote them: ffmpeg decodes and measures loudness, ffprobe reads the tags.
#include "app/audio/AudioData.h"
#include "app/audio/SoundExporter.h"
#include "tests/common/CliProcess.h"
#include "tests/common/MissingTool.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace {

QString workedExample()
{
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("speech/worked-example.vocalyne");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<qint16> samples(const QByteArray& pcm)
{
    std::vector<qint16> values(size_t(pcm.size() / 2));
    qFromLittleEndian<qint16>(pcm.constData(), qsizetype(values.size()), values.data());
    return values;
}

// How closely a decoded sound follows the original, over the length both have, with no
// search for a better alignment: a delay the file does not declare shows as a poor match.
struct Match {
    double correlation = 0;
    double snr = 0; // dB
};

Match compare(const std::vector<qint16>& original, const std::vector<qint16>& decoded)
{
    double xy = 0, xx = 0, yy = 0, noise = 0;
    for (size_t i = 0; i < std::min(original.size(), decoded.size()); ++i) {
        const double x = original[i], y = decoded[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
        noise += (x - y) * (x - y);
    }
    return {xy / std::sqrt(xx * yy), 10 * std::log10(xx / std::max(noise, 1.0))};
}

// ffmpeg oversamples in its own way and prints one decimal; lossy codecs move peaks a little.
double truePeakTolerance(const QString& extension)
{
    return extension == "wav" || extension == "flac" ? 0.1 : 0.5;
}

struct Loudness {
    double integrated = NAN;
    double truePeak = NAN;
};

} // namespace

class TestExport : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    PollyLocalProcess m_tones; // words as sine tones: peaks only 3 dB above their loudness
    QTemporaryDir m_home;
    QTemporaryDir m_out;
    QString m_ffmpeg;
    QString m_ffprobe;
    QByteArray m_wave; // the worked example as WAV, the reference for every other format

    CliRun render(const QString& output, const QStringList& options = {}, bool tones = false)
    {
        CliOptions run;
        run.environment = (tones ? m_tones : m_polly).clientEnvironment(m_home.path());
        return runCli(QStringList{"render", workedExample(), "-o", output, "--build-id", "export-test"} + options, run);
    }

    QByteArray runTool(const QString& program, const QStringList& arguments, bool standardError = false)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << program << arguments << process.readAllStandardError();
            return {};
        }
        return standardError ? process.readAllStandardError() : process.readAllStandardOutput();
    }

    // The file decoded by ffmpeg to the sound's own form: 16 kHz mono 16-bit.
    QByteArray decode(const QString& path)
    {
        return runTool(m_ffmpeg, {"-v", "error", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "1",
                                  "-ar", "16000", "-"});
    }

    // ffmpeg's EBU R128 meter: integrated loudness and true peak from its summary.
    Loudness measure(const QString& path)
    {
        const QString summary = QString::fromUtf8(runTool(
            m_ffmpeg, {"-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"}, true));
        const auto value = [&summary](const char* pattern) {
            const QRegularExpressionMatch match = QRegularExpression(QLatin1String(pattern)).match(summary);
            return match.hasMatch() ? match.captured(1).toDouble() : NAN;
        };
        return {value(R"(Summary:[\s\S]*I:\s+(-?[\d.]+) LUFS)"), value(R"(True peak:\s+Peak:\s+(-?[\d.]+) dBFS)")};
    }

    // Every tag ffprobe finds, on the container and on the stream, by lower-case key.
    QJsonObject tags(const QString& path)
    {
        const QJsonObject probed = QJsonDocument::fromJson(runTool(
            m_ffprobe, {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path})).object();
        QJsonObject all;
        QJsonArray sources = probed.value("streams").toArray();
        sources.append(probed.value("format"));
        for (const QJsonValue& source : sources) {
            const QJsonObject found = source.toObject().value("tags").toObject();
            for (auto tag = found.begin(); tag != found.end(); ++tag)
                all.insert(tag.key().toLower(), tag.value());
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        VOCALYNE_FIND_TOOL(ffmpeg, "ffmpeg", "ffmpeg");
        VOCALYNE_FIND_TOOL(ffprobe, "ffprobe", "ffmpeg");
        m_ffmpeg = ffmpeg;
        m_ffprobe = ffprobe;
        QVERIFY(m_home.isValid() && m_out.isValid());
        // Speech, not tones: its peaks, pauses and spectrum are what the encoders and the meter meet.
        QVERIFY2(m_polly.start({}, QStringLiteral("espeak")), qPrintable(m_polly.errorText()));
        QVERIFY2(m_tones.start(), qPrintable(m_tones.errorText()));
        const QString wav = m_out.filePath("reference.wav");
        const CliRun run = render(wav);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        m_wave = readAll(wav);
        QVERIFY(m_wave.size() > AudioData::waveHeaderSize + AudioData::sampleRate * 2);
    }

    // Each format decodes, by ffmpeg, to the WAV's sound: as long (within one of the codec's
    // frames) and, for the lossy ones, close enough in shape that a misplaced encoder delay
    // or a wrong rate would fail it.
    void decodesToTheSound_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("frameSamples"); // one codec frame at 16 kHz; 0: exactly the same samples
        QTest::addColumn<double>("minimumCorrelation");
        QTest::newRow("WAV") << "wav" << 0 << 1.0;
        QTest::newRow("FLAC") << "flac" << 0 << 1.0;
        // At the default quality the codecs score 0.995 (Vorbis) to 0.9999 (Opus) here; the
        // same speech 2 ms late, far less than any codec's delay, scores well below 0.95.
        QTest::newRow("MP3") << "mp3" << 576 << 0.95;
        QTest::newRow("Ogg Vorbis") << "ogg" << 256 << 0.95;
        QTest::newRow("Ogg Opus") << "opus" << 320 << 0.95;
    }
    void decodesToTheSound()
    {
        QFETCH(QString, extension);
        QFETCH(int, frameSamples);
        QFETCH(double, minimumCorrelation);
        const QString path = m_out.filePath("sound." + extension);
        const CliRun run = render(path);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const std::vector<qint16> original = samples(m_wave.mid(AudioData::waveHeaderSize));
        const std::vector<qint16> decoded = samples(decode(path));
        qInfo("%s: %lld bytes, %zu samples decoded of %zu", qPrintable(extension), QFileInfo(path).size(),
              decoded.size(), original.size());
        QVERIFY(std::abs(qint64(decoded.size()) - qint64(original.size())) <= frameSamples);
        if (frameSamples == 0) {
            QVERIFY(decoded == original);
            return;
        }
        const Match match = compare(original, decoded);
        qInfo("%s: correlation %.4f, SNR %.1f dB", qPrintable(extension), match.correlation, match.snr);
        QVERIFY(match.correlation >= minimumCorrelation);
        const std::vector<qint16> late(original.begin() + 32, original.end());
        const Match shifted = compare(original, late);
        qInfo("the WAV 2 ms late: correlation %.4f, SNR %.1f dB", shifted.correlation, shifted.snr);
        QVERIFY(shifted.correlation < minimumCorrelation);
    }

    // The files carry what players need to drop the encoder's delay: MP3 its LAME header
    // (in the first frame, after the ID3 tag), Opus the pre-skip of its header.
    void declaresTheEncoderDelay()
    {
        const QByteArray mp3 = readAll(m_out.filePath("sound.mp3"));
        const QByteArray opus = readAll(m_out.filePath("sound.opus"));
        QVERIFY2(!mp3.isEmpty() && !opus.isEmpty(), "decodesToTheSound writes them first");
        const qsizetype info = std::max(mp3.indexOf("Info"), mp3.indexOf("Xing"));
        QVERIFY(info > 0 && mp3.indexOf("LAME", info) > info && mp3.indexOf("LAME", info) < info + 200);
        const qsizetype head = opus.indexOf("OpusHead");
        QVERIFY(head >= 0);
        QVERIFY(qFromLittleEndian<quint16>(opus.constData() + head + 10) > 0);
        QCOMPARE(qFromLittleEndian<quint32>(opus.constData() + head + 12), quint32(AudioData::sampleRate));
    }

    // One gain over the whole sound brings it to the target as ffmpeg measures it, with the
    // true peak at or below the ceiling; the result says where it landed. espeak's speech
    // peaks about 17.6 dB above its loudness, so at -16 LUFS the -1 dBTP ceiling holds it
    // back (about -18.6 LUFS); the tones reach -16.
    void normalisesLoudness_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("tones");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("WAV -16, tones") << "wav" << -16.0 << true << true;
        QTest::newRow("MP3 -16, tones") << "mp3" << -16.0 << true << true;
        QTest::newRow("WAV -16, speech") << "wav" << -16.0 << false << false;
        QTest::newRow("WAV -23, speech") << "wav" << -23.0 << false << true;
        QTest::newRow("FLAC -19, speech") << "flac" << -19.0 << false << true;
        QTest::newRow("Opus -23, speech") << "opus" << -23.0 << false << true;
    }
    void normalisesLoudness()
    {
        QFETCH(QString, extension);
        QFETCH(double, target);
        QFETCH(bool, tones);
        QFETCH(bool, reachable);
        const QString path = m_out.filePath(QStringLiteral("loud%1%2.%3").arg(-target).arg(tones).arg(extension));
        const CliRun run = render(path, {"--loudness", QString::number(target)}, tones);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QRegularExpressionMatch report = QRegularExpression(R"(Loudness (-[\d.]+) LUFS \(target (-[\d.]+) LUFS)")
                                                   .match(QString::fromUtf8(run.out));
        QVERIFY2(report.hasMatch() && report.captured(2).toDouble() == target, run.out.constData());
        const double landed = report.captured(1).toDouble();
        const Loudness measured = measure(path);
        qInfo("%s at %.0f: landed at %.1f, ffmpeg measures %.1f LUFS, true peak %.1f dBFS", qPrintable(extension),
              target, landed, measured.integrated, measured.truePeak);
        QVERIFY(std::abs(measured.integrated - landed) <= 0.5);
        QCOMPARE(std::abs(landed - target) <= 0.05, reachable);
        QVERIFY(measured.truePeak <= SoundExporter::defaultTruePeakCeiling + truePeakTolerance(extension));
    }

    // Where the target would push the peaks over the ceiling, the gain stops at the ceiling
    // (no limiter) and the result says how far below the target the sound stays.
    void ceilingLowersTheGain()
    {
        const QString path = m_out.filePath("ceiling.wav");
        const CliRun run = render(path, {"--loudness", "-5", "--true-peak", "-3"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const Loudness measured = measure(path);
        QVERIFY(measured.truePeak <= -3.0 + truePeakTolerance("wav"));
        QVERIFY(measured.integrated < -5.5);
        const QRegularExpressionMatch off = QRegularExpression(R"(, ([\d.]+) LU off\), true peak (-[\d.]+) dBTP)")
                                                .match(QString::fromUtf8(run.out));
        QVERIFY2(off.hasMatch(), run.out.constData());
        QVERIFY(std::abs(off.captured(1).toDouble() - std::abs(measured.integrated + 5)) <= 0.2);
        QCOMPARE(off.captured(2).toDouble(), -3.0);
    }

    // The same speech, 20 dB apart, lands at the same loudness.
    void loudAndQuietLandTogether()
    {
        const std::vector<qint16> original = samples(m_wave.mid(AudioData::waveHeaderSize));
        QList<double> landed;
        for (double scale : {1.0, 0.1}) {
            QByteArray pcm(qsizetype(original.size() * 2), Qt::Uninitialized);
            for (size_t i = 0; i < original.size(); ++i)
                qToLittleEndian<qint16>(qint16(std::lround(original[i] * scale)), pcm.data() + 2 * i);
            SoundExporter::Settings settings;
            settings.loudnessTarget = -19;
            const QString path = m_out.filePath(QStringLiteral("scaled%1.flac").arg(scale));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const SoundExporter::Result result =
                SoundExporter::write(file, AudioData::convertPcmToWave(pcm), SoundExporter::Format::Flac, settings,
                                     LoudnessMeter::measure(pcm, AudioData::sampleRate));
            QVERIFY2(result.succeeded(), qPrintable(result.error));
            file.close();
            landed << measure(path).integrated;
        }
        qInfo("loud and quiet land at %.1f and %.1f LUFS", landed[0], landed[1]);
        QVERIFY(std::abs(landed[0] - landed[1]) <= 0.5);
        QVERIFY(std::abs(landed[0] + 19) <= 0.5);
    }

    // vocalyne-cli loudness agrees with ffmpeg's meter on the same file.
    void measuresAFile()
    {
        const QString path = m_out.filePath("reference.wav");
        CliOptions options;
        const CliRun run = runCli({"loudness", path}, options);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject ours = QJsonDocument::fromJson(run.out).object();
        const Loudness theirs = measure(path);
        QVERIFY2(std::abs(ours.value("integratedLoudness").toDouble() - theirs.integrated) <= 0.2, run.out.constData());
        QVERIFY2(std::abs(ours.value("truePeak").toDouble() - theirs.truePeak) <= 0.3, run.out.constData());
        QVERIFY(std::abs(ours.value("duration").toDouble() - double(m_wave.size() - 44) / 32000) < 0.001);
        QCOMPARE(runCli({"loudness", m_out.filePath("missing.wav")}).exitCode, 2);
    }

    // Title and artist in each format's own tags, as ffprobe reads them; the title is the
    // document's name unless given, except for WAV, which stays untagged and byte-equal.
    void writesTags_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"wav", "flac", "mp3", "ogg", "opus"})
            QTest::newRow(extension) << extension;
    }
    void writesTags()
    {
        QFETCH(QString, extension);
        const QString given = m_out.filePath("tagged." + extension);
        const QString title = QStringLiteral("Grüße, take 2");
        const QString artist = QStringLiteral("Zoë Ångström");
        const CliRun run = render(given, {"--title", title, "--artist", artist});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject found = tags(given);
        QCOMPARE(found.value("title").toString(), title);
        QCOMPARE(found.value("artist").toString(), artist);

        const QString untitled = m_out.filePath("untitled." + extension);
        QCOMPARE(render(untitled).exitCode, 0);
        const QString expected = extension == "wav" ? QString() : QStringLiteral("worked-example");
        QCOMPARE(tags(untitled).value("title").toString(), expected);
        if (extension == "wav")
            QVERIFY(readAll(untitled) == m_wave);
    }

    // An output of no known format is refused before anything is sent.
    void unknownFormatIsRefused()
    {
        const int before = m_polly.stats().value("requests").toInt();
        const QString path = m_out.filePath("sound.aiff");
        const CliRun run = render(path);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("wav|flac|mp3|ogg|opus"), run.err.constData());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_polly.stats().value("requests").toInt(), before);
    }
};

QTEST_MAIN(TestExport)
#include "test_export.moc"
