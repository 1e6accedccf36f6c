#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class ActiveStyleItem;
class DocumentHost;
class InlineAttachment;
class StyleItem;
class VocalyneData;
class VoiceTableItem;

// One voice segment of a build: text spoken by one voice, or one pause or breath. Turns
// its fragments into the SSML texts of its requests, each within the service's length
// limit where a line break, sentence end or "@@@" allows a cut, else between words.
class VoiceChangeData {
public:
    // Longest SSML text a request may carry, prefix and suffix included.
    static constexpr int RequestLimit = 2950;
    // Typed elements nested deeper than this are not markup but prose (no script needs them,
    // and each cut text would reopen every one).
    static constexpr int maxTypedNesting = 32;

    // A voice-change marker gives the voice and the segment style; without one the
    // segment speaks in the document's voice with no style of its own. Every text starts
    // with a mark named by the build identifier: the document's current one unless given.
    VoiceChangeData(const InlineAttachment* marker, qint32 engine, const QString& text, VocalyneData* data,
                    const std::optional<QString>& buildId = std::nullopt);

    void updateWithVoiceItem(const VoiceTableItem& item);
    // `text` wrapped in the style's tags, in the nesting order of the voice's engine.
    QString generateStyleFragment(const StyleItem* style, const QString& text) const;
    // The segment's SSML texts, in order; none when the segment says nothing.
    QStringList generateSsml();
    // Where in the editor text each SSML text of the last generateSsml() starts: the first
    // character it speaks, or the marker it stands for.
    const std::vector<int>& ssmlTextStarts() const { return m_textStarts; }
    // Gives every pause and breath marker of the segment this segment's voice.
    void updateVoiceIds();

    // Cuts SSML into tokens: whole tags and comments, "\r", " ", sentence ends (terminal
    // marks with their closing quotes or brackets, followed by white space, a tag or the end)
    // and the runs of text between them. The tokens are views into `ssml`.
    static std::vector<QStringView> tokenViews(const QString& ssml);
    // The text of one fragment as XML content that the service reads. Typed markup stays
    // markup where it is a comment or a well-formed tag of the service's SSML elements,
    // empty or paired with its end tag inside the same text, properly nested. Every other
    // "<" and ">", and "&" that starts no reference XML knows, is escaped, so prose such as
    // "R&D", "x < 3" or "<b>" reaches the service as text; characters XML cannot carry
    // become spaces.
    static QString escapeProse(const QString& text);

    qint32 voice() const { return m_voice; }
    void setVoice(qint32 voice) { m_voice = voice; }
    qint32 engine() const { return m_engine; }
    void setEngine(qint32 engine) { m_engine = engine; }
    const QString& prefix() const { return m_prefix; }
    const QString& suffix() const { return m_suffix; }
    const std::shared_ptr<StyleItem>& style() const { return m_style; }
    const QString& text() const { return m_text; }
    VocalyneData* data() const;
    std::vector<std::shared_ptr<ActiveStyleItem>>& fragmentList() { return m_fragmentList; }
    const std::vector<std::shared_ptr<ActiveStyleItem>>& fragmentList() const { return m_fragmentList; }

private:
    // The tags a style wraps text in: its fragment of any text is opening + text + closing.
    struct StyleTags {
        QString opening;
        QString closing;
    };
    StyleTags styleTags(const StyleItem* style) const;
    void generatePrefixAndSuffix(const QString& buildId);
    // `starts` receives the offset in the cut text where each chunk's tokens begin.
    QStringList chunk(const std::vector<QStringView>& tokens, const QString& text,
                      std::vector<qsizetype>* starts = nullptr) const;

    qint32 m_voice = 0;
    qint32 m_engine = 0;
    QPointer<DocumentHost> m_controller;
    std::shared_ptr<StyleItem> m_style;
    QString m_prefix;
    QString m_suffix;
    std::vector<std::shared_ptr<ActiveStyleItem>> m_fragmentList;
    QString m_text;
    std::vector<int> m_textStarts;
};
