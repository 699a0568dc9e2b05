// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/safe_file_writer.h"

#include "platform/files/file_descriptor.h"
#include "platform/files/io_error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <utility>

namespace kelvaro::platform {
namespace {

constexpr int SuffixLength = 6;
constexpr char SuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Between "." and the file's name and the random suffix: no person or other
// program names a file so, which is what lets the clean-up take it for ours.
constexpr char TemporaryMark[] = ".kelvaro-save-";
// A save, a read or a clean-up holds its lock for a write and a sync of a
// few bytes at most; a lock held longer than this is nobody's save.
constexpr std::chrono::milliseconds LongestLockWait(500);

// A file's folder, opened, and its name within it.
struct Location {
    FileDescriptor folder;
    QByteArray name;
};

Location locate(const FilePath& path)
{
    const QByteArray folder = path.folder();
    FileDescriptor descriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen() && errno == EACCES) // a folder we may write to but not list
        descriptor = FileDescriptor(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        throw IoError::fromErrno(errno);
    return {std::move(descriptor), path.name()};
}

// The file a save replaces: the path itself, or where its links lead.
QByteArray resolvedTarget(const QByteArray& path)
{
    struct stat link{};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        throw IoError::fromErrno(errno);
    QByteArray target(resolved);
    std::free(resolved);
    return target;
}

// Whether `name` in the folder still leads to the file `opened` describes,
// and not to one put in its place, or to nothing.
bool stillNamed(int folder, const char* name, const struct stat& opened)
{
    struct stat named{};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
           && named.st_ino == opened.st_ino;
}

bool lockWithin(int descriptor, int operation)
{
    const auto deadline = std::chrono::steady_clock::now() + LongestLockWait;
    while (::flock(descriptor, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool writeAll(int descriptor, const QByteArray& content, off_t offset)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t count = ::pwrite(descriptor, content.constData() + done, size_t(content.size() - done),
                                       offset + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// For what has no position to write at, a FIFO or most devices.
bool writeStream(int descriptor, const QByteArray& content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t count = ::write(descriptor, content.constData() + done, size_t(content.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            errno = EIO;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

class Steps {
public:
    explicit Steps(const WriteFault& fault) : fault_(fault) {}
    template <typename Action>
    void run(WriteStep step, Action&& action) const
    {
        if (!attempt(step, std::forward<Action>(action)))
            throw IoError::fromErrno(errno);
    }
    // As run(), but leaves a failure's errno to the caller to judge.
    template <typename Action>
    bool attempt(WriteStep step, Action&& action) const
    {
        if (const int injected = fault_ ? fault_(step) : 0) {
            errno = injected;
            return false;
        }
        return action();
    }

private:
    const WriteFault& fault_;
};

// The new content's file, beside the one it replaces, under the marked name
// from its making to its rename. It is locked from just after its making
// until it is renamed or removed: that lock is how the clean-up tells a
// running save's file from one a killed save left.
class TemporaryFile {
public:
    TemporaryFile(int folder, const QByteArray& target)
        : folder_(folder), name_('.' + target + TemporaryMark + QByteArray(SuffixLength, 'X'))
    {
    }
    // Open means made and not yet renamed.
    ~TemporaryFile()
    {
        if (file_.isOpen())
            ::unlinkat(folder_, name_.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A new file's `mode` passes through the umask, as any file the user
    // makes does.
    bool create(mode_t mode)
    {
        // One a clean-up took is closed first, so that its closing cannot
        // change the errno the caller is given.
        file_ = FileDescriptor();
        for (int attempt = 0; attempt < 100; ++attempt) {
            pickName();
            file_ = FileDescriptor(::openat(folder_, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (file_.isOpen() || errno != EEXIST)
                return file_.isOpen();
        }
        return false;
    }
    // Only a clean-up can hold it, for a moment.
    bool lock() { return lockWithin(file_.get(), LOCK_EX); }
    // False when a clean-up came between the making and the lock and took
    // the file, unlocked, for a leftover.
    bool isStillNamed() const
    {
        struct stat opened{};
        return ::fstat(file_.get(), &opened) == 0 && stillNamed(folder_, name_.constData(), opened);
    }
    bool takeModeOf(const struct stat& replaced)
    {
        [[maybe_unused]] const int owned = ::fchown(file_.get(), replaced.st_uid, replaced.st_gid);
        return ::fchmod(file_.get(), replaced.st_mode & 07777) == 0;
    }
    bool write(const QByteArray& content) { return writeAll(file_.get(), content, 0); }
    bool sync() { return ::fsync(file_.get()) == 0; }
    // Closed at once, as its lock would now hold up readers of the file.
    bool renameTo(const QByteArray& target)
    {
        if (::renameat(folder_, name_.constData(), folder_, target.constData()) != 0)
            return false;
        file_ = FileDescriptor();
        return true;
    }

private:
    void pickName()
    {
        for (qsizetype i = name_.size() - SuffixLength; i < name_.size(); ++i)
            name_[i] = SuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof SuffixCharacters - 1))];
    }

    int folder_;
    QByteArray name_;
    FileDescriptor file_;
};

// False, and nothing changed, when the folder takes no new file but the
// file being replaced may still be written to in place.
bool replaceThroughRename(const Location& location, const struct stat* replaced, const QByteArray& content,
                          const Steps& steps)
{
    TemporaryFile temporary(location.folder.get(), location.name);
    do {
        if (!steps.attempt(WriteStep::Open, [&] { return temporary.create(replaced ? 0600 : 0666); })) {
            if (replaced && errno == EACCES)
                return false;
            throw IoError::fromErrno(errno);
        }
        steps.run(WriteStep::Lock, [&] { return temporary.lock(); });
    } while (!temporary.isStillNamed());
    if (replaced)
        steps.run(WriteStep::Mode, [&] { return temporary.takeModeOf(*replaced); });
    steps.run(WriteStep::Write, [&] { return temporary.write(content); });
    steps.run(WriteStep::Sync, [&] { return temporary.sync(); });
    steps.run(WriteStep::Rename, [&] { return temporary.renameTo(location.name); });
    ::fsync(location.folder.get()); // the rename is done; this only makes it last
    return true;
}

// Readers take the shared side of the same lock (readFileStartBetweenSaves),
// so that none sees the new content followed by the old one's tail.
void overwriteInPlace(const Location& location, const QByteArray& content, const Steps& steps)
{
    FileDescriptor file;
    steps.run(WriteStep::Open, [&] {
        file = FileDescriptor(::openat(location.folder.get(), location.name.constData(), O_WRONLY | O_CLOEXEC));
        return file.isOpen();
    });
    steps.run(WriteStep::Lock, [&] { return lockWithin(file.get(), LOCK_EX); });
    steps.run(WriteStep::Write, [&] { return writeAll(file.get(), content, 0); });
    steps.run(WriteStep::Sync, [&] { return ::ftruncate(file.get(), content.size()) == 0 && ::fsync(file.get()) == 0; });
}

// A device or a FIFO is written to as a shell's redirection would, never
// replaced: a rename over a device node takes it from everyone who uses it.
// Without blocking, so that a FIFO nobody reads fails the save instead of
// hanging it.
void writeThrough(const Location& location, const QByteArray& content, const Steps& steps)
{
    FileDescriptor node;
    steps.run(WriteStep::Open, [&] {
        node = FileDescriptor(::openat(location.folder.get(), location.name.constData(),
                                       O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        return node.isOpen();
    });
    steps.run(WriteStep::Write, [&] { return writeStream(node.get(), content); });
    // What cannot be synced holds nothing to sync.
    steps.run(WriteStep::Sync, [&] { return ::fsync(node.get()) == 0 || errno == EINVAL || errno == EROFS; });
}

bool hasTemporaryName(const char* entry, const QByteArray& name)
{
    const QByteArray prefix = '.' + name + TemporaryMark;
    const QByteArray candidate(entry);
    if (candidate.size() != prefix.size() + SuffixLength || !candidate.startsWith(prefix))
        return false;
    for (qsizetype i = candidate.size() - SuffixLength; i < candidate.size(); ++i)
        if (candidate[i] == '\0' || !std::strchr(SuffixCharacters, candidate[i]))
            return false;
    return true;
}

// The lock is the running save's (see TemporaryFile), so a file that can be
// locked is no save's any more.
void removeIfAbandoned(int folder, const char* entry, qint64 largestSize)
{
    const FileDescriptor file(::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!file.isOpen() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &status) != 0)
        return;
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1
        && status.st_size <= largestSize && stillNamed(folder, entry, status))
        ::unlinkat(folder, entry, 0);
}

} // namespace

void replaceFileContent(const FilePath& path, const QByteArray& content, const WriteFault& fault)
{
    const Location location = locate(FilePath(resolvedTarget(path.bytes())));
    const Steps steps(fault);
    struct stat existing{};
    if (::fstatat(location.folder.get(), location.name.constData(), &existing, 0) != 0) {
        if (errno != ENOENT)
            throw IoError::fromErrno(errno);
        replaceThroughRename(location, nullptr, content, steps);
        return;
    }
    if (S_ISDIR(existing.st_mode))
        throw IoError::fromErrno(EISDIR);
    if (!S_ISREG(existing.st_mode))
        return writeThrough(location, content, steps);
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw IoError::fromErrno(EACCES);
    if (existing.st_nlink > 1 || !replaceThroughRename(location, &existing, content, steps))
        overwriteInPlace(location, content, steps);
}

QByteArray readFileStartBetweenSaves(const FilePath& path, qsizetype limit)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        throw IoError::fromErrno(errno);
    // Past the wait the file is read as it stands: whoever holds the lock
    // that long is not a save.
    lockWithin(file.get(), LOCK_SH);
    QByteArray content;
    if (!readAtMost(file.get(), limit, content))
        throw IoError::fromErrno(errno);
    return content;
}

void removeAbandonedTemporaries(const FilePath& path, qint64 largestSize)
{
    try {
        const Location location = locate(FilePath(resolvedTarget(path.bytes())));
        DIR* folder = ::fdopendir(::fcntl(location.folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!folder)
            return;
        while (const dirent* entry = ::readdir(folder))
            if (hasTemporaryName(entry->d_name, location.name))
                removeIfAbandoned(location.folder.get(), entry->d_name, largestSize);
        ::closedir(folder);
    } catch (const IoError&) {
        // nothing to clean where the file cannot be found
    }
}

} // namespace kelvaro::platform
