#pragma once

#include "app/model/InlineAttachment.h"
#include "app/speech/lexicon/PronunciationLexicon.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class StyleItem;
class VocalyneData;

// A document as it stands at one moment, in plain values that nothing else changes: its text,
// the runs of its style marks and markers, and its settings and styles. Taking one copies the
// text and reads the run list, which the main thread can afford between two keystrokes even
// on the largest scripts; making the file bytes from it (keyed archives, XML, compression,
// Base64) is the costly part and may run on any thread, while the document goes on changing.
//
// The bytes are those a save writes at that moment: the applied-style table is read from the
// text's marks, as the window does before it saves.
class DocumentSnapshot {
public:
    explicit DocumentSnapshot(const VocalyneData& data);

    QByteArray fileBytes() const;

private:
    struct Run {
        TextRange range;
        QString styleId;                              // null when the run carries no mark
        std::optional<InlineAttachment::Values> marker; // set for a run of markers
    };

    QByteArray contentsLines(const QString& text) const;
    QByteArray appliedStyleLines() const;

    qint32 m_voice;
    qint32 m_outputFormat;
    qint32 m_sampleRate;
    std::shared_ptr<StyleItem> m_documentStyle;
    std::vector<std::shared_ptr<StyleItem>> m_userStyles;
    PronunciationLexicon m_lexicon;
    // The styles the marks name, by identifier; a mark naming none of the document's is absent.
    QHash<QString, std::shared_ptr<StyleItem>> m_stylesById;
    QString m_rawText; // block separators become line breaks on the writer's thread
    std::vector<Run> m_runs;
};
