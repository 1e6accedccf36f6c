/*
 * Turns the text of a lexicon into a PlsLexicon in one forward pass over the XML, or into the
 * first refusal met. The size and the ban on document type declarations are settled on the raw
 * text, before a reader exists. The root then fixes the alphabet and the language, and the lexemes
 * after it take that alphabet as their default. One stream reader is handed on from step to step,
 * so each must leave it where the next expects it. A refusal comes back as false or nullopt with
 * the caller's error filled in, and the partly read lexicon is dropped.
 */
#include "tools/polly-local/PlsLexicon.h"

#include "tools/polly-local/VoiceCatalogue.h"

#include <QXmlStreamReader>

namespace {

ServiceError refusal(const char* code, const QString& message, const QString& detail = {})
{
    return ServiceError{400, code, message, detail};
}

// The detail goes out twice: inside the message for the client, and alone for the server's log
// line.
ServiceError invalid(const QString& detail)
{
    return refusal("InvalidLexiconException", QStringLiteral("Lexicon is not a valid PLS document: %1").arg(detail),
                   detail);
}

// Counts whole Unicode characters, not QString's UTF-16 units: a character outside the basic plane
// takes two units but counts as one, so it does not use up a limit twice as fast.
qsizetype codePoints(const QString& s)
{
    return s.toUcs4().size();
}

bool isAlphabet(const QString& alphabet)
{
    return alphabet == QLatin1String("ipa") || alphabet == QLatin1String("x-sampa");
}

// Reads one <lexeme>; the reader stands on its start. Elements PLS allows besides the
// written forms and pronunciations (<example>) are skipped.
bool readLexeme(QXmlStreamReader& reader, const QString& alphabet, PlsLexicon::Lexeme& lexeme, ServiceError& error)
{
    const QString ns = QLatin1String(PlsLexicon::namespaceUri);
    // Each branch that goes on reads its child through to the end tag. The loop therefore ends at
    // the lexeme's own end tag, or at broken XML.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (reader.namespaceUri() != ns) {
            error = invalid(QStringLiteral("element <%1> outside the PLS namespace").arg(name));
            return false;
        }
        if (name == QLatin1String("grapheme")) {
            const QString text = reader.readElementText().trimmed();
            if (text.isEmpty()) {
                error = invalid(QStringLiteral("an empty <grapheme>"));
                return false;
            }
            lexeme.graphemes << text;
        } else if (name == QLatin1String("alias") || name == QLatin1String("phoneme")) {
            // The kind and the attribute are taken before readElementText() moves the reader on:
            // `name` is only a view of the current element, and the attributes belong to its start
            // tag.
            const bool isAlias = name == QLatin1String("alias");
            const QString own = reader.attributes().value(QLatin1String("alphabet")).toString();
            const QString text = reader.readElementText().trimmed();
            // Only the replacement text is limited, not the graphemes: 100 characters pass, 101
            // are refused.
            if (codePoints(text) > PlsLexicon::maxLexemeLength) {
                error = refusal("MaxLexemeLengthExceededException",
                                QStringLiteral("Maximum lexeme length of %1 characters has been exceeded")
                                    .arg(PlsLexicon::maxLexemeLength),
                                text.left(30));
                return false;
            }
            // The first pronunciation of a lexeme is the one spoken.
            if (!own.isEmpty() && !isAlphabet(own)) {
                error = refusal("UnsupportedPlsAlphabetException",
                                QStringLiteral("Alphabet '%1' is not supported").arg(own));
                return false;
            }
            // With an alias followed by a phoneme, the alias stays and the phoneme is dropped,
            // though its length and alphabet were still checked above. An empty pronunciation does
            // not fill the place, so a later one can.
            if (lexeme.alias.isEmpty() && lexeme.phoneme.isEmpty()) {
                (isAlias ? lexeme.alias : lexeme.phoneme) = text;
                if (!isAlias)
                    lexeme.phonemeAlphabet = own.isEmpty() ? alphabet : own;
            }
        } else if (name == QLatin1String("example")) {
            reader.skipCurrentElement();
        } else {
            error = invalid(QStringLiteral("unknown element <%1> in a lexeme").arg(name));
            return false;
        }
    }
    // Also catches a lexeme whose pronunciations were all blank, since trimming left both strings
    // empty.
    if (lexeme.graphemes.isEmpty() || (lexeme.alias.isEmpty() && lexeme.phoneme.isEmpty())) {
        error = invalid(QStringLiteral("a lexeme needs a <grapheme> and an <alias> or <phoneme>"));
        return false;
    }
    return true;
}

