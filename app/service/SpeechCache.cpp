#include "app/service/SpeechCache.h"

#include "app/service/sdk/ClientConfiguration.h"

#include "app/service/VocalynePreferenceData.h"
#include "app/service/sdk/PollyTypes.h"
#include "platform/Diagnostics.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file's modification time in milliseconds since the epoch, read without time zones: the
// local-time conversion of QFileInfo::lastModified sets up the C library's time zone, which
// races with any other thread doing the same.
qint64 modifiedMSecs(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// Entry layout: magic, the key it answers (32 bytes), the answer's length (64-bit little
// endian), the answer's SHA-256, the answer.
const QByteArray kMagic = QByteArrayLiteral("VSPC0001");
constexpr qsizetype kHashSize = 32;
constexpr qsizetype kHeaderSize = 8 + kHashSize + 8 + kHashSize;
const QLatin1String kLockName(".lock");
const QLatin1String kMarkStart("<speak><mark name=\"");
const QLatin1String kMarkEnd("\"/>");

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The name of the mark that opens the text; a null view when the text opens with none.
QStringView leadingMarkName(const QString& text)
{
    if (!text.startsWith(kMarkStart))
        return {};
    const qsizetype end = text.indexOf(kMarkEnd, kMarkStart.size());
    if (end < 0)
        return {};
    return QStringView(text).mid(kMarkStart.size(), end - kMarkStart.size());
}

bool isHexName(const QString& name, qsizetype length)
{
    if (name.size() != length)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// The speech marks of an answer stored for another build name their mark after that build;
// the answer handed out names this build's mark, as the service would have.
QByteArray renameLeadingMark(const QByteArray& marks, const QByteArray& name)
{
    const QByteArray type("\"type\":\"ssml\"");
    const qsizetype at = marks.indexOf(type);
    if (at < 0)
        return marks;
    const qsizetype lineStart = marks.lastIndexOf('\n', at) + 1;
    qsizetype lineEnd = marks.indexOf('\n', at);
    if (lineEnd < 0)
        lineEnd = marks.size();
    const QByteArray valueKey("\"value\":\"");
    const qsizetype value = marks.indexOf(valueKey, lineStart);
    if (value < 0 || value > lineEnd)
        return marks;
    const qsizetype from = value + valueKey.size();
    const qsizetype to = marks.indexOf('"', from);
    if (to < 0 || to > lineEnd || marks.mid(from, to - from) == name)
        return marks;
    QByteArray renamed = marks;
    renamed.replace(from, to - from, name);
    return renamed;
}

// Reads exactly `size` bytes; none when the file ends or fails first.
std::optional<QByteArray> readExactly(int fd, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The answer a verified entry holds, read from the open file; none when the entry is not
// sound. No more than the entry says it holds is read, and only from a regular file.
std::optional<QByteArray> readEntry(int fd, const QByteArray& rawKey)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kHeaderSize)
        return std::nullopt;
    const std::optional<QByteArray> header = readExactly(fd, kHeaderSize);
    if (!header || !header->startsWith(kMagic) || header->mid(8, kHashSize) != rawKey)
        return std::nullopt;
    const quint64 length = qFromLittleEndian<quint64>(header->constData() + 8 + kHashSize);
    if (length != quint64(status.st_size - kHeaderSize) || length > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return std::nullopt;
    std::optional<QByteArray> answer = readExactly(fd, qsizetype(length));
    if (!answer || sha256(*answer) != header->mid(8 + kHashSize + 8, kHashSize))
        return std::nullopt;
    return answer;
}

} // namespace

SpeechCache::SpeechCache(const QString& folder, qint64 limitBytes) : m_folder(folder), m_limit(limitBytes)
{
    m_usable = !folder.isEmpty() && makePrivateFolder(folder);
    if (m_usable)
        m_folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!m_usable && !folder.isEmpty())
        qCWarning(lcVocalyne, "The speech cache folder %s is not a private folder of this user; answers are not kept",
                  qUtf8Printable(folder));
}

SpeechCache::~SpeechCache()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

