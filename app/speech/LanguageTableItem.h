#pragma once

#include <QString>

// One language the catalogue offers: its service code and the name shown in menus.
class LanguageTableItem {
public:
    LanguageTableItem(int languageCode, const QString& name);

    int languageCode() const { return m_languageCode; }
    QString name() const { return m_name; }

private:
    int m_languageCode = 0;
    QString m_name;
};
