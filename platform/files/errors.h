// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The errors the program's own files and conversions raise. Handlers never
// catch them; the guard where a handler is connected shows them in the error
// report (application/error_report.h).

#include <QString>

#include <stdexcept>

namespace kelvaro::platform {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const;
};

// A text that is not an integer: "'12 ' is not a valid integer value".
class ConversionError : public Error {
public:
    using Error::Error;
};

} // namespace kelvaro::platform
