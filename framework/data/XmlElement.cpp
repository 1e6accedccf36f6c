#include "framework/data/XmlElement.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <vector>

namespace {

constexpr size_t MaxDepth = 1000;

// Attribute values are normalised by every XML reader (tab, CR and LF become spaces), so
// those travel as character references, as do the markup characters.
void appendEscaped(QString& out, const QString& text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        case u'\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case u'\r': out += QLatin1String("&#13;"); break;
        default: out += c; break;
        }
    }
}

void appendElement(QString& out, const XmlElement& element)
{
    out += u'<';
    out += element.name();
    for (const auto& [name, value] : element.attributes()) {
        out += u' ';
        out += name;
        out += QLatin1String("=\"");
        appendEscaped(out, value, true);
        out += u'"';
    }
    if (element.children().isEmpty() && element.text().isEmpty()) {
        out += QLatin1String("/>");
        return;
    }
    out += u'>';
    appendEscaped(out, element.text(), false);
    for (const XmlElement& child : element.children())
        appendElement(out, child);
    out += QLatin1String("</");
    out += element.name();
    out += u'>';
}

} // namespace

XmlElement::XmlElement(const QString& name)
    : m_name(name)
{
}

void XmlElement::addAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    m_attributes.append({name, value});
}

QString XmlElement::attribute(const QString& name) const
{
    for (const auto& attribute : m_attributes) {
        if (attribute.first == name)
            return attribute.second.isNull() ? QStringLiteral("") : attribute.second;
    }
    return QString();
}

bool XmlElement::hasAttribute(const QString& name) const
{
    return !attribute(name).isNull();
}

void XmlElement::appendChild(const XmlElement& child)
{
    m_children.append(child);
}

void XmlElement::setText(const QString& text)
{
    m_text = text;
}

QByteArray XmlElement::xmlData() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    appendElement(out, *this);
    return out.toUtf8();
}

std::optional<XmlElement> XmlElement::parse(const QByteArray& utf8)
{
    // Built with an explicit stack and a depth limit: a document nested a million levels deep
    // must exhaust neither the call stack here nor the one that later destroys the tree.
    // Through a device, the reader decodes the bytes a block at a time rather than all at once.
    QBuffer device;
    device.setData(utf8);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    std::vector<XmlElement> open;
    std::optional<XmlElement> root;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (root)
                return std::nullopt; // a second root element
            if (open.size() >= MaxDepth)
                return std::nullopt;
            XmlElement element(reader.name().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element.addAttribute(attribute.qualifiedName().toString(),
                                     attribute.value().toString());
            open.push_back(std::move(element));
        } else if (reader.isCharacters() && !reader.isWhitespace() && !open.empty()) {
            open.back().m_text += reader.text();
        } else if (reader.isEndElement() && !open.empty()) {
            XmlElement done = std::move(open.back());
            open.pop_back();
            if (open.empty())
                root = std::move(done);
            else
                open.back().appendChild(done);
        }
    }
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}
