#pragma once

#include "app/speech/RequestData.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ActiveStyleItem;
class LexiconParts;
class BreathTable;
class DocumentHost;
class VocalyneData;
class VoiceChangeData;
class VoiceTableItem;

// The synthesis requests of one build, in send order: the document text cut into voice
// segments (a voice change starts one; every pause and breath is one of its own), each
// segment's SSML cut into texts the service accepts. Complete when constructed; read-only
// after, so the audio and speech-mark passes may read it from their threads at once.
class RequestList {
public:
    using Fragment = std::shared_ptr<ActiveStyleItem>;
    using Segment = std::shared_ptr<VoiceChangeData>;

    // `text` is the editor text the build starts from, markers included as U+FFFC. The
    // breath recordings come from the shared table unless one is given; the build
    // identifier that names every text's mark is the document's current one unless given.
    RequestList(const QString& text, VocalyneData* data, const BreathTable* breaths = nullptr,
                const std::optional<QString>& buildId = std::nullopt);
    ~RequestList();

    const std::vector<RequestData>& requests() const { return m_requests; }
    const QString& text() const { return m_text; }
    VocalyneData* data() const; // null once the document is gone
    // The document's lexicon as the service's lexicons, which every request names; null
    // when the document has none.
    std::shared_ptr<const LexiconParts> lexiconParts() const { return m_lexicon; }

    // The steps of the cut, in the order the constructor runs them.
    std::vector<Fragment> getFragmentsList(const QString& text) const;
    std::vector<Fragment> getAttachments() const;
    std::vector<Segment> splitByVoices(const std::vector<Fragment>& fragments, const QString& text) const;
    static void removeEmptyVoiceChanges(std::vector<Segment>& segments);
    void populateRequestList(const std::vector<Segment>& segments);

    // The breath key of a breath request's SSML ("f22"), or none for any other SSML.
    static std::optional<QString> isBreathSSML(const QString& ssml, qint32 gender);
    static std::optional<QString> lookupBreathDurationIndex(const QString& token);
    static std::optional<QString> lookupBreathVolumeIndex(const QString& token);

private:
    void createRequests();
    // Names the lexicon's parts in every request that is sent, with the entries its text bears on.
    void applyLexicon(const VocalyneData& document);
    void createRequests(VoiceChangeData& segment);
    RequestData createDataRequest(const QString& ssml, const VoiceChangeData& segment, PollyCode::OutputFormat format) const;
    Segment changeVoice(const Fragment& fragment, const VoiceTableItem* voice, qint32 kind, const QString& text) const;

    QString m_text;
    std::vector<RequestData> m_requests;
    QPointer<DocumentHost> m_controller;
    const BreathTable* m_breaths = nullptr;
    std::optional<QString> m_buildId;
    std::shared_ptr<const LexiconParts> m_lexicon;
};
