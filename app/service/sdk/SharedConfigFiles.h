#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The AWS shared config and credentials files, read as every AWS SDK reads them: sections
// "[default]", "[profile NAME]" and "[sso-session NAME]" in the config file, "[NAME]" in
// the credentials file; "#" and ";" start a comment at the start of a line, and after white
// space at the end of a value or a section header; an indented line continues the property
// above it, and under a property with no value of its own it is a nested "key = value" (kept
// as "parent.key"). Property names are compared in lower case. Never writes anything.
class SharedConfigFiles {
public:
    using Properties = QMap<QString, QString>;

    // Reads the files the environment names (AWS_CONFIG_FILE, AWS_SHARED_CREDENTIALS_FILE)
    // or the ones in ~/.aws; a missing or unreadable file counts as empty.
    static SharedConfigFiles load();
    static SharedConfigFiles fromText(const QByteArray& configText, const QByteArray& credentialsText);
    static QString configPath();
    static QString credentialsPath();

    // Every profile named in either file, sorted, "default" first when there.
    QStringList profileNames() const;
    bool hasProfile(const QString& name) const;
    // A profile's properties from the config file, and from the credentials file.
    Properties configProfile(const QString& name) const { return m_configProfiles.value(name); }
    Properties credentialsProfile(const QString& name) const { return m_credentialsProfiles.value(name); }
    // Both merged, the credentials file's value winning where both have a property.
    Properties profile(const QString& name) const;
    Properties ssoSession(const QString& name) const { return m_ssoSessions.value(name); }
    bool hasSsoSession(const QString& name) const { return m_ssoSessions.contains(name); }

private:
    enum class FileKind { Config, Credentials };
    void read(const QByteArray& text, FileKind kind);

    QMap<QString, Properties> m_configProfiles;
    QMap<QString, Properties> m_credentialsProfiles;
    QMap<QString, Properties> m_ssoSessions;
};
