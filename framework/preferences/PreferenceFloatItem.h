#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a single-precision property: fixed-point text with 8 decimals.
class PreferenceFloatItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceFloatItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
