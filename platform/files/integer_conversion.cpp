// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/integer_conversion.h"

#include "platform/files/errors.h"

namespace kelvaro::platform {
namespace {

// Turns a text into a signed 32-bit integer: leading spaces, one sign and a hexadecimal prefix are
// passed over in that order, and everything after them must be digits of the chosen base.
// tryParseInteger does the work and gives nullopt for a text that does not convert, which
// parseInteger turns into a ConversionError. A trailing space is no digit, so it fails the whole
// text.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = base;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    // An unmatched character still has value equal to base, so this one test turns it away.
    return value < base ? value : -1;
}

bool startsWithHexPrefix(QStringView text, qsizetype& prefixLength)
{
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        prefixLength = 1;
    else if (text.startsWith(u"0x", Qt::CaseInsensitive))
        prefixLength = 2;
    else
        return false;
    return true;
}

} // namespace

std::optional<std::int32_t> tryParseInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    qsizetype prefixLength = 0;
    if (startsWithHexPrefix(text.mid(i), prefixLength)) {
        base = 16;
        i += prefixLength;
    }
    // A text without digits, such as "-" or "$", must stop here, as the loop below would let it
    // through as 0.
    if (i == text.size())
        return std::nullopt;

    // The magnitude is gathered in 64 bits and checked after every digit, so
    // no digit string, however long, can overflow it.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    // Negated while still 64 bits wide: "-$80000000" has the magnitude 2147483648, which a
    // positive int32 cannot hold.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t parseInteger(const QString& text)
{
    if (const auto value = tryParseInteger(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace kelvaro::platform
