// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A path as the bytes the system uses, whatever their encoding. It is a type
// of its own so that a path and a file's content, both bytes, cannot take
// each other's place in a call.

#include <QByteArray>

#include <utility>

namespace kelvaro::platform {

class FilePath {
public:
    FilePath() = default;
    explicit FilePath(QByteArray bytes) : bytes_(std::move(bytes)) {}

    const QByteArray& bytes() const { return bytes_; }
    const char* c_str() const { return bytes_.constData(); }

    // The folder the path names its file in, and the file's name there:
    // "QT.dat" is "." and "QT.dat", "/QT.dat" is "/" and "QT.dat".
    QByteArray folder() const
    {
        const qsizetype slash = bytes_.lastIndexOf('/');
        return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : bytes_.left(slash);
    }
    QByteArray name() const { return bytes_.mid(bytes_.lastIndexOf('/') + 1); }

    bool operator==(const FilePath&) const = default;

private:
    QByteArray bytes_;
};

} // namespace kelvaro::platform
