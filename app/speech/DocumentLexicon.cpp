/*
 * Settles which language the document's lexicon is written in and produces its PLS text in that
 * language, preferring the lexicon's own setting to the voice's.
 */
#include "app/speech/DocumentLexicon.h"

#include "app/model/VocalyneData.h"
#include "app/speech/VoiceTable.h"

QString DocumentLexicon::language(const VocalyneData& data)
{
    if (!data.lexicon().language().isEmpty())
        return data.lexicon().language();
    // The voice may be missing from the table, and the language is then empty.
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(data.voice());
    return voice ? VoiceTable::shared().lookupLanguageCode(voice->languageCode()) : QString();
}

QByteArray DocumentLexicon::pls(const VocalyneData& data)
{
    return data.lexicon().toPls(language(data));
}
