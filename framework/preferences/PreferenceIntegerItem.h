#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of an integer property, as "%d" writes it; values beyond 32 bits are held at the nearest limit.
class PreferenceIntegerItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceIntegerItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
