// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/safe_file_writer.h"

#include "platform/files/file_descriptor.h"
#include "platform/files/io_error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kelvaro::platform {
namespace {

constexpr int SuffixLength = 6;
constexpr char SuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// An empty temporary file younger than this may belong to a save that has
// made it and is about to lock it.
constexpr std::time_t YoungestEmptyLeftover = 10;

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

class Steps {
public:
    explicit Steps(const WriteFault& fault) : fault_(fault) {}
    template <typename Action>
    void run(WriteStep step, Action&& action) const
    {
        if (const int injected = fault_ ? fault_(step) : 0)
            throw IoError::fromErrno(injected);
        if (!action())
            throw IoError::fromErrno(errno);
    }

private:
    const WriteFault& fault_;
};

// The temporary file, removed again unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(int folder, const QByteArray& target) : folder_(folder), name_(target + ".XXXXXX") {}
    ~TemporaryFile()
    {
        if (file_.isOpen() && !renamed_)
            ::unlinkat(folder_, name_.constData(), 0);
    }

    // Made under a fresh name and locked at once, so that no clean-up
    // takes it for a leftover while it is written.
    bool create()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (qsizetype i = name_.size() - SuffixLength; i < name_.size(); ++i)
                name_[i] = SuffixCharacters[QRandomGenerator::global()->bounded(int(sizeof SuffixCharacters - 1))];
            file_ = FileDescriptor(::openat(folder_, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (file_.isOpen())
                return ::flock(file_.get(), LOCK_EX) == 0;
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    // The replaced file's mode and owner, or the mode a new file of the
    // user's would have.
    bool takeModeOf(const struct stat* replaced)
    {
        if (!replaced) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return ::fchmod(file_.get(), 0666 & ~mask) == 0;
        }
        [[maybe_unused]] const int owned = ::fchown(file_.get(), replaced->st_uid, replaced->st_gid);
        return ::fchmod(file_.get(), replaced->st_mode & 07777) == 0;
    }
    bool write(const QByteArray& content) { return writeAll(file_.get(), content, 0); }
    bool sync() { return ::fsync(file_.get()) == 0; }
    bool renameTo(const QByteArray& target)
    {
        renamed_ = ::renameat(folder_, name_.constData(), folder_, target.constData()) == 0;
        return renamed_;
    }

private:
    int folder_;
    QByteArray name_;
    FileDescriptor file_;
    bool renamed_ = false;
};

void replaceThroughRename(const Location& location, const struct stat* replaced, const QByteArray& content,
                          const Steps& steps)
{
    TemporaryFile temporary(location.folder.get(), location.name);
    steps.run(WriteStep::Open, [&] { return temporary.create(); });
    steps.run(WriteStep::Mode, [&] { return temporary.takeModeOf(replaced); });
    steps.run(WriteStep::Write, [&] { return temporary.write(content); });
    steps.run(WriteStep::Sync, [&] { return temporary.sync(); });
    steps.run(WriteStep::Rename, [&] { return temporary.renameTo(location.name); });
    ::fsync(location.folder.get()); // the rename is done; this only makes it last
}

void overwriteInPlace(const Location& location, const QByteArray& content, const Steps& steps)
{
    FileDescriptor file;
    steps.run(WriteStep::Open, [&] {
        file = FileDescriptor(::openat(location.folder.get(), location.name.constData(), O_WRONLY | O_CLOEXEC));
        return file.isOpen();
    });
    steps.run(WriteStep::Write, [&] { return writeAll(file.get(), content, 0); });
    steps.run(WriteStep::Sync, [&] { return ::ftruncate(file.get(), content.size()) == 0 && ::fsync(file.get()) == 0; });
}

bool hasTemporaryName(const char* entry, const QByteArray& name)
{
    const QByteArray candidate(entry);
    if (candidate.size() != name.size() + 1 + SuffixLength || !candidate.startsWith(name)
        || candidate[name.size()] != '.')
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
    struct stat replaced{};
    const bool replacing = ::fstatat(location.folder.get(), location.name.constData(), &replaced, 0) == 0
                           && S_ISREG(replaced.st_mode);
    if (replacing && (replaced.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw IoError::fromErrno(EACCES);
    if (replacing && replaced.st_nlink > 1)
        overwriteInPlace(location, content, steps);
    else
        replaceThroughRename(location, replacing ? &replaced : nullptr, content, steps);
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
