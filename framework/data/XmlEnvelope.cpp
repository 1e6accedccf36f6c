#include "framework/data/XmlEnvelope.h"

#include "framework/data/Base64.h"
#include "framework/data/Compression.h"

XmlElement createEmptyXMLDocument()
{
    return XmlElement(QStringLiteral("root"));
}

void addXMLAttribute(XmlElement& element, const QString& name, const QString& value)
{
    element.addAttribute(name, value);
}

QString getXMLAttribute(const XmlElement* element, const QString& name)
{
    if (!element)
        return QStringLiteral("");
    const QString value = element->attribute(name);
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<XmlElement> createXmlWithData(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    return XmlElement::parse(text.toUtf8());
}

QString encodeXMLData(const QByteArray& bytes)
{
    return encodeBase64WithData(zlibCompressed(bytes));
}

std::optional<QByteArray> decodeXMLData(const QString& text)
{
    const auto compressed = decodeBase64ToData(text);
    if (!compressed)
        return std::nullopt;
    return zlibDecompressed(*compressed);
}
