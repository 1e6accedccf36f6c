/*
 * Small helpers over Qt strings; splitIntoLines first folds the line ends to CR through
 * normalizeLineEndings, so that a single separator is enough for the split.
 */
#include "framework/data/StringUtilities.h"

#include <QTextBoundaryFinder>

QString trimWhiteSpace(const QString& text)
{
    return text.trimmed();
}

QString normalizeLineEndings(const QString& text, qint32 mode)
{
    QString result = text;
    // Pairs go first: replacing single LFs before them would turn each CR LF into two CRs.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    result.replace(u'\n', u'\r');
    if (mode == LineEndingCRLF)
        result.replace(u'\r', QStringLiteral("\r\n"));
    else if (mode == LineEndingLF)
        result.replace(u'\r', u'\n');
    return result;
}

QStringList splitIntoLines(const QString& text)
{
    return normalizeLineEndings(text, LineEndingCR).split(u'\r');
}

QString leftString(const QString& text, quint64 count)
{
    if (count >= quint64(text.size()))
        return text;
    return text.left(qsizetype(count));
}

qint64 wordCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qint64 words = 0;
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        // "Hi, Bob" falls into "Hi", ",", " " and "Bob"; only pieces with a letter or digit count,
        // which gives 2.
        for (qsizetype i = start; i < end; ++i) {
            if (text.at(i).isLetterOrNumber()) {
                ++words;
                break;
            }
        }
        start = end;
    }
    return words;
}

QString unichar(char16_t codeUnit)
{
    return QString(QChar(codeUnit));
}
