/*
 * Pulls a PLS document through one forward-only XML stream and gives either a complete lexicon or
 * nothing. After a size check the root element's attributes are taken, then each child is either
 * read as a lexeme or skipped. The alphabet has to be stored before the first lexeme, because
 * phonemes are compared with it. Entries gather in a separate list and enter the lexicon only once
 * the whole document has been read. A failure stores its message and returns false, which each
 * caller passes straight up.
 */
#include "app/speech/lexicon/PlsReader.h"

#include "app/speech/lexicon/PhoneticAlphabet.h"

namespace {

QString quoted(QStringView text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

} // namespace

std::optional<PronunciationLexicon> PlsReader::read(QString* error)
{
    bool ok = false;
    // The limit itself is still accepted: 1048576 bytes are read, one more is refused before any
    // parsing. The shift by 20 turns the limit into the 1 MB of the message.
    if (m_size > PronunciationLexicon::maxPlsSize)
        fail(QStringLiteral("The lexicon file is too large (more than %1 MB).")
                 .arg(PronunciationLexicon::maxPlsSize >> 20));
    else
        ok = readLexicon();
    if (!ok) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    m_lexicon.setEntries(m_entries);
    return m_lexicon;
}

// Keeps the first message, so a later failure on the way out cannot hide the cause. It always
// returns false, which lets callers write return fail(...).
bool PlsReader::fail(const QString& message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

// Empty input also ends as a premature end of document, hence the shared wording for cut off and
// empty.
bool PlsReader::failXml()
{
    return fail(m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                    ? QStringLiteral("The lexicon file is cut off or empty.")
                    : QStringLiteral("The lexicon file is not well-formed XML (line %1: %2).")
                          .arg(m_xml.lineNumber()).arg(m_xml.errorString()));
}

// Looks at the element the stream stands on now, so call it before reading further.
bool PlsReader::isPls() const
{
    return m_xml.namespaceUri() == PronunciationLexicon::plsNamespace;
}

bool PlsReader::readLexicon()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        // The declaration comes before the root element, so the document is refused before any
        // entity it declares could be expanded in an element's text.
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("The lexicon file has a document type declaration, which a "
                                       "pronunciation lexicon does not use."));
        case QXmlStreamReader::StartElement: {
            if (m_xml.name() != QLatin1String("lexicon") || !isPls())
                return fail(QStringLiteral("This is not a pronunciation lexicon (PLS 1.0): it starts with %1 "
                                           "instead of a PLS lexicon element.")
                                .arg(quoted(m_xml.qualifiedName())));
            const QXmlStreamAttributes attributes = m_xml.attributes();
            const QStringView version = attributes.value(QLatin1String("version"));
            // A missing version is accepted; only a different one is refused.
            if (!version.isEmpty() && version != QLatin1String("1.0"))
                return fail(QStringLiteral("The lexicon is of PLS version %1; only version 1.0 is read.")
                                .arg(quoted(version)));
            const QString alphabet = attributes.value(QLatin1String("alphabet")).toString();
            if (alphabet != PronunciationLexicon::ipa && alphabet != PronunciationLexicon::xSampa)
                return fail(alphabet.isEmpty()
                                ? QStringLiteral("The lexicon names no phonetic alphabet (ipa or x-sampa).")
                                : QStringLiteral("The lexicon's alphabet %1 is not one the service takes "
                                                 "(ipa or x-sampa).").arg(quoted(alphabet)));
            m_lexicon.setAlphabet(alphabet);
            m_lexicon.setLanguage(attributes.value(QLatin1String("http://www.w3.org/XML/1998/namespace"),
                                                   QLatin1String("lang")).toString());
            // Visits direct children only. It relies on each branch below leaving the stream on
            // the child's end tag; stopping earlier would make the loop take the child's end for
            // the lexicon's.
            while (m_xml.readNextStartElement()) {
                const QStringView name = m_xml.name();
                // The namespace is tested first, so a foreign element that happens to be called
                // lexeme is skipped rather than read.
                const bool ok = !isPls() ? skipElement()
                                : name == QLatin1String("lexeme") ? readLexeme()
                                : name == QLatin1String("meta") || name == QLatin1String("metadata")
                                    ? skipElement()
                                    : fail(QStringLiteral("The lexicon holds an element %1 that PLS 1.0 "
                                                          "does not have.").arg(quoted(name)));
                if (!ok)
                    return false;
            }
            // Leaves the switch, not the outer loop, which runs on to the end of the document and
            // so notices malformed content after the root.
            break;
        }
        default:
            break;
        }
    }
    // The child loop stops in the same way at the closing tag and at an XML error, so the two are
    // told apart here.
    return !m_xml.hasError() || failXml();
}

