// Typed markup as a writer may type it: the input, read as UTF-8, must cut into tokens that
// follow one another with no gap and cover it whole, each tag's attributes inside the tag,
// and every tag must go through the service's rules for both engines without crashing.
// Escaped as prose, the input must read as XML content inside a speak element.

#include "app/speech/ssml/SsmlLexer.h"
#include "app/speech/ssml/SsmlRules.h"
#include "app/speech/VoiceChangeData.h"
#include "XmlCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkTag(QStringView text, const SsmlToken& token)
{
    const QStringView tag = token.text(text);
    if (!tag.startsWith(u'<') || !tag.endsWith(u'>') || token.name.isEmpty())
        std::abort();
    SsmlRules::Attributes attributes;
    for (const auto& [name, value] : token.attributes) {
        if (name.data() < tag.data() || value.data() + value.size() > tag.data() + tag.size())
            std::abort();
        attributes.emplace_back(name.toString(), SsmlLexer::decoded(value));
    }
    for (const int engine : {int(SsmlRules::Standard), int(SsmlRules::Neural)})
        SsmlRules::refusal(engine, SsmlRules::Voice{true, false}, token.name, attributes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    SsmlLexer lexer(text);
    SsmlToken token;
    qsizetype at = 0;
    while (lexer.next(token)) {
        if (token.at != at || token.length <= 0)
            std::abort();
        at += token.length;
        if (token.kind == SsmlToken::StartTag || token.kind == SsmlToken::EmptyTag || token.kind == SsmlToken::EndTag)
            checkTag(text, token);
        else if (token.kind == SsmlToken::Reference && SsmlLexer::decoded(token.text(text)).isEmpty())
            std::abort();
    }
    if (at != text.size())
        std::abort();

    const QString escaped = VoiceChangeData::escapeProse(text);
    if (!readsAsXml(QLatin1String("<speak>") + escaped + QLatin1String("</speak>")))
        std::abort();
    VoiceChangeData::tokenViews(escaped);
    return 0;
}
