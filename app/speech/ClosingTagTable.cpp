/*
 * Finds the closing tag that belongs to an SSML opening tag. The table can be asked in two ways:
 * lookup wants the stored key exactly, while closingTagFor reduces both the tag and the keys to
 * their element names, so attributes do not matter.
 */
#include "app/speech/ClosingTagTable.h"

ClosingTagTable::ClosingTagTable()
{
    const char* const pairs[][2] = {
        {"<amazon:auto-breaths", "</amazon:auto-breaths>"},
        {"<amazon:domain", "</amazon:domain>"},
        {"<amazon:effect", "</amazon:effect>"},
        {"<emphasis", "</emphasis>"},
        {"<lang", "</lang>"},
        {"<prosody", "</prosody>"},
        {"<s>", "</s>"},
        {"", ""},
    };
    for (const auto& pair : pairs)
        m_entries.append({QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1])});
}

const ClosingTagTable& ClosingTagTable::shared()
{
    static const ClosingTagTable table;
    return table;
}

QString ClosingTagTable::lookup(const QString& key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    return QString();
}

QStringView ClosingTagTable::elementName(QStringView tag)
{
    if (!tag.startsWith(QLatin1Char('<')))
        return {};
    // For "</prosody>" the name starts at 2 and the scan stops at the ">" at 9, which gives the
    // seven letters between.
    const qsizetype start = tag.startsWith(QLatin1String("</")) ? 2 : 1;
    qsizetype end = start;
    while (end < tag.size()) {
        const QChar c = tag[end];
        if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('/'))
            break;
        ++end;
    }
    // Turns away "<>", where nothing was scanned, and "<!--" or "<?xml", whose first character
    // cannot begin a name.
    if (end == start || !(tag[start].isLetter() || tag[start] == QLatin1Char('_')))
        return {};
    return tag.mid(start, end - start);
}

QString ClosingTagTable::closingTagFor(QStringView openingTag) const
{
    if (openingTag.startsWith(QLatin1String("</")) || openingTag.endsWith(QLatin1String("/>")))
        return QString();
    const QStringView name = elementName(openingTag);
    if (name.isEmpty())
        return QString();
    for (const auto& entry : m_entries) {
        // Whole names are compared, not prefixes, so "<speak>" does not match the entry for "<s>".
        if (!entry.first.isEmpty() && elementName(entry.first) == name)
            return entry.second;
    }
    // An element without an entry still gets its tag: "<sub alias=\"x\">" gives "</sub>".
    return QStringLiteral("</%1>").arg(name);
}
