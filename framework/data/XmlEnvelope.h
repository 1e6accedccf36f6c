#pragma once

#include "framework/data/XmlElement.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The three-layer envelope of documents: Base64 text of a zlib stream of UTF-8 XML.

// A new document: an element named "root".
XmlElement createEmptyXMLDocument();

void addXMLAttribute(XmlElement& element, const QString& name, const QString& value);

// The attribute's value; the empty string when the element has no such attribute or the
// element itself is absent.
QString getXMLAttribute(const XmlElement* element, const QString& name);

// The document parsed from the text's UTF-8 bytes; nullopt when it does not parse.
std::optional<XmlElement> createXmlWithData(const QString& text);

// encodeBase64WithData(zlibCompressed(bytes)): a null QString for empty bytes.
QString encodeXMLData(const QByteArray& bytes);

// zlibDecompressed(decodeBase64ToData(text)); nullopt when either step fails.
std::optional<QByteArray> decodeXMLData(const QString& text);
