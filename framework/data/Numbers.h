#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Conversions between numbers, text and bytes. Every conversion is independent of the
// user's locale: documents written in one country must read the same in another.

// Decimal text as "%d" writes it: "-7", "0", "42".
QString intToStr(qint32 value);

// Leading white space is skipped, then an optional sign and decimal digits up to the first
// other character. No digits gives 0; values beyond the 32-bit range give the nearest limit.
// "  42abc" -> 42, "abc" -> 0, "-0012" -> -12.
qint32 strToInt(const QString& text);

// Leading white space is skipped, then a decimal number with "." as the decimal point and an
// optional exponent. No number gives 0. "inf" and "nan" are not numbers here.
double strToDouble(const QString& text);

// Fixed-point text with exactly `decimals` decimals, rounded as printf("%.*f") rounds the
// stored binary value (3 -> "3.00" for 2; 2.5 -> "2" for 0). A negative count means printf's
// default of 6.
QString doubleToStr(qint64 decimals, double value);

// UTF-8 bytes of the text.
QByteArray strToData(const QString& text);

// The text the bytes spell in UTF-8; a null QString when they are not valid UTF-8 (overlong
// forms, encoded surrogates and cut sequences included). Empty bytes give an empty, non-null
// string.
QString dataToStr(const QByteArray& bytes);