bool readRoot(QXmlStreamReader& reader, PlsLexicon& lexicon, ServiceError& error)
{
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("lexicon")
        || reader.namespaceUri() != QLatin1String(PlsLexicon::namespaceUri)) {
        error = invalid(QStringLiteral("the root must be <lexicon> in the PLS namespace"));
        return false;
    }
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.value(QLatin1String("version")) != QLatin1String("1.0")) {
        error = invalid(QStringLiteral("version must be 1.0"));
        return false;
    }
    lexicon.alphabet = attributes.value(QLatin1String("alphabet")).toString();
    // The `xml` prefix is bound to this namespace by the XML standard, so the lookup finds
    // xml:lang and not a plain `lang`.
    lexicon.language = attributes.value(QLatin1String("http://www.w3.org/XML/1998/namespace"), QLatin1String("lang"))
                           .toString();
    // The alphabet is required: a missing attribute reads as an empty string, which is neither of
    // the two names.
    if (!isAlphabet(lexicon.alphabet)) {
        error = refusal("UnsupportedPlsAlphabetException",
                        QStringLiteral("Alphabet '%1' is not supported").arg(lexicon.alphabet));
        return false;
    }
    if (!VoiceCatalogue::languages().contains(lexicon.language.toUtf8())) {
        error = refusal("UnsupportedPlsLanguageException",
                        QStringLiteral("Language '%1' is not supported").arg(lexicon.language));
        return false;
    }
    return true;
}

} // namespace

std::optional<PlsLexicon> PlsLexicon::parse(const QString& content, ServiceError& error)
{
    PlsLexicon lexicon;
    lexicon.size = codePoints(content);
    if (lexicon.size > maxCharacters) {
        error = refusal("LexiconSizeExceededException",
                        QStringLiteral("Maximum size of the lexicon (%1 characters) has been exceeded").arg(maxCharacters),
                        QStringLiteral("%1 characters").arg(lexicon.size));
        return std::nullopt;
    }
    // Entity declarations would let a few characters stand for many.
    if (content.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive)) {
        error = invalid(QStringLiteral("document type declarations are not accepted"));
        return std::nullopt;
    }
    QXmlStreamReader reader(content);
    if (!readRoot(reader, lexicon, error))
        return std::nullopt;
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri() != QLatin1String(namespaceUri)) {
            error = invalid(QStringLiteral("element <%1> outside the PLS namespace").arg(reader.name()));
            return std::nullopt;
        }
        if (reader.name() == QLatin1String("meta") || reader.name() == QLatin1String("metadata")) {
            // Skips the element with all that is nested in it, so its children need not belong to
            // the PLS namespace.
            reader.skipCurrentElement();
            continue;
        }
        if (reader.name() != QLatin1String("lexeme")) {
            error = invalid(QStringLiteral("unknown element <%1>").arg(reader.name()));
            return std::nullopt;
        }
        Lexeme lexeme;
        if (!readLexeme(reader, lexicon.alphabet, lexeme, error))
            return std::nullopt;
        lexicon.lexemes.append(lexeme);
    }
    // The loop above stops at the root's end tag or at an XML error. Reading on to the end finds
    // what is wrong after the root, such as a second root element, and the check below tells a
    // finished document from a broken one.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError()) {
        error = invalid(reader.errorString());
        return std::nullopt;
    }
    return lexicon;
}
