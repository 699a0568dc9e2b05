// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// An open file descriptor that closes with its owner, and the bounded reads
// the program's file readers share.

#include "platform/files/file_path.h"

#include <QByteArray>

#include <utility>

namespace kelvaro::platform {

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

// Reads from the descriptor's position until the end of the file, but no
// more than `limit` bytes, into `content`. False, with errno set, when a
// read fails.
bool readAtMost(int descriptor, qsizetype limit, QByteArray& content);

// Whether the path names a regular file, following symbolic links; a folder
// or a missing file does not count. A path longer than the system can look
// up is an error ("Invalid filename"), not a missing file.
bool isRegularFile(const FilePath& path);

} // namespace kelvaro::platform
