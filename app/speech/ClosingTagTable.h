#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

// Opening-tag prefixes of the SSML elements the system writes, with their closing tags.
// One shared instance, built at start.
class ClosingTagTable {
public:
    ClosingTagTable();

    static const ClosingTagTable& shared();

    // In the order they were made; the last maps the empty string to itself.
    const QList<QPair<QString, QString>>& entries() const { return m_entries; }

    // The closing tag stored for exactly this key, or null.
    QString lookup(const QString& key) const;

    // The closing tag for an opening tag with attributes, e.g. "<prosody rate=\"fast\">"
    // gives "</prosody>": the table's entry whose element name matches, otherwise one
    // made from the tag's own name. Null for what is no opening tag.
    QString closingTagFor(QStringView openingTag) const;
    QString closingTagFor(const QString& openingTag) const { return closingTagFor(QStringView(openingTag)); }

    // The element name of a tag token ("<prosody rate=...>" and "</prosody>" both give
    // "prosody"), as a view into it; null for what is no element tag (comments, declarations).
    static QStringView elementName(QStringView tag);

private:
    QList<QPair<QString, QString>> m_entries;
};
