#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a byte-array property, stored as the text its bytes spell in UTF-8.
class PreferenceDataItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceDataItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
