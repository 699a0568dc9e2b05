#include "platform/files/safe_file_writer.h"

#include "platform/files/io_error.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// The temporary file and its clean-up when anything fails on the way.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target) : name_(target + ".XXXXXX") {}
    ~TemporaryFile()
    {
        if (stream_)
            std::fclose(stream_);
        if (created_ && !renamed_)
            ::unlink(name_.constData());
    }

    // `replaced` is the file the content replaces, when there is one.
    bool create(const struct stat* replaced)
    {
        const int descriptor = ::mkstemp(name_.data());
        if (descriptor < 0)
            return false;
        created_ = true;
        // mkstemp makes the file private; give it the old file's mode and
        // owner, or the mode a newly created file of the user's would have.
        if (replaced) {
            ::fchmod(descriptor, replaced->st_mode & 07777);
            [[maybe_unused]] const int owned = ::fchown(descriptor, replaced->st_uid, replaced->st_gid);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(descriptor, 0666 & ~mask);
        }
        stream_ = ::fdopen(descriptor, "wb");
        if (!stream_) {
            const int saved = errno;
            ::close(descriptor);
            errno = saved;
        }
        return stream_ != nullptr;
    }
    bool write(const QByteArray& content)
    {
        return std::fwrite(content.constData(), 1, size_t(content.size()), stream_) == size_t(content.size());
    }
    bool flush() { return std::fflush(stream_) == 0; }
    bool sync()
    {
        const bool synced = ::fsync(::fileno(stream_)) == 0;
        const int saved = errno;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!synced)
            errno = saved;
        return synced && closed;
    }
    bool renameTo(const QByteArray& target)
    {
        renamed_ = ::rename(name_.constData(), target.constData()) == 0;
        return renamed_;
    }

private:
    QByteArray name_;
    std::FILE* stream_ = nullptr;
    bool created_ = false;
    bool renamed_ = false;
};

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

void syncFolderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : target.left(slash);
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor); // the rename is done; this only makes it last
        ::close(descriptor);
    }
}

} // namespace

void replaceFileContent(const QString& path, const QByteArray& content, const WriteFault& fault)
{
    const QByteArray target = resolvedTarget(QFile::encodeName(path));
    struct stat replaced{};
    const bool replacing = ::stat(target.constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    if (replacing && (replaced.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw IoError::fromErrno(EACCES);
    TemporaryFile temporary(target);
    const auto run = [&fault](WriteStep step, auto&& action) {
        if (const int injected = fault ? fault(step) : 0) {
            throw IoError::fromErrno(injected);
        }
        if (!action())
            throw IoError::fromErrno(errno);
    };
    run(WriteStep::Open, [&] { return temporary.create(replacing ? &replaced : nullptr); });
    run(WriteStep::Write, [&] { return temporary.write(content); });
    run(WriteStep::Flush, [&] { return temporary.flush(); });
    run(WriteStep::Sync, [&] { return temporary.sync(); });
    run(WriteStep::Rename, [&] { return temporary.renameTo(target); });
    syncFolderOf(target);
}

} // namespace kelvaro::platform
