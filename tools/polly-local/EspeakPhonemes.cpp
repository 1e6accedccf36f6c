/*
 * Rewrites a phoneme string from left to right through one of two fixed tables, chosen by the
 * alphabet's name. At each position the first entry whose symbol begins the remaining text
 * supplies the output, so the order of a table decides between symbols that overlap. A position
 * that fits no entry ends the conversion with a null string, and what was converted up to there is
 * thrown away.
 */
#include "tools/polly-local/EspeakPhonemes.h"

#include <QList>
#include <QPair>

namespace {

using Table = QList<QPair<QString, QString>>;

// Longer symbols first, so a diphthong or affricate wins over its parts.
const Table& ipaTable()
{
    static const Table table = {
        {"t\u0361\u0283", "tS"}, {"d\u0361\u0292", "dZ"}, {"t\u0283", "tS"}, {"d\u0292", "dZ"},
        {"e\u026A", "eI"},       {"a\u026A", "aI"},       {"\u0254\u026A", "OI"}, {"o\u028A", "oU"},
        {"\u0259\u028A", "oU"},  {"a\u028A", "aU"},       {"\u026A\u0259", "i@"}, {"e\u0259", "e@"},
        {"\u025B\u0259", "e@"},  {"\u028A\u0259", "U@"},  {"\u0251", "A"},        {"\u00E6", "a"},
        {"\u028C", "V"},         {"\u0259", "@"},         {"\u025A", "3"},        {"\u025D", "3:"},
        {"\u025C", "3"},         {"\u025B", "E"},         {"e", "e"},             {"\u026A", "I"},
        {"i", "i"},              {"\u0252", "0"},         {"\u0254", "O"},        {"o", "o"},
        {"\u028A", "U"},         {"u", "u"},              {"a", "a"},             {"\u0250", "a#"},
        {"y", "y"},              {"\u00F8", "Y"},         {"\u0153", "W"},        {"p", "p"},
        {"b", "b"},              {"t", "t"},              {"d", "d"},             {"k", "k"},
        {"g", "g"},              {"\u0261", "g"},         {"f", "f"},             {"v", "v"},
        {"\u03B8", "T"},         {"\u00F0", "D"},         {"s", "s"},             {"z", "z"},
        {"\u0283", "S"},         {"\u0292", "Z"},         {"h", "h"},             {"m", "m"},
        {"n", "n"},              {"\u014B", "N"},         {"l", "l"},             {"\u0279", "r"},
        {"r", "r"},              {"\u027E", "t"},         {"w", "w"},             {"j", "j"},
        {"\u0294", "?"},         {"x", "x"},              {"\u00E7", "C"},        {"\u02C8", "'"},
        {"\u02CC", ","},         {"\u02D0", ":"},         {".", ""},              {" ", " "},
    };
    return table;
}

const Table& xSampaTable()
{
    // Order matters here as well: "3`" stands before "3" and "r\" before "r", because otherwise
    // the shorter entry would match and the leftover backtick or backslash would fit no entry.
    static const Table table = {
        {"@`", "3"}, {"3`", "3:"}, {"r\\", "r"}, {"tS", "tS"}, {"dZ", "dZ"}, {"eI", "eI"}, {"aI", "aI"},
        {"OI", "OI"}, {"oU", "oU"}, {"@U", "oU"}, {"aU", "aU"}, {"I@", "i@"}, {"e@", "e@"}, {"E@", "e@"},
        {"U@", "U@"}, {"A", "A"},   {"{", "a"},   {"V", "V"},   {"@", "@"},   {"3", "3"},   {"E", "E"},
        {"e", "e"},   {"I", "I"},   {"i", "i"},   {"Q", "0"},   {"O", "O"},   {"o", "o"},   {"U", "U"},
        {"u", "u"},   {"a", "a"},   {"6", "a#"},  {"y", "y"},   {"2", "Y"},   {"9", "W"},   {"p", "p"},
        {"b", "b"},   {"t", "t"},   {"d", "d"},   {"k", "k"},   {"g", "g"},   {"f", "f"},   {"v", "v"},
        {"T", "T"},   {"D", "D"},   {"s", "s"},   {"z", "z"},   {"S", "S"},   {"Z", "Z"},   {"h", "h"},
        {"m", "m"},   {"n", "n"},   {"N", "N"},   {"l", "l"},   {"r", "r"},   {"4", "t"},   {"w", "w"},
        {"j", "j"},   {"?", "?"},   {"x", "x"},   {"C", "C"},   {"\"", "'"},  {"%", ","},   {":", ":"},
        {".", ""},    {" ", " "},
    };
    return table;
}

} // namespace

// For example, X-SAMPA tSi:z gives tSi:z with "tS" taken as one symbol, and a leading double quote
// becomes the stress mark '. An alphabet other than exactly "x-sampa" is read as IPA.
QString EspeakPhonemes::fromLexicon(const QString& phoneme, const QString& alphabet)
{
    const Table& table = alphabet == QLatin1String("x-sampa") ? xSampaTable() : ipaTable();
    QString out;
    qsizetype at = 0;
    while (at < phoneme.size()) {
        bool found = false;
        for (const auto& [symbol, espeak] : table) {
            // Symbols in the tables must not be empty: an empty one would match here without
            // moving `at`, and the loop would never end.
            if (QStringView(phoneme).mid(at).startsWith(symbol)) {
                out += espeak;
                at += symbol.size();
                found = true;
                break;
            }
        }
        if (!found)
            return QString();
    }
    // Syllable dots map to nothing, so an input of only dots or spaces ends up blank and counts as
    // not converted, like an empty one.
    return out.trimmed().isEmpty() ? QString() : out;
}
