/*
 * Turns the service's JSON answers about lexicons into result structs. A body is refused as a
 * whole, with nullopt, when it is not a JSON object or lacks the member that marks the answer.
 * Below that level reading is lenient: missing or mistyped fields become empty strings or zeros.
 */
#include "app/service/sdk/LexiconTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Milliseconds survive the conversion of the date: 1.5 becomes 1500 ms. A missing LastModified
// reads as 0 and so gives the start of 1970, not an invalid date.
LexiconAttributes attributesFrom(const QJsonObject& json)
{
    LexiconAttributes attributes;
    attributes.alphabet = json.value("Alphabet").toString();
    attributes.languageCode = json.value("LanguageCode").toString();
    // A timestamp in seconds since 1970, as the rest-json protocol writes it.
    attributes.lastModified =
        QDateTime::fromMSecsSinceEpoch(qint64(json.value("LastModified").toDouble() * 1000.0), Qt::UTC);
    attributes.lexemesCount = json.value("LexemesCount").toInt();
    attributes.lexiconArn = json.value("LexiconArn").toString();
    attributes.size = json.value("Size").toInt();
    return attributes;
}

std::optional<QJsonObject> objectOf(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body fails to parse; an array is valid JSON but still no answer.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<GetLexiconResult> GetLexiconResult::fromJson(const QByteArray& body)
{
    const std::optional<QJsonObject> json = objectOf(body);
    if (!json || !json->value("Lexicon").isObject())
        return std::nullopt;
    const QJsonObject lexicon = json->value("Lexicon").toObject();
    GetLexiconResult result;
    result.name = lexicon.value("Name").toString();
    result.content = lexicon.value("Content").toString();
    // The attributes sit beside "Lexicon" here, not inside it as in a list entry.
    result.attributes = attributesFrom(json->value("LexiconAttributes").toObject());
    return result;
}

std::optional<ListLexiconsResult> ListLexiconsResult::fromJson(const QByteArray& body)
{
    const std::optional<QJsonObject> json = objectOf(body);
    // An empty array passes and gives a page without lexicons; only a missing or mistyped member
    // is refused.
    if (!json || !json->value("Lexicons").isArray())
        return std::nullopt;
    ListLexiconsResult result;
    for (const QJsonValue& item : json->value("Lexicons").toArray()) {
        const QJsonObject lexicon = item.toObject();
        result.lexicons.append({lexicon.value("Name").toString(), attributesFrom(lexicon.value("Attributes").toObject())});
    }
    result.nextToken = json->value("NextToken").toString();
    return result;
}
