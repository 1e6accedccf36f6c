/*
 * Copies a diagnostic line to the console window when possible, then to the log.
 */
#include "framework/ui/Console.h"

#include "framework/ui/ConsoleWindowController.h"
#include "platform/Diagnostics.h"

#include <QApplication>
#include <QThread>

void console(const QString& text)
{
    QCoreApplication* application = QCoreApplication::instance();
    // A null instance casts to null, so application->thread() is not reached without an
    // application.
    const bool hasWindows = qobject_cast<QApplication*>(application)
        && QThread::currentThread() == application->thread();
    if (hasWindows)
        ConsoleWindowController::shared()->appendLine(text);
    if (!text.isNull())
        qCInfo(lcVocalyne).noquote() << text;
}
