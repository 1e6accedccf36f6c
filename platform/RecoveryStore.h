#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class SnapshotWriter;

// Where documents' recovery copies are kept: one folder for every program (mode 0700), and in
// it one folder per running program, named by a lock that the program holds while it runs.
// Each copy is a file in the document's own format, "<n>.vocalyne"; an index beside the
// copies tells whose file each belongs to. A folder whose lock no running program holds was
// left by a program that did not end cleanly: its copies can be claimed (locked for this
// program), then recovered, discarded or let go for a later start. Two programs never see
// each other's copies while both run.
//
// Every write, removal and index update goes through one SnapshotWriter, in the order asked.
class RecoveryStore : public QObject {
    Q_OBJECT
public:
    // Whose document a copy is: its file (empty when never saved), the name shown, and the
    // digest of its file as last read or saved.
    struct Owner {
        QString filePath;
        QString name;
        QByteArray fileDigest;
        bool operator==(const Owner&) const = default;
    };
    // A copy left by another program.
    struct LeftCopy {
        QString copyPath;
        Owner owner;
        QDateTime time; // when it was written
    };

    // `folder` is created when missing; this program's own folder and lock are made at once.
    explicit RecoveryStore(const QString& folder, QObject* parent = nullptr);
    // Waits for the writes asked for, then removes this program's folder unless copies are
    // still in it (documents nobody closed): those are offered at the next start.
    ~RecoveryStore() override;

    // False when the folder or the lock could not be made: no copies are kept then.
    bool isUsable() const { return m_usable; }
    QString ownFolder() const { return m_ownFolder; }
    SnapshotWriter* writer() const { return m_writer.get(); }

    // A number for a new copy of this program.
    int newSlot() { return ++m_lastSlot; }
    // Replaces the copy in the slot with the snapshot's bytes, made and written on the writer's thread.
    void writeCopy(int slot, const Owner& owner, std::function<QByteArray()> snapshot);
    void removeCopy(int slot);

    // Claims every folder left by a program that ended without cleaning up, and lists its
    // copies, oldest first. Folders holding no copy are removed at once.
    std::vector<LeftCopy> claimLeftCopies();
    const std::vector<LeftCopy>& claimedCopies() const { return m_claimedCopies; }
    // Moves a claimed copy into this program's folder as the copy of a new slot, returned.
    int adoptCopy(const LeftCopy& copy);
    // Removes every claimed copy.
    void discardClaimedCopies();
    // Lets go of the claimed folders: those left empty are removed, the others are offered
    // again at a later start.
    void releaseClaims();

    // Returns once every write and removal asked for is done.
    void waitUntilIdle();

    static QString copyFileSuffix() { return QStringLiteral(".vocalyne"); }

private:
    bool makeFolder(const QString& path);
    QString copyPath(int slot) const;
    void writeIndex();
    static std::vector<LeftCopy> readLeftCopies(const QString& folder);

    std::unique_ptr<SnapshotWriter> m_writer;
    QString m_folder;
    QString m_ownFolder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_usable = false;
    int m_lastSlot = 0;
    QMap<int, Owner> m_index;
    std::vector<std::pair<QString, std::unique_ptr<QLockFile>>> m_claims;
    std::vector<LeftCopy> m_claimedCopies;
};