// Answers from a service other than Amazon's own (an endpoint override, such as a local
// stand-in) are kept in a folder of that endpoint's, so they never stand in for the real
// service's answers.
QString SpeechCache::defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/vocalyne/speech");
    const QUrl endpoint = ClientConfiguration::resolveEndpoint(QStringLiteral("us-east-1"));
    const QString host = endpoint.host();
    if (host.endsWith(QStringLiteral(".amazonaws.com")) || host.endsWith(QStringLiteral(".amazonaws.com.cn")))
        return folder;
    const QByteArray id = QCryptographicHash::hash(endpoint.toString().toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("-") + QString::fromLatin1(id.left(16));
}

std::shared_ptr<SpeechCache> SpeechCache::shared()
{
    static std::once_flag made;
    static std::shared_ptr<SpeechCache> cache;
    std::call_once(made, [] {
        const qint64 megabytes = VocalynePreferenceData::shared()->speechCacheLimitMB();
        cache = std::make_shared<SpeechCache>(defaultFolder(), std::max<qint64>(0, megabytes) << 20);
    });
    return cache;
}

// Creates the folder and its missing parents for this user alone; an existing folder is
// used only when it is a real folder of this user, and is then made private.
bool SpeechCache::makePrivateFolder(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !QFileInfo::exists(parent)) {
        // Parents are made private too, up to the first that already exists.
        if (!makePrivateFolder(parent))
            return false;
    }
    const QByteArray local = QFile::encodeName(clean);
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(local.constData(), 0700) != 0)
        return false;
    return true;
}

QByteArray SpeechCache::key(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations)
{
    const QString& text = request.text;
    const QStringView markName = leadingMarkName(text);
    QByteArray marks;
    for (int type : request.speechMarkTypes)
        marks += pollySpeechMarkTypeName(type).toLatin1() + ',';
    // The mark's name is out, its length stays in: the speech marks count the text's bytes.
    const QByteArray fields = "vocalyne speech cache 1\nengine=" + pollyEngineName(request.engine).toLatin1()
        + "\nlanguage=" + pollyLanguageCodeName(request.languageCode).toLatin1()
        + "\nvoice=" + pollyVoiceIdName(request.voiceId).toLatin1() + "\nsampleRate=" + request.sampleRate.toUtf8()
        + "\nformat=" + pollyOutputFormatName(request.outputFormat).toLatin1() + "\nmarks=" + marks
        + "\ntextType=" + pollyTextTypeName(request.textType).toLatin1()
        + "\nmarkNameBytes=" + QByteArray::number(markName.toUtf8().size())
        + (pronunciations.isEmpty() ? QByteArray() : "\npronunciations=" + pronunciations) + "\ntext=";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fields);
    if (markName.isNull()) {
        hash.addData(text.toUtf8());
    } else {
        hash.addData(QByteArrayView(kMarkStart.data(), kMarkStart.size()));
        const qsizetype rest = markName.data() - text.constData() + markName.size();
        hash.addData(QStringView(text).mid(rest).toUtf8());
    }
    return hash.result().toHex();
}

QString SpeechCache::entryPath(const QByteArray& key) const
{
    const QString name = QString::fromLatin1(key);
    return m_folder + QLatin1Char('/') + name.left(2) + QLatin1Char('/') + name;
}

