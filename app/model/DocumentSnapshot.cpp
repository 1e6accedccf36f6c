/*
 * Copies a document's text, runs, settings and styles in the constructor, then turns those copies
 * into file bytes on request. The constructor is where the live document is read; fileBytes and
 * its two helpers work from the members alone. Both helpers walk the same run list: one writes the
 * text as encoded lines, the other folds the style marks into the applied-style table.
 */
#include "app/model/DocumentSnapshot.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/EditorContents.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"

DocumentSnapshot::DocumentSnapshot(const VocalyneData& data)
    : m_voice(data.voice())
    , m_outputFormat(data.outputFormat())
    , m_sampleRate(data.outputSampleRate())
    , m_documentStyle(data.documentStyle()->clone())
    , m_lexicon(data.lexicon())
{
    m_userStyles.reserve(data.userStyles().size());
    // Cloned rather than shared, so a later edit of a live style cannot reach the bytes.
    for (const auto& style : data.userStyles())
        m_userStyles.push_back(style->clone());
    m_stylesById.insert(m_documentStyle->ID(), m_documentStyle);
    for (const auto& style : m_userStyles)
        m_stylesById.insert(style->ID(), style);

    const TextStorage* storage = data.getTextStorage();
    // Without a text the runs stay empty, and fileBytes still writes the settings and styles.
    if (!storage)
        return;
    m_rawText = storage->rawString();
    storage->enumerateRuns({0, storage->length()}, [this](const TextRun& run) {
        Run copy{run.range, run.audioStyle, std::nullopt};
        // A style mark wins over an attachment on the same run: such a run gets no marker values.
        if (run.audioStyle.isNull())
            if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
                copy.marker = marker->values();
        m_runs.push_back(std::move(copy));
        return true;
    });
}

QByteArray DocumentSnapshot::fileBytes() const
{
    return VocalyneData::encodeFile({m_voice, m_outputFormat, m_sampleRate, m_documentStyle.get(), &m_userStyles,
                                     contentsLines(TextStorage::plainFromRaw(m_rawText)), appliedStyleLines(), &m_lexicon});
}

// As EditorContents encodes the whole text.
QByteArray DocumentSnapshot::contentsLines(const QString& text) const
{
    QByteArray lines;
    for (const Run& run : m_runs) {
        // The ranges were taken on the raw text, so they fit this one only while the conversion to
        // plain text keeps every character position.
        const QString piece = text.mid(run.range.location, run.range.length);
        if (const auto style = m_stylesById.value(run.styleId); style && !run.styleId.isNull())
            EditorContents::appendStyledLine(lines, *style, piece);
        else if (run.marker)
            EditorContents::appendMarkerLines(lines, *run.marker, run.range.length);
        else
            EditorContents::appendTextLine(lines, piece);
    }
    return lines.trimmed();
}

// As the table is rebuilt from the marks: adjacent runs of one style are one item, and marks
// naming no style of the document get none.
QByteArray DocumentSnapshot::appliedStyleLines() const
{
    std::vector<std::pair<QString, TextRange>> marks;
    for (const Run& run : m_runs) {
        if (run.styleId.isNull())
            continue;
        // Runs {0, 4} and {4, 3} of one style become {0, 7}; with a gap between them they stay two
        // items.
        if (!marks.empty() && marks.back().first == run.styleId && marks.back().second.end() == run.range.location)
            marks.back().second.length += run.range.length;
        else
            marks.emplace_back(run.styleId, run.range);
    }
    QByteArray lines;
    for (const auto& [styleId, range] : marks)
        if (const auto style = m_stylesById.value(styleId)) {
            const ActiveStyleItem item(*style, range, nullptr);
            VocalyneData::appendAppliedStyleLine(lines, item.getStyleHash(), item);
        }
    return lines;
}