bool PlsReader::skipElement()
{
    m_xml.skipCurrentElement();
    return !m_xml.hasError() || failXml();
}

bool PlsReader::readLexeme()
{
    // Taken now because the stream will have moved on by the time a message needs the lexeme's
    // first line.
    const qint64 line = m_xml.lineNumber();
    QStringList graphemes;
    std::optional<LexiconEntry> chosen;
    bool chosenPreferred = false;
    while (m_xml.readNextStartElement()) {
        const QStringView name = m_xml.name();
        if (!isPls() || name == QLatin1String("example")) {
            if (!skipElement())
                return false;
        } else if (name == QLatin1String("grapheme")) {
            // Trimmed text may be empty and still counts as a grapheme;
            // PronunciationLexicon::problems reports it later.
            graphemes.append(m_xml.readElementText().trimmed());
        } else if (name == QLatin1String("alias") || name == QLatin1String("phoneme")) {
            QString text;
            bool preferred = false;
            bool isPhoneme = false;
            if (!readPronunciation(&text, &preferred, &isPhoneme))
                return false;
            // The first pronunciation is replaced only by the first preferred one. With alias A,
            // then phoneme B and alias C both marked prefer="true", B replaces A and C is ignored.
            if (!chosen || (preferred && !chosenPreferred)) {
                chosen = isPhoneme ? LexiconEntry::withPhoneme(QString(), text) : LexiconEntry::withAlias(QString(), text);
                chosenPreferred = preferred;
            }
        } else {
            return fail(QStringLiteral("A lexeme (line %1) holds an element %2 that PLS 1.0 does not have.")
                            .arg(line).arg(quoted(name)));
        }
        // Catches errors from readElementText, such as a child element inside a grapheme, alias or
        // phoneme, which return text without signalling failure themselves.
        if (m_xml.hasError())
            return failXml();
    }
    if (m_xml.hasError())
        return failXml();
    if (graphemes.isEmpty())
        return fail(QStringLiteral("A lexeme (line %1) has no written form (grapheme).").arg(line));
    if (!chosen)
        return fail(QStringLiteral("The lexeme for %1 (line %2) has no alias or phoneme.")
                        .arg(quoted(graphemes.first())).arg(line));
    // The chosen pronunciation was built without a grapheme and is copied for each one: two
    // graphemes with one alias give two neighbouring entries, in document order.
    for (const QString& grapheme : graphemes) {
        LexiconEntry entry = *chosen;
        entry.grapheme = grapheme;
        m_entries.append(entry);
    }
    return true;
}

// Expects the stream on an alias or phoneme start tag and leaves it on the end tag. True does not
// rule out an XML error in the text; readLexeme checks for that afterwards.
bool PlsReader::readPronunciation(QString* text, bool* preferred, bool* isPhoneme)
{
    // Attributes must be fetched before readElementText moves the stream past the start tag.
    const QXmlStreamAttributes attributes = m_xml.attributes();
    *isPhoneme = m_xml.name() == QLatin1String("phoneme");
    *preferred = attributes.value(QLatin1String("prefer")) == QLatin1String("true");
    const QStringView alphabet = attributes.value(QLatin1String("alphabet"));
    // A phoneme without its own alphabet takes the lexicon's; the attribute is ignored on an
    // alias.
    if (*isPhoneme && !alphabet.isEmpty() && alphabet != m_lexicon.alphabet())
        return fail(QStringLiteral("A phoneme (line %1) is written in %2 while the lexicon uses %3; "
                                   "a lexicon here keeps one alphabet.")
                        .arg(m_xml.lineNumber())
                        .arg(PhoneticAlphabet::displayName(alphabet.toString()),
                             PhoneticAlphabet::displayName(m_lexicon.alphabet())));
    *text = m_xml.readElementText().trimmed();
    return true;
}
