#pragma once

#include "app/speech/lexicon/PronunciationLexicon.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A script's pronunciation lexicon as a build sends it: the service's lexicons of at most
// 4,000 characters each, in entry order, each under the name its content gives it, and
// which entries each one holds. What the service would refuse is known before anything is
// sent. Read-only once made; any thread may read it.
class VocalyneData;

class LexiconParts {
public:
    struct Part {
        QString name;
        QByteArray pls;
        int firstEntry = 0;
        int entryCount = 0;
    };

    LexiconParts() = default;
    // The lexicon in its own language when it has one, else in `voiceLanguage`.
    LexiconParts(const PronunciationLexicon& lexicon, const QString& voiceLanguage);
    // The document's lexicon, in its own language or else its voice's.
    static LexiconParts forDocument(const VocalyneData& document);

    bool isEmpty() const { return m_lexicon.isEmpty(); }
    const QList<Part>& parts() const { return m_parts; }
    QStringList names() const;
    const QString& language() const { return m_language; }
    const PronunciationLexicon& lexicon() const { return m_lexicon; }

    // What the service would refuse, in plain words, one line each: an entry that cannot fit
    // in a lexicon, more lexicons than a request may name, and every entry's own problems.
    QStringList problems() const;
    // Whether the parts can be sent at all (every entry fits, at most five lexicons).
    bool isSendable() const { return m_splitError.isEmpty() && m_parts.size() <= PronunciationLexicon::maxLexiconsPerRequest; }

    // A digest of what the lexicon does to a request's text: its language and alphabet and
    // the entries whose written form occurs in the text (in any case), in lexicon order.
    // Empty when no entry's written form occurs there.
    QByteArray pronunciationsFor(const QString& text) const;

    // The service's refusal of part `index` in a writer's words, naming the entry it most
    // likely concerns.
    QString refusalText(int index, const QString& code, const QString& serviceMessage) const;

private:
    PronunciationLexicon m_lexicon;
    QString m_language;
    QList<Part> m_parts;
    QString m_splitError;
};
