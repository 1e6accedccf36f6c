#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// An element of a small XML tree: name, attributes in the order they were added, child
// elements and the element's own text. A parsed or created document is its root element.
class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(const QString& name);

    QString name() const { return m_name; }
    const QList<QPair<QString, QString>>& attributes() const { return m_attributes; }
    const QList<XmlElement>& children() const { return m_children; }
    QString text() const { return m_text; }

    // Adds the attribute at the end; an attribute of that name already there takes the new
    // value in its place.
    void addAttribute(const QString& name, const QString& value);
    // The attribute's value; a null QString when there is none.
    QString attribute(const QString& name) const;
    bool hasAttribute(const QString& name) const;

    void appendChild(const XmlElement& child);
    void setText(const QString& text);

    // The whole document with this element as its root, as UTF-8 bytes, with an XML
    // declaration. Attribute values keep tabs, line ends and quotes through character
    // references.
    QByteArray xmlData() const;

    // Parses a document; nullopt when it is not well-formed XML or nests more than a thousand
    // elements deep. Text between child elements that is only white space is dropped.
    static std::optional<XmlElement> parse(const QByteArray& utf8);

private:
    QString m_name;
    QList<QPair<QString, QString>> m_attributes;
    QList<XmlElement> m_children;
    QString m_text;
};
