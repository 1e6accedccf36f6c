#pragma once

#include <QByteArray>
#include <QString>

class VocalyneData;

// The document's pronunciation lexicon as a PLS file and the service take it: in the
// lexicon's own language, or else in that of the document's voice.
class DocumentLexicon {
public:
    // The lexicon's language, else the document voice's ("en-US"); empty when neither is known.
    static QString language(const VocalyneData& data);
    // The whole lexicon as one PLS 1.0 document in that language.
    static QByteArray pls(const VocalyneData& data);
};
