// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading integers from a text file, one a line: each value is an integer
// read followed by a skip to the next line.
//
// One value: skip every character of code 32 or less; at the end of the file
// the value is 0, not an error. Then take up to 32 characters, ending at the
// next character of code 32 or less, and convert them with the integer
// conversion; a text that does not convert is error 106 "Invalid numeric
// input". Then skip the rest of the line: up to and including the next CR,
// and an LF straight after it. An LF alone ends no line, so in a file of
// LF-only lines the first value is read and the others read as 0. A Ctrl-Z
// (code 26) is the end of the file.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kelvaro::platform {

// A source of bytes, read one at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte (0 to 255), or -1 at the end. Throws IoError when
    // reading fails.
    virtual int next() = 0;
};

// Whether the path names a regular file, following symbolic links; a folder
// or a missing file does not count. A path longer than the system can look
// up is an error ("Invalid filename"), not a missing file. Paths are the
// bytes the system uses, whatever their encoding.
bool isRegularFile(const QByteArray& path);

// Bytes of a file opened for reading, read in blocks; the file is closed
// with this object. Throws IoError when it cannot be opened.
class FileSource : public ByteSource {
public:
    explicit FileSource(const QByteArray& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    int next() override;

private:
    int descriptor_;
    unsigned char buffer_[4096];
    long filled_ = 0;
    long position_ = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
public:
    MemorySource(const char* data, std::size_t size) : data_(data), size_(size) {}
    int next() override;

private:
    const char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class TextReader {
public:
    explicit TextReader(ByteSource& source) : source_(source) {}

    // Reads one value and skips to the next line. Throws IoError.
    std::int32_t readLineInteger();

private:
    int peek();
    void advance() { peeked_ = NotPeeked; }

    static constexpr int NotPeeked = -2;
    ByteSource& source_;
    int peeked_ = NotPeeked;
    bool ended_ = false;
};

} // namespace kelvaro::platform
