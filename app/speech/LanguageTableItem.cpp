/*
 * Keeps one language's code and name exactly as given.
 */
#include "app/speech/LanguageTableItem.h"

LanguageTableItem::LanguageTableItem(int languageCode, const QString& name)
    : m_languageCode(languageCode), m_name(name)
{
}
