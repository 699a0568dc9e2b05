// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/text_reader.h"

#include "platform/files/integer_conversion.h"
#include "platform/files/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// Reads integers line by line from a source of bytes, either a file read in blocks or a stretch of
// memory. readLineInteger sees each byte through peek, which asks the source only when no byte is
// held, and advance drops the held byte so that the next peek fetches another. The end, once met,
// is remembered, so later calls give 0 without asking the source again.
constexpr int End = -1;
constexpr int CtrlZ = 26;
constexpr int MaximumTokenLength = 32;

bool isBlank(int byte) { return byte >= 0 && byte <= ' '; }

} // namespace

bool isRegularFile(const QByteArray& path)
{
    struct stat status{};
    if (::stat(path.constData(), &status) == 0)
        return S_ISREG(status.st_mode);
    if (errno == ENAMETOOLONG)
        throw IoError::fromErrno(errno);
    return false;
}

FileSource::FileSource(const QByteArray& path) : descriptor_(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    if (descriptor_ < 0)
        throw IoError::fromErrno(errno);
}

FileSource::~FileSource() { ::close(descriptor_); }

int FileSource::next()
{
    if (position_ == filled_) {
        ssize_t count;
        do
            count = ::read(descriptor_, buffer_, sizeof buffer_);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            throw IoError::fromErrno(errno);
        if (count == 0)
            return End;
        filled_ = count;
        position_ = 0;
    }
    return buffer_[position_++];
}

int MemorySource::next()
{
    // Where char is signed, a byte of 255 would otherwise come out as -1 and pass for the end.
    return position_ < size_ ? static_cast<unsigned char>(data_[position_++]) : End;
}

int TextReader::peek()
{
    if (ended_)
        return End;
    if (peeked_ == NotPeeked)
        peeked_ = source_.next();
    // Ctrl-Z becomes the end here, before isBlank can take its code, 26, for a blank.
    if (peeked_ == CtrlZ || peeked_ == End) {
        ended_ = true;
        return End;
    }
    return peeked_;
}

std::int32_t TextReader::readLineInteger()
{
    while (isBlank(peek()))
        advance();

    std::int32_t value = 0;
    if (peek() != End) {
        // Latin-1 keeps every byte a character of its own, so the conversion
        // sees exactly the characters of the file.
        QString token;
        // Characters past the 32nd are left to the line skip below: 32 zeros and then a 5 read as
        // 0.
        while (token.size() < MaximumTokenLength && peek() != End && !isBlank(peek())) {
            token.append(QChar(static_cast<char16_t>(peek())));
            advance();
        }
        const auto converted = tryParseInteger(token);
        // This leaves before the line skip, so a further call would go on from just after the bad
        // token.
        if (!converted)
            throw IoError(InvalidNumericInput);
        value = *converted;
    }

    while (peek() != End && peek() != '\r')
        advance();
    if (peek() == '\r') {
        advance();
        if (peek() == '\n')
            advance();
    }
    return value;
}

} // namespace kelvaro::platform
