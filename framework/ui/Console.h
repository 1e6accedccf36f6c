#pragma once

#include <QString>

// A diagnostic line: written to the log (category "vocalyne", info level) and appended to the
// console window, which is made on first use but shown only by ConsoleWindowController's own
// showConsole; the application never shows it, so for the application a call is a log line.
// A null text only makes sure the console window exists. Without a QApplication (the
// command-line tool) or off the main thread, the line goes to the log alone.
void console(const QString& text);
