#pragma once

#include "framework/data/Compression.h"
#include "framework/data/XmlElement.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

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

// zlibDecompressed(decodeBase64ToData(text), limit); nullopt when either step fails, with
// the reason in `failure` when given (text that is not Base64 is damaged).
std::optional<QByteArray> decodeXMLData(const QString& text, qsizetype limit, ZlibFailure* failure = nullptr);

// Documents of one element that holds only attributes (the document file) are written and
// read as bytes in a single pass: their attribute values run to megabytes.
struct XmlAttributeElement {
    QByteArray name;
    std::vector<std::pair<QByteArray, QByteArray>> attributes; // UTF-8, in file order
};

// The same bytes as xmlData() of an element with these attributes and no content.
QByteArray singleElementXmlData(const XmlAttributeElement& element);

// The root element's name and attributes; nullopt when the bytes are not well-formed UTF-8
// XML, as for createXmlWithData. Content of the root is ignored.
std::optional<XmlAttributeElement> readSingleElementXml(const QByteArray& utf8);

// encodeXMLData as bytes.
QByteArray encodeXMLBytes(const QByteArray& bytes);

// decodeXMLData of the bytes read as UTF-8 text.
std::optional<QByteArray> decodeXMLBytes(const QByteArray& bytes, qsizetype limit, ZlibFailure* failure = nullptr);
