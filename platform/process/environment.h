// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program learns of the user's session: environment variables, and
// the home folder the user database gives when the environment names none.

#include <QByteArray>

#include <functional>

namespace kelvaro::platform {

// Looks up an environment variable; empty when unset.
using Environment = std::function<QByteArray(const char* name)>;

// The process's real environment.
QByteArray systemEnvironment(const char* name);

// The user's home folder from the user database; empty when it has none.
QByteArray homeFromUserDatabase();

} // namespace kelvaro::platform
