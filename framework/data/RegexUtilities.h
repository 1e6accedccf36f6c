#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// When the expression matches exactly once anywhere in the text, the texts of capture groups
// 1 to the number of groups, in group order (a group that took no part gives an empty
// string); otherwise an empty list.
QStringList getCaptureItemsWithString(const QRegularExpression& expression, const QString& text);
