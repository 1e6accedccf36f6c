#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a double property: fixed-point text with 15 decimals.
class PreferenceDoubleItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceDoubleItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