// The entry's two-letter folder, opened without following a link.
int SpeechCache::openEntryFolder(const QByteArray& hexKey) const
{
    if (m_folderFd < 0)
        return -1;
    return ::openat(m_folderFd, hexKey.left(2).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::optional<QByteArray> SpeechCache::lookup(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations)
{
    if (!m_usable)
        return std::nullopt;
    const QByteArray hexKey = key(request, pronunciations);
    const Descriptor folder(openEntryFolder(hexKey));
    if (!folder)
        return std::nullopt;
    // A link is not followed, and a pipe or device does not block the open; neither is an entry.
    const Descriptor file(
        ::openat(folder.get(), hexKey.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file && errno == ENOENT)
        return std::nullopt;
    std::optional<QByteArray> answer = file ? readEntry(file.get(), QByteArray::fromHex(hexKey)) : std::nullopt;
    if (!answer) {
        // Never spliced into a sound: the entry goes and the answer is fetched again.
        ::unlinkat(folder.get(), hexKey.constData(), 0);
        return std::nullopt;
    }
    ::futimens(file.get(), nullptr); // used now, for eviction
    if (request.outputFormat == PollyOutputFormat::Json) {
        const QStringView markName = leadingMarkName(request.text);
        if (!markName.isEmpty())
            answer = renameLeadingMark(*answer, markName.toUtf8());
    }
    return answer;
}

bool SpeechCache::contains(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations) const
{
    if (!m_usable)
        return false;
    // Asked for every request of a long script at once: the name is looked up from the
    // folder itself rather than from the root.
    const QByteArray hexKey = key(request, pronunciations);
    const QByteArray relative = hexKey.left(2) + '/' + hexKey;
    struct stat status {};
    return m_folderFd >= 0 && ::fstatat(m_folderFd, relative.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode);
}

bool SpeechCache::store(const SynthesizeSpeechRequest& request, const QByteArray& answer,
                        const QByteArray& pronunciations)
{
    if (!m_usable)
        return false;
    const QByteArray hexKey = key(request, pronunciations);
    if (!makePrivateFolder(QFileInfo(entryPath(hexKey)).path()))
        return false;
    QByteArray header = kMagic + QByteArray::fromHex(hexKey);
    char length[8];
    qToLittleEndian<quint64>(quint64(answer.size()), length);
    header.append(length, 8);
    header += sha256(answer);
    if (!writeEntry(hexKey, header + answer))
        return false;

    const qint64 added = header.size() + answer.size();
    const qint64 estimate = m_estimate.load();
    if (estimate >= 0)
        m_estimate.fetch_add(added);
    // Other processes add to the folder too, so it is counted again now and then.
    if (estimate < 0 || estimate + added > m_limit || m_storesSinceCount.fetch_add(1) + 1 >= 256)
        evict();
    return true;
}

// Writes the entry to a new file of its own in its folder and moves it over the name: whatever
// stood there (a link included) is replaced, never written through.
bool SpeechCache::writeEntry(const QByteArray& hexKey, const QByteArray& bytes)
{
    const Descriptor folder(openEntryFolder(hexKey));
    if (!folder)
        return false;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        const quint64 salt = QRandomGenerator::system()->generate64();
        temporary = hexKey + '.' + QByteArray::number(salt, 16);
        fd = ::openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    const Descriptor file(fd);
    if (!file)
        return false;
    if (!writeAll(file.get(), bytes)
        || ::renameat(folder.get(), temporary.constData(), folder.get(), hexKey.constData()) != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return false;
    }
    return true;
}

SpeechCache::Usage SpeechCache::usage() const
{
    Usage usage;
    if (!m_usable)
        return usage;
    QDirIterator entries(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        if (isHexName(entries.fileName(), 64)) {
            usage.bytes += entries.fileInfo().size();
            ++usage.entries;
        }
    }
    return usage;
}

void SpeechCache::evict()
{
    if (!m_usable)
        return;
    std::lock_guard guard(m_evictionMutex);
    QLockFile lock(m_folder + QLatin1Char('/') + kLockName);
    lock.setStaleLockTime(60000);
    if (!lock.tryLock(5000))
        return; // another process is at it
    struct Entry {
        QString path;
        qint64 size;
        qint64 used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch(); // UTC: no time zone is read
    QDirIterator files(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        if (!isHexName(info.dir().dirName(), 2))
            continue;
        const qint64 used = modifiedMSecs(info.filePath());
        if (!isHexName(info.fileName(), 64)) {
            // What a writer that died left behind.
            if (now - used > 3600 * 1000)
                QFile::remove(info.filePath());
            continue;
        }
        entries.push_back({info.filePath(), info.size(), used});
        total += info.size();
    }
    if (total > m_limit) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
        const qint64 target = m_limit / 10 * 9;
        for (const Entry& entry : entries) {
            if (total <= target)
                break;
            if (QFile::remove(entry.path))
                total -= entry.size;
        }
    }
    m_estimate.store(total);
    m_storesSinceCount.store(0);
}

bool SpeechCache::clear()
{
    if (!m_usable)
        return false;
    std::lock_guard guard(m_evictionMutex);
    QLockFile lock(m_folder + QLatin1Char('/') + kLockName);
    lock.setStaleLockTime(60000);
    if (!lock.tryLock(5000))
        return false;
    bool cleared = true;
    // Only the cache's own two-letter folders go; anything else in the folder is not ours.
    const QStringList folders = QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : folders) {
        if (isHexName(name, 2))
            cleared = QDir(m_folder + QLatin1Char('/') + name).removeRecursively() && cleared;
    }
    m_estimate.store(0);
    return cleared;
}
