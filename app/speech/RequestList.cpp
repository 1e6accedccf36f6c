/*
 * Builds the request list once, in the constructor, from the editor text and the document's text
 * storage. The storage's runs become fragments that cover the text without holes, the fragments
 * are grouped into segments by voice change, breath and pause, and each segment's SSML texts
 * become requests. The lexicon comes last, because it reads the finished text of a request and
 * passes over those that a recording replaces. Document and storage are reached through one weak
 * controller pointer, and without them the list stays empty.
 */
#include "app/speech/RequestList.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/speech/BreathTable.h"
#include "app/speech/LexiconParts.h"
#include "app/speech/VoiceChangeData.h"
#include "app/speech/VoiceTable.h"
#include "framework/data/RegexUtilities.h"

#include <QRegularExpression>

namespace {
enum SegmentKind : qint32 { SegmentVoice = 1, SegmentBreath = 2, SegmentPause = 3 };

// Gives the token's position as text, ready to be a digit of a breath key. The comparison is
// exact, so a token in another letter case yields nullopt.
std::optional<QString> indexOf(const QString& token, std::initializer_list<const char*> tokens)
{
    int index = 0;
    for (const char* t : tokens) {
        if (token == QLatin1String(t))
            return QString::number(index);
        ++index;
    }
    return std::nullopt;
}
} // namespace

RequestList::RequestList(const QString& text, VocalyneData* data, const BreathTable* breaths,
                         const std::optional<QString>& buildId)
    : m_text(text), m_breaths(breaths ? breaths : &BreathTable::shared()), m_buildId(buildId)
{
    if (data)
        m_controller = data->controller();
    createRequests();
}

RequestList::~RequestList() = default;

VocalyneData* RequestList::data() const
{
    return m_controller ? m_controller->data() : nullptr;
}

void RequestList::createRequests()
{
    // A non-null data() proves that m_controller is set, so the storage can be asked for without
    // another null test.
    if (!data() || !m_controller->textStorage())
        return;
    const std::vector<Fragment> fragments = getFragmentsList(m_text);
    populateRequestList(splitByVoices(fragments, m_text));
    applyLexicon(*data());
}

void RequestList::applyLexicon(const VocalyneData& document)
{
    auto parts = std::make_shared<const LexiconParts>(LexiconParts::forDocument(document));
    if (parts->isEmpty())
        return;
    // Set only when the parts are not empty; otherwise m_lexicon stays null and the requests keep
    // their empty lexicon names.
    m_lexicon = std::move(parts);
    const QStringList names = m_lexicon->names();
    for (RequestData& request : m_requests) {
        if (request.breathAudio)
            continue; // a recording stands in: nothing is sent
        request.lexiconNames = names;
        request.pronunciations = m_lexicon->pronunciationsFor(request.text);
    }
}

// Lists the markers alone, without the blank fragments that getFragmentsList puts between them.
std::vector<RequestList::Fragment> RequestList::getAttachments() const
{
    std::vector<Fragment> items;
    const TextStorage* storage = m_controller ? m_controller->textStorage() : nullptr;
    if (!storage)
        return items;
    storage->enumerateRuns({0, storage->length()}, [&](const TextRun& run) {
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
            items.push_back(ActiveStyleItem::attachmentItem(run.range, marker, m_controller));
        return true;
    });
    return items;
}

