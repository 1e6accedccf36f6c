#include "app/speech/RequestList.h"

RequestList::RequestList(const QString& text, VocalyneData*, const BreathTable* breaths)
    : m_text(text), m_breaths(breaths)
{
}

RequestList::~RequestList() = default;
