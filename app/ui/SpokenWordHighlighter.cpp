#include "app/ui/SpokenWordHighlighter.h"

#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "app/audio/TimingItem.h"
#include "app/ui/NamedColors.h"
#include "app/ui/VocalyneLayoutManager.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

SpokenWordHighlighter::SpokenWordHighlighter(QTextEdit* editor, QObject* parent)
    : QObject(parent), m_editor(editor)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &SpokenWordHighlighter::poll);
}

void SpokenWordHighlighter::follow(const std::shared_ptr<AudioData>& audio)
{
    stop();
    if (!audio || !audio->player())
        return;
    m_audio = audio;
    // The end of the sound takes the mark away at once rather than at the next tick.
    m_finished = connect(audio->player(), &AudioPlayer::finished, this, &SpokenWordHighlighter::stop);
    m_poll.start();
    poll();
}

void SpokenWordHighlighter::stop()
{
    m_poll.stop();
    disconnect(m_finished);
    m_audio.reset();
    m_shownItem = -1;
    setMark(-1, -1);
}

qsizetype SpokenWordHighlighter::itemAt(const QList<TimingItem>& timingList, double milliseconds)
{
    const auto after = std::upper_bound(timingList.begin(), timingList.end(), milliseconds,
                                        [](double time, const TimingItem& item) { return time < item.time(); });
    return qsizetype(after - timingList.begin()) - 1;
}

QTextCharFormat SpokenWordHighlighter::markFormat()
{
    QTextCharFormat format;
    format.setBackground(namedColor(QStringLiteral("SpokenWordColor")));
    format.setForeground(QColor(Qt::black));
    format.setProperty(MarkProperty, true);
    format.setProperty(VocalyneLayoutManager::OverSelectionProperty, true);
    return format;
}

void SpokenWordHighlighter::poll()
{
    const std::shared_ptr<AudioData> audio = m_audio.lock();
    AudioPlayer* player = audio ? audio->player() : nullptr;
    // A sound that no longer matches the text has positions that point at other words.
    if (!player || !player->isPlaying() || !audio->audioAvailable() || !m_editor) {
        stop();
        return;
    }
    showItem(itemAt(audio->timingList(), player->currentTime() * 1000.0));
}

void SpokenWordHighlighter::showItem(qsizetype index)
{
    if (index == m_shownItem)
        return;
    m_shownItem = index;
    const std::shared_ptr<AudioData> audio = m_audio.lock();
    if (!audio || index < 0) {
        setMark(-1, -1);
        return;
    }
    const TimingItem& item = audio->timingList().at(index);
    const quint64 length = quint64(m_editor->document()->characterCount() - 1);
    if (item.isBreath() || item.isPause() || item.wordStart() > item.wordEnd() || item.wordEnd() >= length) {
        setMark(-1, -1);
        return;
    }
    const int start = int(item.wordStart());
    const int end = int(item.wordEnd()) + 1;
    setMark(start, end);
    scrollIntoView(start, end);
}

// A negative start takes the mark away; the editor's other extra selections stay as they are.
void SpokenWordHighlighter::setMark(int start, int end)
{
    if (!m_editor || (start < 0 && !m_marked))
        return;
    QList<QTextEdit::ExtraSelection> selections = m_editor->extraSelections();
    selections.removeIf(
        [](const QTextEdit::ExtraSelection& selection) { return selection.format.hasProperty(MarkProperty); });
    m_marked = start >= 0;
    if (m_marked) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_editor->document());
        mark.cursor.setPosition(start);
        mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
        mark.format = markFormat();
        selections.append(mark);
    }
    m_editor->setExtraSelections(selections);
}

// A word that leaves the view brings it along: the view moves so that the word stands a third
// of the way down, which leaves the lines that follow it readable and moves the text seldom.
void SpokenWordHighlighter::scrollIntoView(int start, int end)
{
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(start);
    QRect word = m_editor->cursorRect(cursor);
    cursor.setPosition(end);
    word = word.united(m_editor->cursorRect(cursor));
    const QRect view = m_editor->viewport()->rect();
    if (view.contains(word))
        return;
    QScrollBar* bar = m_editor->verticalScrollBar();
    bar->setValue(bar->value() + word.top() - view.height() / 3);
}
