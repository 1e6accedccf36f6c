/*
 * Cuts a script's lexicon into the pieces the service accepts and explains what is wrong with
 * them. The constructor does the cutting once and records which run of entries each piece holds;
 * the other methods only read that. Problems can be listed before sending, and after a refusal the
 * same entry runs lead from the refused piece back to the entries a writer can correct. A separate
 * digest shows which pronunciations touch a given text.
 */
#include "app/speech/LexiconParts.h"

#include "app/model/VocalyneData.h"
#include "app/speech/DocumentLexicon.h"

#include <QCryptographicHash>

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

QString entryProblem(const PronunciationLexicon& lexicon, int index)
{
    // The index counts from 0, but the message counts from 1, as a writer would.
    const LexiconEntry& entry = lexicon.entries()[index];
    const QStringList problems = lexicon.problems(entry);
    return problems.isEmpty() ? QString()
                              : QStringLiteral("Entry %1 (%2): %3")
                                    .arg(index + 1)
                                    .arg(quoted(entry.grapheme), problems.join(QLatin1Char(' ')));
}

} // namespace

LexiconParts::LexiconParts(const PronunciationLexicon& lexicon, const QString& voiceLanguage)
    : m_lexicon(lexicon)
    , m_language(lexicon.language().isEmpty() ? voiceLanguage : lexicon.language())
{
    // m_language must be set by now, as the split writes it into the documents. On failure
    // m_splitError tells why and m_parts stays empty, so the error text, not the empty list, marks
    // the lexicon as unsendable.
    const std::optional<QList<QByteArray>> documents =
        lexicon.split(m_language, PronunciationLexicon::maxServiceCharacters, &m_splitError);
    if (!documents)
        return;
    int first = 0;
    for (const QByteArray& pls : *documents) {
        // One lexeme an entry; a written form's own "<" is escaped.
        const int count = int(pls.count("<lexeme>"));
        // Runs follow one another without gaps: documents of 40 and 25 lexemes give a part
        // starting at 0 with 40 entries and one starting at 40 with 25.
        m_parts.append({PronunciationLexicon::serviceName(pls), pls, first, count});
        first += count;
    }
}

LexiconParts LexiconParts::forDocument(const VocalyneData& document)
{
    // A document without entries gets a default object, with no parts, no problems and an empty
    // language, whatever its voice.
    if (document.lexicon().isEmpty())
        return LexiconParts();
    return LexiconParts(document.lexicon(), DocumentLexicon::language(document));
}

QStringList LexiconParts::names() const
{
    QStringList names;
    for (const Part& part : m_parts)
        names << part.name;
    return names;
}

QStringList LexiconParts::problems() const
{
    QStringList found;
    if (!m_splitError.isEmpty())
        found << m_splitError;
    if (m_parts.size() > PronunciationLexicon::maxLexiconsPerRequest) {
        qsizetype characters = 0;
        for (const Part& part : m_parts)
            characters += PronunciationLexicon::characterCount(part.pls);
        found << QStringLiteral("The pronunciation lexicon needs %1 lexicons of the service (%2 characters); a "
                                "request can use at most %3 of %4 characters each.")
                     .arg(m_parts.size())
                     .arg(characters)
                     .arg(PronunciationLexicon::maxLexiconsPerRequest)
                     .arg(PronunciationLexicon::maxServiceCharacters);
    }
    for (int i = 0; i < m_lexicon.entries().size(); ++i) {
        const QString problem = entryProblem(m_lexicon, i);
        if (!problem.isEmpty())
            found << problem;
    }
    return found;
}

QByteArray LexiconParts::pronunciationsFor(const QString& text) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool any = false;
    for (const LexiconEntry& entry : m_lexicon.entries()) {
        // The text may be markup, where a written form such as "AT&T" stands as "AT&amp;T", so
        // both spellings are looked for.
        const QString escaped = entry.grapheme.toHtmlEscaped();
        if (entry.grapheme.isEmpty()
            || (!text.contains(entry.grapheme, Qt::CaseInsensitive) && !text.contains(escaped, Qt::CaseInsensitive)))
            continue;
        // Language and alphabet enter the digest only with the first matching entry. A change to
        // either therefore alters the digests of texts the lexicon touches and leaves the others
        // empty.
        if (!any)
            hash.addData((m_lexicon.alphabet() + QLatin1Char('\n') + m_language + QLatin1Char('\n')).toUtf8());
        any = true;
        // The zero character separates the written form from the rest, and "p" or "a" keeps a
        // phoneme apart from a replacement text with the same letters.
        const QString line = entry.grapheme + QLatin1Char('\0') + (entry.isPhoneme() ? QLatin1Char('p') : QLatin1Char('a'))
            + entry.pronunciation() + QLatin1Char('\n');
        hash.addData(line.toUtf8());
    }
    return any ? hash.result().toHex() : QByteArray();
}

QString LexiconParts::refusalText(int index, const QString& code, const QString& serviceMessage) const
{
    QString text = QStringLiteral("The service refused the script's pronunciations (%1: %2).").arg(code, serviceMessage);
    // Language and alphabet belong to the whole lexicon, so these two refusals name no entry.
    if (code == QLatin1String("UnsupportedPlsLanguageException"))
        return text + QStringLiteral(" The lexicon's language is %1.").arg(quoted(m_language));
    if (code == QLatin1String("UnsupportedPlsAlphabetException"))
        return text + QStringLiteral(" The lexicon's alphabet is %1.").arg(quoted(m_lexicon.alphabet()));
    // An index that matches no part still gives the service's own message.
    if (index < 0 || index >= m_parts.size())
        return text;
    const Part& part = m_parts[index];
    // The first entry in this part that breaks a known rule is taken as the likely cause; only
    // when there is none does the text fall back to the part's range.
    for (int i = part.firstEntry; i < part.firstEntry + part.entryCount; ++i) {
        const QString problem = entryProblem(m_lexicon, i);
        if (!problem.isEmpty())
            return text + QLatin1Char(' ') + problem;
    }
    if (part.entryCount == 0)
        return text;
    const auto grapheme = [this](int i) { return quoted(m_lexicon.entries()[i].grapheme); };
    if (part.entryCount == 1)
        return text + QStringLiteral(" It concerns entry %1 (%2).").arg(part.firstEntry + 1).arg(grapheme(part.firstEntry));
    // With firstEntry 40 and entryCount 25 the last index is 64, and the message speaks of entries
    // 41 to 65.
    const int last = part.firstEntry + part.entryCount - 1;
    return text + QStringLiteral(" It concerns entries %1 (%2) to %3 (%4).")
                      .arg(part.firstEntry + 1)
                      .arg(grapheme(part.firstEntry))
                      .arg(last + 1)
                      .arg(grapheme(last));
}
