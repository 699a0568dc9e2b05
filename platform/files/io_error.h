// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The errors the program raises in its own words. Handlers never catch
// them; the guard where a handler is connected shows them in the error
// report.
//
// Input/output errors of the settings file are a code and its text, the
// ones the program's messages use. Linux's error numbers map onto them;
// anything else keeps its number in "I/O error %d".
//
//   2 "File not found"        ENOENT
//   3 "Invalid filename"      ENOTDIR, ENAMETOOLONG, ELOOP
//   4 "Too many open files"   EMFILE, ENFILE
//   5 "File access denied"    EACCES, EPERM, EROFS, EISDIR
// 100 "Read beyond end of file"
// 101 "Disk full"             ENOSPC, EDQUOT
// 106 "Invalid numeric input"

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

class IoError : public Error {
public:
    // The error for one of the codes above.
    explicit IoError(int code);

    // The error for a failed system call's errno.
    static IoError fromErrno(int errorNumber);

    int code() const { return code_; }

private:
    IoError(int code, const QString& message);
    int code_;
};

inline constexpr int InvalidNumericInput = 106;

} // namespace kelvaro::platform
