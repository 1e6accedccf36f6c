/*
 * Turns lexicon entries into PLS documents, cuts them to the service's size, names the results and
 * checks single entries. Whole and partial documents come from the same writer, plsDocument, which
 * is what lets split predict lengths by adding. Reading is left to PlsReader. The name is computed
 * from the finished bytes, so any change in how a document is written also changes its name.
 */
#include "app/speech/lexicon/PronunciationLexicon.h"

#include "app/speech/lexicon/PhoneticAlphabet.h"
#include "app/speech/lexicon/PlsReader.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {

// Prefix and digit count are shared by serviceName and isOwnName, so made and recognised names
// stay in step. Changing either makes names created earlier unrecognised.
const QString kOwnPrefix = QStringLiteral("vcl");
constexpr int kDigestDigits = 17;

void writeLexeme(QXmlStreamWriter& writer, const LexiconEntry& entry)
{
    // One lexeme a line keeps the file readable at little cost in characters.
    writer.writeCharacters(QStringLiteral("\n  "));
    writer.writeStartElement(QStringLiteral("lexeme"));
    writer.writeTextElement(QStringLiteral("grapheme"), entry.grapheme);
    writer.writeTextElement(entry.isPhoneme() ? QStringLiteral("phoneme") : QStringLiteral("alias"),
                            entry.pronunciation());
    writer.writeEndElement();
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

} // namespace

// The output depends only on the arguments, with no time or counter in it, so equal content gives
// equal bytes and thus an equal serviceName.
QByteArray PronunciationLexicon::plsDocument(const QString& alphabet, const QString& language,
                                             const QList<LexiconEntry>& entries)
{
    QByteArray pls;
    QXmlStreamWriter writer(&pls);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeCharacters(QStringLiteral("\n"));
    // Declared before the root is opened, so the root takes it without a prefix and the lexeme
    // elements, written by bare name, fall into the PLS namespace too.
    writer.writeDefaultNamespace(plsNamespace);
    writer.writeStartElement(plsNamespace, QStringLiteral("lexicon"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeAttribute(QStringLiteral("alphabet"), alphabet);
    if (!language.isEmpty())
        writer.writeAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"), language);
    for (const LexiconEntry& entry : entries)
        writeLexeme(writer, entry);
    // Besides the layout, this newline keeps a lexicon without entries from closing as an empty
    // tag. Its length would then differ from the frame around real lexemes, and split's sums would
    // be off.
    writer.writeCharacters(QStringLiteral("\n"));
    writer.writeEndElement();
    writer.writeEndDocument();
    return pls;
}

// Writes the language passed in, not m_language, even when the two differ.
QByteArray PronunciationLexicon::toPls(const QString& language) const
{
    return plsDocument(m_alphabet, language, m_entries);
}

std::optional<PronunciationLexicon> PronunciationLexicon::fromPls(const QByteArray& pls, QString* error)
{
    return PlsReader(pls).read(error);
}

// Counts UTF-16 units, so a character outside the basic plane counts as two.
int PronunciationLexicon::characterCount(const QByteArray& pls)
{
    return int(QString::fromUtf8(pls).size());
}

std::optional<QList<QByteArray>> PronunciationLexicon::split(const QString& language, int maxCharacters,
                                                             QString* error) const
{
    // Lexemes are written one after another with nothing between them that depends on their
    // neighbours, so a document's length is its frame's plus its lexemes'.
    const int frame = characterCount(plsDocument(m_alphabet, language, {}));
    // Fills each part greedily. With a frame of 200, a limit of 400 and lexemes of 90 each, two
    // make 380; the third would make 470, so the part is closed and the next starts at 290.
    QList<QByteArray> documents;
    QList<LexiconEntry> part;
    int partLength = frame;
    for (const LexiconEntry& entry : m_entries) {
        // Measured by writing the entry alone, so escaping (& becomes &amp;) and tags are
        // included.
        const int length = characterCount(plsDocument(m_alphabet, language, {entry})) - frame;
        if (frame + length > maxCharacters) {
            if (error)
                *error = QStringLiteral("The pronunciation of %1 is too long to send: its lexicon would "
                                        "have %2 characters, more than the service's %3.")
                             .arg(quoted(entry.grapheme)).arg(frame + length).arg(maxCharacters);
            return std::nullopt;
        }
        // The part cannot be empty here: the entry fits into a bare frame, so going over means
        // others are already in it.
        if (partLength + length > maxCharacters) {
            documents.append(plsDocument(m_alphabet, language, part));
            part.clear();
            partLength = frame;
        }
        part.append(entry);
        partLength += length;
    }
    // Writes the last, unfinished part; without entries there is none and the list stays empty.
    if (!part.isEmpty())
        documents.append(plsDocument(m_alphabet, language, part));
    return documents;
}

QString PronunciationLexicon::serviceName(const QByteArray& pls)
{
    const QByteArray digest = QCryptographicHash::hash(pls, QCryptographicHash::Sha256).toHex();
    return kOwnPrefix + QString::fromLatin1(digest.left(kDigestDigits));
}

bool PronunciationLexicon::isOwnName(const QString& name)
{
    // Anchored, so a longer name that merely contains the pattern fails. Only lower-case digits
    // match, as toHex writes them. The shape alone is tested, not whether such a document exists.
    static const QRegularExpression own(QRegularExpression::anchoredPattern(
        kOwnPrefix + QStringLiteral("[0-9a-f]{%1}").arg(kDigestDigits)));
    return own.match(name).hasMatch();
}

// Collects all findings instead of stopping at the first, and leaves the entry unchanged.
QStringList PronunciationLexicon::problems(const LexiconEntry& entry) const
{
    QStringList found;
    if (entry.grapheme.trimmed().isEmpty())
        found << QStringLiteral("The written form is empty.");
    const QString kind = entry.isPhoneme() ? QStringLiteral("phoneme") : QStringLiteral("alias");
    const QString& said = entry.pronunciation();
    if (said.trimmed().isEmpty())
        found << QStringLiteral("The %1 is empty.").arg(kind);
    // Length is in UTF-16 units: 100 pass, 101 are reported.
    if (said.size() > maxPronunciationLength)
        found << QStringLiteral("The %1 is %2 characters long; the service takes at most %3.")
                     .arg(kind).arg(said.size()).arg(maxPronunciationLength);
    // Aliases are free text and skip this check. Only the first foreign character is named, padded
    // to four digits: é in an IPA phoneme shows as U+00E9.
    if (entry.isPhoneme())
        if (const char32_t c = PhoneticAlphabet::firstForeign(m_alphabet, said))
            found << QStringLiteral("The %1 alphabet has no %2 (U+%3).")
                         .arg(PhoneticAlphabet::displayName(m_alphabet), quoted(QString::fromUcs4(&c, 1)),
                              QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return found;
}
