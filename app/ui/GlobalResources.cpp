/*
 * Builds the shared objects in a fixed order, resources first, so that later users find them
 * loaded. The images, colours and tables stay in their own caches; this class keeps just the
 * preferences pointer and the help viewer.
 */
#include "app/ui/GlobalResources.h"

#include "app/service/InstallationKey.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/speech/BreathTable.h"
#include "app/speech/ClosingTagTable.h"
#include "app/speech/VoiceTable.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/NamedColors.h"
#include "app/ui/NamedImages.h"
#include "framework/data/Environment.h"
#include "framework/ui/HelpMate.h"
#include "framework/ui/KeyboardAndScreens.h"

#include <QDir>
#include <algorithm>

// The resources are compiled into a static library: registering them by name keeps the
// linker from leaving them out.
static void registerResources()
{
    Q_INIT_RESOURCE(vocalyne);
}

GlobalResources::GlobalResources()
{
    // Must come before any named image or colour is asked for: both look-ups remember a failed
    // load, so an early call would leave them empty for the whole run.
    registerResources();
    VocalynePreferenceData::shared();
    m_preferences = App_PreferencesController::shared();
    for (const char* image : {"PauseIcon", "BreathIcon", "VoiceIcon", "RecordingAvailableIcon",
                              "RecordingNotAvailableIcon", "OKIcon", "InvalidIcon"})
        namedImage(QLatin1String(image));
    for (const char* colour : {"PanelBackgroundColor", "DefaultStyleColor", "SelectionColor", "VoiceAttachmentBorder"})
        namedColor(QLatin1String(colour));
    ClosingTagTable::shared();
    VoiceTable::shared();
    BreathTable::shared();
    m_help = std::make_unique<HelpMate>(QStringLiteral("Help"), QStringLiteral("english"),
                                        QStringLiteral("Vocalyne Help"), helpWindowSize(QSizeF(findMinimumScreenDimensions())));
    startInstallationKey();
    emptyTempFolder();
}

// Defined here because unique_ptr needs the complete HelpMate type to delete it.
GlobalResources::~GlobalResources() = default;

QSize GlobalResources::helpWindowSize(const QSizeF& smallestScreen)
{
    // A screen height of 1024 gives 819, and 700 gives 600 rather than 560.
    return QSize(1015, int(std::max(600.0, 0.8 * smallestScreen.height())));
}

void GlobalResources::emptyTempFolder()
{
    const QString base = applicationContainerDirectory();
    // A null path would make QDir mean the current directory, and its "temp" folder would be
    // removed.
    if (base.isNull())
        return;
    QDir(QDir(base).filePath(QStringLiteral("temp"))).removeRecursively();
    QDir(base).mkpath(QStringLiteral("temp"));
}