// The applied-style table is derived from the text's style marks, so the fragments are
// read from those marks directly: every character then belongs to exactly one fragment,
// in the style its own mark names, even where the table's ranges have come to overlap.
std::vector<RequestList::Fragment> RequestList::getFragmentsList(const QString& text) const
{
    std::vector<Fragment> fragments;
    VocalyneData* document = data();
    const TextStorage* storage = m_controller ? m_controller->textStorage() : nullptr;
    if (!document || !storage)
        return fragments;
    // The runs come from the storage and the text from the caller; the shorter length keeps every
    // range inside both.
    const int length = std::min<int>(storage->length(), int(text.size()));

    // Text before cursor is already covered. appendItem first fills the stretch up to its item
    // with a blank fragment, even one of length zero, so the list never begins with a styled or
    // marker fragment. Two letters, a marker and three letters give {0, 2}, {2, 1} and {3, 3} as
    // start and length.
    int cursor = 0;
    auto appendItem = [&](const Fragment& item) {
        fragments.push_back(ActiveStyleItem::blank({cursor, item->range().location - cursor}, m_controller));
        fragments.push_back(item);
        cursor = item->range().end();
    };

    // Styled stretches may come as several runs (formats differing in other ways); they are
    // joined while their style stays the same.
    QString styleId;
    TextRange styled;
    auto flushStyle = [&]() {
        if (styled.length > 0) {
            if (const std::shared_ptr<StyleItem> style = document->lookupStyle(styleId))
                appendItem(std::make_shared<ActiveStyleItem>(*style, styled, m_controller));
        }
        styled = {};
        styleId.clear();
    };

    storage->enumerateRuns({0, length}, [&](const TextRun& run) {
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment)) {
            // The open stretch goes in first, because appendItem measures the gap from cursor:
            // with the marker first, the stretch would be swallowed by the blank gap.
            flushStyle();
            appendItem(ActiveStyleItem::attachmentItem(run.range, marker, m_controller));
        } else if (!run.audioStyle.isNull() && document->lookupStyle(run.audioStyle)) {
            // Runs {0, 4} and {4, 3} of one style join to {0, 7}. Another style, or a start that
            // is not the stretch's end, closes the stretch first.
            if (styled.length > 0 && (run.audioStyle != styleId || styled.end() != run.range.location))
                flushStyle();
            if (styled.length == 0) {
                styled = run.range;
                styleId = run.audioStyle;
            } else {
                styled.length += run.range.length;
            }
        } else {
            // Plain text, or a style the document does not know, adds nothing here. cursor stays
            // put, so the run falls into the next blank gap.
            flushStyle();
        }
        return true;
    });
    flushStyle();
    if (cursor < length)
        fragments.push_back(ActiveStyleItem::blank({cursor, length - cursor}, m_controller));
    return fragments;
}

// Opens a segment with at most one fragment in it. For SegmentVoice only the range is passed on,
// not the fragment's style, which fits splitByVoices because the first fragment from
// getFragmentsList is a blank one. A zero-length range leaves the list empty.
RequestList::Segment RequestList::changeVoice(const Fragment& fragment, const VoiceTableItem* voice, qint32 kind,
                                              const QString& text) const
{
    // Only a voice change chooses a segment style; pause and breath markers never do.
    const InlineAttachment* marker = fragment->isVoiceChange() ? fragment->attachment().get() : nullptr;
    auto segment =
        std::make_shared<VoiceChangeData>(marker, voice ? voice->pollyEngine() : 0, text, data(), m_buildId);
    if (voice) // an unknown voice keeps the code the document gives, for the check to name
        segment->setVoice(voice->voiceId());
    switch (kind) {
    case SegmentVoice:
        if (fragment->range().length > 0)
            segment->fragmentList().push_back(ActiveStyleItem::blank(fragment->range(), m_controller));
        break;
    case SegmentBreath:
        segment->fragmentList().push_back(ActiveStyleItem::breath(*fragment, m_controller));
        break;
    case SegmentPause:
        segment->fragmentList().push_back(ActiveStyleItem::pause(*fragment, m_controller));
        break;
    }
    return segment;
}

// Keeps two things while walking the fragments: the voice in force, at first the document's, and
// the segment that takes further text. Segments are shared pointers, so a fragment added to
// current also reaches the entry already in the list.
std::vector<RequestList::Segment> RequestList::splitByVoices(const std::vector<Fragment>& fragments,
                                                             const QString& text) const
{
    std::vector<Segment> segments;
    const VocalyneData* document = data();
    if (!document)
        return segments;
    const VoiceTable& voices = VoiceTable::shared();
    const VoiceTableItem* voice = voices.lookupVoice(document->voice());
    Segment current;
    for (const Fragment& fragment : fragments) {
        if (fragment->isVoiceChange()) {
            voice = voices.lookupVoice(fragment->attachment()->voiceId());
            current = changeVoice(fragment, voice, SegmentVoice, text);
            segments.push_back(current);
        } else if (fragment->isBreath() || fragment->isPause()) {
            segments.push_back(changeVoice(fragment, voice, fragment->isBreath() ? SegmentBreath : SegmentPause, text));
            // The marker has its own segment, so the text after it needs a fresh one in the same
            // voice; added to the earlier segment, it would be spoken before the marker.
            current = changeVoice(ActiveStyleItem::blank({0, 0}, m_controller), voice, SegmentVoice, text);
            if (voice)
                current->updateWithVoiceItem(*voice);
            segments.push_back(current);
        } else if (current) {
            current->fragmentList().push_back(fragment);
        } else {
            current = changeVoice(fragment, voice, SegmentVoice, text);
            segments.push_back(current);
        }
    }
    removeEmptyVoiceChanges(segments);
    return segments;
}

