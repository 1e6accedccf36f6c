#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a string property, stored as it is.
class PreferenceStringItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceStringItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
