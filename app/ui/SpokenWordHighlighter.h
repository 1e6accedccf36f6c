#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTimer>
#include <memory>

class AudioData;
class TimingItem;
class QTextEdit;

// Marks the word being spoken in the script editor while the sound plays, and keeps it in
// view. The word is looked up from the player's own position on every tick of a short poll,
// so the mark stays with the sound when the output starts late, stalls or seeks; elapsed time
// counted here would drift away from it. The mark is one of the editor's extra selections:
// drawn over the text, it never enters the document, its formats or its undo history.
//
// Breaths and pauses mark no word, and neither does a word the build could not find in the
// text; while one of them plays nothing is marked.
class SpokenWordHighlighter : public QObject {
    Q_OBJECT
public:
    static constexpr int pollMilliseconds = 30;
    // Tells the mark apart from any other extra selection of the editor.
    static constexpr int MarkProperty = QTextFormat::UserProperty + 16;

    explicit SpokenWordHighlighter(QTextEdit* editor, QObject* parent = nullptr);

    // Follows the sound's player from now until it stops playing, the sound stops matching
    // the text, the sound goes away or stop() is called. The timing list's positions must be
    // the editor's (AudioData::convertTimingItemsIndexes).
    void follow(const std::shared_ptr<AudioData>& audio);
    // Takes the mark away and follows nothing.
    void stop();

    // The timing item being spoken `milliseconds` into the sound: the last one that starts
    // at or before that time (the list is in time order); -1 before the first one.
    static qsizetype itemAt(const QList<TimingItem>& timingList, double milliseconds);
    // How the mark is drawn: a yellow ground with black text, painted over the user's
    // selection, so the word reads the same inside and outside it.
    static QTextCharFormat markFormat();

private:
    void poll();
    void showItem(qsizetype index);
    void setMark(int start, int end);
    void scrollIntoView(int start, int end);

    QPointer<QTextEdit> m_editor;
    std::weak_ptr<AudioData> m_audio;
    QMetaObject::Connection m_finished;
    QTimer m_poll;
    qsizetype m_shownItem = -1;
    bool m_marked = false;
};
