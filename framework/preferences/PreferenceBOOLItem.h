#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a boolean property: "YES" or "NO".
class PreferenceBOOLItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceBOOLItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
