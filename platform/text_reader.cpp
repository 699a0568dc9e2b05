/*
 * Turns a stream of bytes, taken from a file descriptor or from memory, into 32-bit integers, one
 * line at a time. The sources hand out single bytes or End; peek() holds one byte of lookahead and
 * treats Ctrl-Z as the end too, and ReadLineInteger() is built on it.
 */
#include "platform/text_reader.h"

#include "platform/integer_conversion.h"
#include "platform/io_error.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

constexpr int End = -1;
constexpr int CtrlZ = 26;
constexpr int MaximumTokenLength = 32;

// End is negative and so not blank, which stops the skipping loop at the end of the input.
bool isBlank(int byte) { return byte >= 0 && byte <= ' '; }

} // namespace

int FileDescriptorSource::Next()
{
    if (position_ == filled_) {
        ssize_t count;
        do
            count = ::read(descriptor_, buffer_, sizeof buffer_);
        while (count < 0 && errno == EINTR);
        if (count < 0)
            throw InOutError::FromErrno(errno);
        if (count == 0)
            return End;
        filled_ = count;
        position_ = 0;
    }
    return buffer_[position_++];
}

int MemorySource::Next()
{
    // Without the cast a 0xFF byte would come out as -1 where char is signed, and pass for End.
    return position_ < size_ ? static_cast<unsigned char>(data_[position_++]) : End;
}

int TextReader::peek()
{
    if (ended_)
        return End;
    if (peeked_ == NotPeeked)
        peeked_ = source_.Next();
    if (peeked_ == CtrlZ || peeked_ == End) {
        ended_ = true;
        return End;
    }
    return peeked_;
}

std::int32_t TextReader::ReadLineInteger()
{
    // Line breaks are blank too, so empty lines are skipped; when nothing but blanks is left, the
    // result is 0.
    while (isBlank(peek()))
        advance();

    std::int32_t value = 0;
    if (peek() != End) {
        // Latin-1 keeps every byte a character of its own, so the conversion
        // sees exactly the characters of the file.
        QString token;
        while (token.size() < MaximumTokenLength && peek() != End && !isBlank(peek())) {
            token.append(QChar(static_cast<char16_t>(peek())));
            advance();
        }
        const auto converted = TryStrToInt(token);
        if (!converted)
            throw InOutError(InvalidNumericInput);
        value = *converted;
    }

    // Only a carriage return ends the line: with "12 abc\r\n7" this call returns 12 and the next
    // one 7.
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
