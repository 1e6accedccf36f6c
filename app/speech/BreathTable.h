#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The recorded breath sounds, by key ("f22": female, medium duration, medium volume):
// raw 16-bit mono PCM at 16 kHz, the format of the service's own audio. One shared
// instance, loaded at start and read-only after.
class BreathTable {
public:
    // Loads the "bv" folder of the application's resources (see resourceFolder).
    BreathTable();
    // Loads the given folder instead.
    explicit BreathTable(const QString& folder);

    static const BreathTable& shared();

    // Where the application's resources are: $VOCALYNE_RESOURCE_DIR when set, else
    // share/vocalyne beside the program's bin folder (the build tree and an installation
    // alike), else the first vocalyne folder among the system's data folders. Null when
    // none has a "bv" folder.
    static QString resourceFolder();

    const QHash<QString, QByteArray>& breathLookup() const { return m_breathLookup; }
    void setBreathLookup(const QHash<QString, QByteArray>& lookup) { m_breathLookup = lookup; }

    // The recording for a key; none when there is none or it holds no sound, so that the
    // service speaks that breath.
    std::optional<QByteArray> breath(const QString& key) const;

private:
    void loadBreaths(const QString& folder);

    QHash<QString, QByteArray> m_breathLookup;
};
