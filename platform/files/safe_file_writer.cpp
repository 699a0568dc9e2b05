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
#include <ctime>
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
// An empty temporary file younger than this may belong to a save that has
// made it and is about to lock it.
constexpr std::time_t YoungestEmptyLeftover = 10;
// An overwrite in place or a read holds its lock for a write and a sync of a
// few bytes; a lock held longer than this is nobody's save.
constexpr std::chrono::milliseconds LongestLockWait(500);
constexpr mode_t UsualUmask = 022;

// A file's folder, opened, and its name within it.
struct Location {
    FileDescriptor folder;
    QByteArray name;
};

Location locate(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    FileDescriptor descriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen() && errno == EACCES) // a folder we may write to but not list
        descriptor = FileDescriptor(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen())
        throw IoError::fromErrno(errno);
    return {std::move(descriptor), path.mid(slash + 1)};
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

// The mask as the process has it. Setting it to read it, even for a moment,
// would give a file another thread makes meanwhile the wrong mode.
mode_t creationMask()
{
    const FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    QByteArray content;
    if (!status.isOpen() || !readAtMost(status.get(), 64 * 1024, content))
        return UsualUmask;
    const QByteArray key = "\nUmask:";
    const qsizetype start = content.indexOf(key);
    if (start < 0)
        return UsualUmask;
    const qsizetype end = content.indexOf('\n', start + key.size());
    bool valid = false;
    const uint mask = content.mid(start + key.size(), end < 0 ? -1 : end - start - key.size()).trimmed().toUInt(&valid, 8);
    return valid && mask <= 0777 ? mode_t(mask) : UsualUmask;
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

bool refusesUnnamedFiles(int errorNumber)
{
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

// The new content's file. It has no name while it is written, where the
// file system allows, so that a save killed then leaves nothing behind; it
// is named (marked as ours) only just before the rename. Elsewhere it is
// named from the start. A name it has is removed again unless it was
// renamed.
class TemporaryFile {
public:
    TemporaryFile(int folder, const QByteArray& target)
        : folder_(folder), name_('.' + target + TemporaryMark + QByteArray(SuffixLength, 'X'))
    {
    }
    ~TemporaryFile()
    {
        if (named_ && !renamed_)
            ::unlinkat(folder_, name_.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Locked at once, before it can have a name, so that no clean-up takes
    // it for a leftover.
    bool createUnnamed()
    {
        file_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        return file_.isOpen() && ::flock(file_.get(), LOCK_EX) == 0;
    }
    bool createNamed()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            pickName();
            file_ = FileDescriptor(::openat(folder_, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (file_.isOpen()) {
                named_ = true;
                return ::flock(file_.get(), LOCK_EX) == 0;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool isNamed() const { return named_; }
    // The replaced file's mode and owner, or the mode a new file of the
    // user's would have.
    bool takeModeOf(const struct stat* replaced)
    {
        if (!replaced)
            return ::fchmod(file_.get(), 0666 & ~creationMask()) == 0;
        [[maybe_unused]] const int owned = ::fchown(file_.get(), replaced->st_uid, replaced->st_gid);
        return ::fchmod(file_.get(), replaced->st_mode & 07777) == 0;
    }
    bool write(const QByteArray& content) { return writeAll(file_.get(), content, 0); }
    bool sync() { return ::fsync(file_.get()) == 0; }
    bool giveName()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            pickName();
            if (linkUnnamed()) {
                named_ = true;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool renameTo(const QByteArray& target)
    {
        renamed_ = ::renameat(folder_, name_.constData(), folder_, target.constData()) == 0;
        return renamed_;
    }

private:
    void pickName()
    {
        for (qsizetype i = name_.size() - SuffixLength; i < name_.size(); ++i)
            name_[i] = SuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof SuffixCharacters - 1))];
    }
    // Linking a descriptor itself takes a privilege most users lack; its
    // name under /proc takes none.
    bool linkUnnamed()
    {
        if (::linkat(file_.get(), "", folder_, name_.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file_.get());
        return ::linkat(AT_FDCWD, self.constData(), folder_, name_.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    int folder_;
    QByteArray name_;
    FileDescriptor file_;
    bool named_ = false;
    bool renamed_ = false;
};

// False, and nothing changed, when the folder takes no new file but the
// file being replaced may still be written to in place.
bool replaceThroughRename(const Location& location, const struct stat* replaced, const QByteArray& content,
                          const Steps& steps)
{
    TemporaryFile temporary(location.folder.get(), location.name);
    bool created = steps.attempt(WriteStep::Open, [&] { return temporary.createUnnamed(); });
    if (!created && refusesUnnamedFiles(errno))
        created = steps.attempt(WriteStep::Open, [&] { return temporary.createNamed(); });
    if (!created && replaced && errno == EACCES)
        return false;
    if (!created)
        throw IoError::fromErrno(errno);
    steps.run(WriteStep::Mode, [&] { return temporary.takeModeOf(replaced); });
    steps.run(WriteStep::Write, [&] { return temporary.write(content); });
    steps.run(WriteStep::Sync, [&] { return temporary.sync(); });
    if (!temporary.isNamed())
        steps.run(WriteStep::Link, [&] { return temporary.giveName(); });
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

void removeIfAbandoned(int folder, const char* entry, qint64 largestSize,
                       const std::function<bool(const QByteArray&)>& isAbandoned)
{
    const FileDescriptor file(::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!file.isOpen() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &status) != 0)
        return;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1
        || status.st_size > largestSize)
        return;
    if (status.st_size == 0 && std::time(nullptr) - status.st_mtime < YoungestEmptyLeftover)
        return;
    QByteArray content;
    // One byte more than its size, to see it has not grown since.
    if (!readAtMost(file.get(), status.st_size + 1, content) || content.size() != status.st_size
        || !isAbandoned(content))
        return;
    // Still the file that was judged, not one put in its place meanwhile.
    struct stat named{};
    if (::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != status.st_dev
        || named.st_ino != status.st_ino)
        return;
    ::unlinkat(folder, entry, 0);
}

} // namespace

void replaceFileContent(const FilePath& path, const QByteArray& content, const WriteFault& fault)
{
    const Location location = locate(resolvedTarget(path.bytes()));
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

void removeAbandonedTemporaries(const FilePath& path, qint64 largestSize,
                                const std::function<bool(const QByteArray& content)>& isAbandoned)
{
    try {
        const Location location = locate(resolvedTarget(path.bytes()));
        DIR* folder = ::fdopendir(::fcntl(location.folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!folder)
            return;
        while (const dirent* entry = ::readdir(folder))
            if (hasTemporaryName(entry->d_name, location.name))
                removeIfAbandoned(location.folder.get(), entry->d_name, largestSize, isAbandoned);
        ::closedir(folder);
    } catch (const IoError&) {
        // nothing to clean where the file cannot be found
    }
}

} // namespace kelvaro::platform
