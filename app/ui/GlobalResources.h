#pragma once

#include <QSize>
#include <QSizeF>
#include <memory>

class App_PreferencesController;
class HelpMate;

// What every document shares, made once before any window exists and kept until the end:
// the preferences and their window, the images and named colours, the voice, breath and
// closing-tag tables, the help viewer and the installation key; the "temp" folder of the
// application's data folder is emptied on the way.
class GlobalResources {
public:
    GlobalResources();
    ~GlobalResources();

    App_PreferencesController* preferences() const { return m_preferences; }
    HelpMate* help() const { return m_help.get(); }

    // 1015 wide, and as high as the larger of 600 and 0.8 times the smallest screen height.
    static QSize helpWindowSize(const QSizeF& smallestScreen);
    static void emptyTempFolder();

private:
    App_PreferencesController* m_preferences = nullptr; // one for the process
    std::unique_ptr<HelpMate> m_help;
};
