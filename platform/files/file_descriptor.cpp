// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/file_descriptor.h"

#include "platform/files/io_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::platform {

// Closes an owned descriptor unless it is negative, fills a buffer through repeated bounded reads,
// and asks stat whether a path leads to a regular file.
FileDescriptor::~FileDescriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool readAtMost(int descriptor, qsizetype limit, QByteArray& content)
{
    content.resize(limit);
    qsizetype done = 0;
    ssize_t count = 0;
    // A short read goes on from where it stopped and an interrupted one is tried again, so a
    // negative count leaves the loop only for a real failure.
    while (done < limit && ((count = ::read(descriptor, content.data() + done, size_t(limit - done))) > 0
                            || (count < 0 && errno == EINTR)))
        if (count > 0)
            done += count;
    content.truncate(done);
    return count >= 0;
}

bool isRegularFile(const FilePath& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISREG(status.st_mode);
    if (errno == ENAMETOOLONG)
        throw IoError::fromErrno(errno);
    return false;
}

} // namespace kelvaro::platform
