#pragma once

#include <QGuiApplication>

// The application object that text documents and fonts need, made on the first input and kept
// for the whole run (libFuzzer ends the process itself), on the offscreen platform.
inline void makeGuiApplicationOnce()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
}
