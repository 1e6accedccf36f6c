#include "app/audio/TimingItem.h"

TimingItem::TimingItem(double time, const QString& word) : m_time(time), m_word(word) {}

QString TimingItem::dump() const { return {}; }
