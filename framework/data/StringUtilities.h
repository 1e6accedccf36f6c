#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Text operations shared by the model, the speech markup and the interface.

// A copy without Unicode white space and line ends (space, tab, CR, LF, FF, NEL, the other
// Unicode spaces and the line and paragraph separators) at both ends.
QString trimWhiteSpace(const QString& text);

// Line-end modes of normalizeLineEndings.
enum LineEndingMode : qint32 {
    LineEndingCR = 0,   // keep single carriage returns
    LineEndingCRLF = 1, // carriage return plus line feed
    LineEndingLF = 2,   // line feed
};

// Every CR LF pair, and then every remaining LF, becomes a single CR; mode 1 then turns every
// CR into CR LF, mode 2 into LF, any other mode keeps CR.
QString normalizeLineEndings(const QString& text, qint32 mode);

// Splits at CR, LF and CR LF; empty pieces are kept: "" gives one empty line,
// "a\r\rb" gives "a", "", "b".
QStringList splitIntoLines(const QString& text);

// The first `count` UTF-16 units, or the whole text when it is shorter.
QString leftString(const QString& text, quint64 count);

// The number of words, counted at Unicode word boundaries: a word is a stretch between
// boundaries that holds at least one letter or digit.
qint64 wordCount(const QString& text);

// A one-character string holding that UTF-16 code unit.
QString unichar(char16_t codeUnit);
