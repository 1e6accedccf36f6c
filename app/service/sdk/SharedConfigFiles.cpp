/*
 * Parses the two AWS shared files into maps from section name to properties and merges them on
 * lookup. load() picks the paths, reads the bytes and hands them to fromText(), which runs one
 * line-by-line parser over each text. That parser carries the open section and the last property
 * from line to line, because an indented line has meaning only relative to them. Profiles from the
 * two files stay apart until profile() lays one over the other.
 */
#include "app/service/sdk/SharedConfigFiles.h"

#include <QDir>
#include <QFile>

namespace {

// Expands only "~" and "~/..."; a path such as "~other/config" comes back unchanged.
QString expandHome(const QString& path)
{
    if (path == "~" || path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString pathFromEnvironment(const char* variable, const char* fallback)
{
    // A variable that is unset, empty or only white space falls back to the file in ~/.aws.
    const QString named = qEnvironmentVariable(variable).trimmed();
    return named.isEmpty() ? QDir::homePath() + "/.aws/" + fallback : expandHome(named);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cuts a comment that starts after white space ("value # note"); a '#' inside a value
// ("pa#ss") stays, as the SDKs read it.
QString withoutTrailingComment(const QString& text)
{
    // Starts at 1 because each step looks at the character before. The text arrives untrimmed, so
    // "key = # note" gives an empty value while "key =#x" keeps "#x".
    for (qsizetype i = 1; i < text.size(); ++i)
        if ((text[i] == '#' || text[i] == ';') && text[i - 1].isSpace())
            return text.left(i).trimmed();
    return text.trimmed();
}

bool isComment(const QString& trimmed)
{
    return trimmed.startsWith('#') || trimmed.startsWith(';');
}

// The section a header names: its kind and name, or an empty kind when this reader ignores it.
struct Section {
    enum Kind { Ignored, Profile, SsoSession } kind = Ignored;
    QString name;
    bool prefixed = false; // "[profile default]" rather than "[default]"
};

Section sectionOf(const QString& header, bool configFile)
{
    const qsizetype close = header.indexOf(']');
    if (close < 0)
        return {};
    const QString inside = header.mid(1, close - 1).trimmed();
    const QString after = header.mid(close + 1).trimmed();
    // Anything but a comment after the bracket makes the whole header ignored, and its properties
    // with it.
    if (!after.isEmpty() && !isComment(after))
        return {};
    const QStringList words = inside.split(' ', Qt::SkipEmptyParts);
    // The credentials file takes the whole text between the brackets as the name, so "[profile
    // dev]" there names a profile "profile dev".
    if (!configFile)
        return inside.isEmpty() ? Section{} : Section{Section::Profile, inside, false};
    // In the config file only these three forms count: "[dev]" without the "profile" word is
    // ignored, and so is a name with a space in it.
    if (words.size() == 1 && words[0] == "default")
        return {Section::Profile, "default", false};
    if (words.size() == 2 && words[0] == "profile")
        return {Section::Profile, words[1], true};
    if (words.size() == 2 && words[0] == "sso-session")
        return {Section::SsoSession, words[1], false};
    return {};
}

} // namespace

QString SharedConfigFiles::configPath()
{
    return pathFromEnvironment("AWS_CONFIG_FILE", "config");
}

QString SharedConfigFiles::credentialsPath()
{
    return pathFromEnvironment("AWS_SHARED_CREDENTIALS_FILE", "credentials");
}

SharedConfigFiles SharedConfigFiles::load()
{
    return fromText(readFile(configPath()), readFile(credentialsPath()));
}

SharedConfigFiles SharedConfigFiles::fromText(const QByteArray& configText, const QByteArray& credentialsText)
{
    SharedConfigFiles files;
    files.read(configText, FileKind::Config);
    files.read(credentialsText, FileKind::Credentials);
    return files;
}

void SharedConfigFiles::read(const QByteArray& text, FileKind kind)
{
    const bool configFile = kind == FileKind::Config;
    QMap<QString, Properties>& profiles = configFile ? m_configProfiles : m_credentialsProfiles;
    // Null while no accepted section is open, which is how the lines of an ignored section are
    // dropped.
    Properties* current = nullptr;
    QString lastKey;    // the property an indented line belongs to
    bool nested = false; // whether that property opened a nested block
    bool prefixedDefault = false; // "[profile default]" seen
    for (const QString& rawLine : QString::fromUtf8(text).split('\n')) {
        const QString line = rawLine.trimmed();
        // Blank lines and comments leave lastKey alone, so an indented line after them still
        // belongs to the property above.
        if (line.isEmpty() || isComment(line))
            continue;
        if (line.startsWith('[')) {
            const Section section = sectionOf(line, configFile);
            lastKey.clear();
            current = nullptr;
            if (section.kind == Section::SsoSession) {
                current = &m_ssoSessions[section.name];
            } else if (section.kind == Section::Profile) {
                // "[profile default]" wins over "[default]", whichever comes first.
                if (section.name == "default" && configFile) {
                    // current is still null here, so the properties under this "[default]" are
                    // skipped too.
                    if (!section.prefixed && prefixedDefault)
                        continue;
                    // Only the first "[profile default]" throws away what "[default]" gathered; a
                    // second one adds to the first.
                    if (section.prefixed && !prefixedDefault) {
                        profiles.remove("default");
                        prefixedDefault = true;
                    }
                }
                // Creates the profile even if no property follows. A repeated section reopens the
                // same entry, and its later values replace earlier ones.
                current = &profiles[section.name];
            }
            continue;
        }
        if (!current)
            continue;
        // The raw line is needed because trimming removed the indentation. front() has a character
        // to return, as empty lines were skipped above.
        if (rawLine.front().isSpace() && !lastKey.isEmpty()) {
            // After "s3 =" the line "  max_size = 5" is stored as "s3.max_size". After a property
            // with a value, the line is appended to that value behind a newline, with a trailing
            // comment left in.
            if (nested) {
                const qsizetype eq = line.indexOf('=');
                if (eq > 0)
                    current->insert(lastKey + '.' + line.left(eq).trimmed().toLower(),
                                    withoutTrailingComment(line.mid(eq + 1)));
            } else {
                (*current)[lastKey] += '\n' + line;
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Forgetting the key keeps later indented lines from being attached to a property further
        // up.
        if (eq <= 0) {
            lastKey.clear();
            continue;
        }
        lastKey = line.left(eq).trimmed().toLower();
        const QString value = withoutTrailingComment(line.mid(eq + 1));
        // A value that holds nothing but a comment is empty by now and opens a nested block as
        // well.
        nested = value.isEmpty();
        current->insert(lastKey, value);
    }
}

QStringList SharedConfigFiles::profileNames() const
{
    QStringList names = m_configProfiles.keys() + m_credentialsProfiles.keys();
    names.removeDuplicates();
    names.sort();
    if (names.removeOne("default"))
        names.prepend("default");
    return names;
}

bool SharedConfigFiles::hasProfile(const QString& name) const
{
    return m_configProfiles.contains(name) || m_credentialsProfiles.contains(name);
}

SharedConfigFiles::Properties SharedConfigFiles::profile(const QString& name) const
{
    // An unknown name yields an empty map, so a profile found in just one file comes out as that
    // file has it.
    Properties merged = m_configProfiles.value(name);
    const Properties credentials = m_credentialsProfiles.value(name);
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}
