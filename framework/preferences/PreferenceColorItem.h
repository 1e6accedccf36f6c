#pragma once

#include "framework/preferences/PreferenceItem.h"

// The preference item of a QColor property in the colour text form ("0.200 0.400 0.600 1.000"); a text that is no colour leaves the property as it was.
class PreferenceColorItem : public PreferenceItem {
    Q_OBJECT
public:
    PreferenceColorItem(QObject* target, const QString& keyPath);

    QString textFromValue(const QVariant& value) const override;
    QVariant valueFromText(const QString& text) const override;
};
