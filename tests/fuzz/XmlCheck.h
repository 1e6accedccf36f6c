#pragma once

#include <QString>
#include <QtEndian>
#include <expat.h>

// Whether the text is one well-formed XML document. The reader is expat, not Qt's: the check
// then shares no code with what it checks. Names are read as they stand, without namespace
// processing, as the speech service takes the amazon: prefix undeclared. One parser, reset
// for each text, serves the whole run.
inline bool readsAsXml(const QString& text)
{
    static const XML_Char* const encoding = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";
    static const XML_Parser parser = XML_ParserCreate(encoding);
    XML_ParserReset(parser, encoding);
    const auto* bytes = reinterpret_cast<const char*>(text.utf16());
    return XML_Parse(parser, bytes, int(text.size() * qsizetype(sizeof(char16_t))), XML_TRUE) == XML_STATUS_OK;
}