// Drops segments that got no fragment, such as the one opened after a pause that ends the text, or
// the one made for the zero-length gap before a marker at the very start. The test counts
// fragments, not characters.
void RequestList::removeEmptyVoiceChanges(std::vector<Segment>& segments)
{
    std::erase_if(segments, [](const Segment& segment) { return segment->fragmentList().empty(); });
}

void RequestList::populateRequestList(const std::vector<Segment>& segments)
{
    m_requests.reserve(m_requests.size() + segments.size()); // a segment makes one request or more
    for (const Segment& segment : segments)
        createRequests(*segment);
}

// Texts and starts are matched by index; a text without a start gets -1.
void RequestList::createRequests(VoiceChangeData& segment)
{
    const QStringList texts = segment.generateSsml();
    const std::vector<int>& starts = segment.ssmlTextStarts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        m_requests.push_back(createDataRequest(texts[i], segment, PollyCode::FormatPcm));
        m_requests.back().textStart = size_t(i) < starts.size() ? starts[size_t(i)] : -1;
    }
}

// Looks the voice up again by the segment's code. An unknown voice leaves that code in the
// request, with language 0. Having a breath key does not ensure a recording: breathAudio is
// whatever the table returns for the key.
RequestData RequestList::createDataRequest(const QString& ssml, const VoiceChangeData& segment, PollyCode::OutputFormat format) const
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(segment.voice());
    RequestData request;
    request.voiceId = voice ? voice->voiceId() : segment.voice();
    request.engine = segment.engine();
    request.languageCode = voice ? voice->languageCode() : 0;
    request.outputFormat = format;
    request.text = ssml;
    request.breath = !segment.fragmentList().empty() && segment.fragmentList().front()->isBreath();
    if (!request.breath)
        return request; // a breath typed into prose is spoken with its words, never replaced
    if (const std::optional<QString> key = isBreathSSML(ssml, voice ? voice->pollyGender() : 0)) {
        request.breathKey = key;
        if (m_breaths)
            request.breathAudio = m_breaths->breath(*key);
    }
    return request;
}

// The pattern needs both attributes, duration first. It ignores letter case, but the token lookups
// after it do not. For a male voice, x-long is 4 and x-soft is 0, which gives "m40"; a gender code
// other than GenderMale yields "f".
std::optional<QString> RequestList::isBreathSSML(const QString& ssml, qint32 gender)
{
    static const QRegularExpression breath(QStringLiteral("amazon:breath duration=\"(.*?)\" volume=\"(.*?)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringList captures = getCaptureItemsWithString(breath, ssml);
    if (captures.size() != 2)
        return std::nullopt;
    const std::optional<QString> duration = lookupBreathDurationIndex(captures[0]);
    const std::optional<QString> volume = lookupBreathVolumeIndex(captures[1]);
    if (!duration || !volume)
        return std::nullopt;
    const QString gen = gender == PollyCode::GenderMale ? QStringLiteral("m") : QStringLiteral("f");
    return gen + *duration + *volume;
}

// The position in the list is the digit in the key, so a new order here or in the volume list
// would make keys name other recordings.
std::optional<QString> RequestList::lookupBreathDurationIndex(const QString& token)
{
    return indexOf(token, {"x-short", "short", "medium", "long", "x-long"});
}

std::optional<QString> RequestList::lookupBreathVolumeIndex(const QString& token)
{
    return indexOf(token, {"x-soft", "soft", "medium", "loud", "x-loud"});
}
