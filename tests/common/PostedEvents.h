#pragma once

#include <QCoreApplication>

// Delivers every event already posted, deliveries queued from other threads among them, so
// that a test can show nothing more arrives once whatever sends them has ended, without
// sleeping on it.
inline void flushPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
