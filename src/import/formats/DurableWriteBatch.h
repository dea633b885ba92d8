#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

/// Safe writes of many new files that share the cost of making them durable. Each file is written
/// whole as an unnamed file in its target's folder (or, where the file system has none, under a hidden
/// temporary name beside the target), and nothing appears under a target's name until `commit`: that
/// makes every written file durable first, then gives each its name (never over a file that exists by
/// then) and syncs the folders that received them. A crash at any point leaves each target either
/// absent or whole; an unnamed file simply vanishes, a named temporary stays behind. A batch of more
/// than 256 files commits them in groups of that size as it goes.
///
/// A file synced on its own costs a journal commit and a disk flush each; a thousand of them
/// dominate a folder conversion, while one flush for the lot costs about as much as one file.
class DurableWriteBatch
{
public:
    enum class Temporaries {
        UnnamedWherePossible, ///< unnamed files where the file system has them, else named ones
        Named, ///< always named ones
    };
    explicit DurableWriteBatch(Temporaries temporaries = Temporaries::UnnamedWherePossible)
        : m_unnamed(temporaries == Temporaries::UnnamedWherePossible)
    {
    }
    DurableWriteBatch(const DurableWriteBatch &) = delete;
    DurableWriteBatch &operator=(const DurableWriteBatch &) = delete;
    /// Files written and not committed are removed: their targets never appear.
    ~DurableWriteBatch();

    /// Writes `bytes` for `target` (a file that does not exist yet), mode 0666 less the umask as a
    /// new file gets. False, with the reason in `error`, when the temporary file cannot be written
    /// whole; nothing is then left of it.
    bool write(const QString &target, const QByteArray &bytes, QString *error = nullptr);
    /// Whether a file for `target` waits in this batch.
    bool holds(const QString &target) const { return m_targets.contains(target); }
    int size() const { return int(m_pending.size()); }

    /// Makes the files written so far durable and puts them in place, in the order they were written
    /// (of two for one target the first stays). Returns the targets put in place since the last
    /// commit; a target that existed meanwhile, or a file that could not be synced or named, is left
    /// out and its temporary removed. The batch is empty afterwards.
    QStringList commit();

private:
    struct Pending
    {
        QString target;
        QString temporary; ///< "" for an unnamed file
        int fd = -1; ///< an unnamed file's, open until it is named
    };
    /// Open descriptors stay well below the usual limit of 1,024.
    static constexpr int MaxOpenFiles = 256;
    QStringList commitPending();
    void discard(Pending &file);
    void discardAll();

    QList<Pending> m_pending;
    QSet<QString> m_targets;
    QStringList m_placed; ///< put in place by a group commit, not yet reported
    int m_openFiles = 0;
    bool m_unnamed = true;
};
