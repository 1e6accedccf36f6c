// Speech marks as the service returns them, for a sound of two requests: the input's lines
// up to a NUL byte are the first request's marks, the rest up to a second NUL the second's,
// and what follows is the editor text the words are looked for in. Any bytes must assemble,
// locate and find a play start without crashing, and every located word must lie inside
// the text.

#include "app/audio/AudioData.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString part(const QList<QByteArray>& parts, int index)
{
    return QString::fromUtf8(parts.value(index));
}

void checkWordPlaces(const AudioData& sound, qsizetype textLength)
{
    const auto length = quint64(textLength);
    for (const TimingItem& item : sound.timingList()) {
        if (item.wordStart() == TimingItem::notLocated)
            continue;
        if (item.wordStart() > length || item.wordEnd() < item.wordStart() || item.wordEnd() > length)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_speech_marks";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    const QList<QByteArray> parts =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QStringList markers{part(parts, 0), part(parts, 1)};
    const QString editorText = part(parts, 2);
    const QList<QByteArray> audio{QByteArray(3200, '\1'), QByteArray(1600, '\2')};

    AudioData sound(audio, markers, {});
    sound.convertTimingItemsIndexes(editorText);
    checkWordPlaces(sound, editorText.size());
    for (qsizetype caret : {qsizetype(0), editorText.size() / 2, editorText.size()})
        sound.findPlayStart(editorText, caret);
    sound.dumpTimingList();
    return 0;
}
