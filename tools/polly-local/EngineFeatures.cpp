#include "tools/polly-local/EngineFeatures.h"

#include "app/speech/ssml/SsmlRules.h"

namespace {

// The element a node of the script was read from; null for text.
QString elementOf(const ScriptNode& node)
{
    switch (node.kind) {
    case ScriptNode::Open: return node.text;
    case ScriptNode::Mark: return QStringLiteral("mark");
    case ScriptNode::Break: return QStringLiteral("break");
    case ScriptNode::Breath: return QStringLiteral("amazon:breath");
    default: return QString();
    }
}

} // namespace

QString EngineFeatures::refusal(const SpeechScript& script, const QByteArray& engine, const ServiceVoice& voice)
{
    const bool neural = engine == "neural";
    const SsmlRules::Voice offers{voice.newscaster, voice.conversational};
    for (const ScriptNode& node : script.nodes()) {
        const QString element = elementOf(node);
        if (element.isNull())
            continue;
        SsmlRules::Attributes attributes;
        for (const auto& [name, value] : node.attributes)
            attributes.emplace_back(name, value);
        const SsmlRules::Refusal refusal =
            SsmlRules::refusal(neural ? SsmlRules::Neural : SsmlRules::Standard, offers, element, attributes);
        switch (refusal.kind) {
        case SsmlRules::Refusal::None: continue;
        case SsmlRules::Refusal::UnknownElement: return QStringLiteral("Unknown element %1").arg(refusal.what);
        case SsmlRules::Refusal::Value: return QStringLiteral("Invalid value %1").arg(refusal.what);
        case SsmlRules::Refusal::Engine:
            return QStringLiteral("Unsupported %1 feature: %2").arg(QLatin1String(neural ? "Neural" : "Standard"),
                                                                    refusal.what);
        case SsmlRules::Refusal::Style:
            return QStringLiteral("%1 does not offer the speaking style \"%2\" with engine %3")
                .arg(QString::fromUtf8(voice.id), refusal.what, QString::fromUtf8(engine));
        }
    }
    return QString();
}
