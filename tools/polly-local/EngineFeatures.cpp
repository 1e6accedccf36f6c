#include "tools/polly-local/EngineFeatures.h"

QString EngineFeatures::refusal(const SpeechScript& script, const QByteArray& engine, const ServiceVoice& voice)
{
    const bool neural = engine == "neural";
    for (const ScriptNode& node : script.nodes()) {
        if (node.kind != ScriptNode::Open)
            continue;
        const QString& name = node.text;
        if (name == QLatin1String("amazon:domain")) {
            const QString style = node.attribute(QStringLiteral("name"));
            const bool offered = neural
                && ((style == QLatin1String("news") && voice.newscaster)
                    || (style == QLatin1String("conversational") && voice.conversational));
            if (!offered)
                return QStringLiteral("%1 does not offer the speaking style \"%2\" with engine %3")
                    .arg(QString::fromUtf8(voice.id), style, QString::fromUtf8(engine));
            continue;
        }
        if (!neural)
            continue;
        const bool refused = name == QLatin1String("emphasis") || name == QLatin1String("amazon:auto-breaths")
            || (name == QLatin1String("prosody")
                && (!node.attribute(QStringLiteral("pitch")).isNull()
                    || !node.attribute(QStringLiteral("amazon:max-duration")).isNull()))
            || (name == QLatin1String("amazon:effect")
                && (!node.attribute(QStringLiteral("phonation")).isNull()
                    || !node.attribute(QStringLiteral("vocal-tract-length")).isNull()
                    || node.attribute(QStringLiteral("name")) == QLatin1String("whispered")));
        if (refused)
            return QStringLiteral("Unsupported Neural feature: <%1>").arg(name);
    }
    return QString();
}
