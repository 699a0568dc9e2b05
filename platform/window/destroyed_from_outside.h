// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Another X client can destroy a window of ours (`xdotool windowclose`, a
// plain XDestroyWindow). Qt then goes on without a window on the screen and
// nothing left that the user could close, so whoever owns the window is
// told. A window Qt destroys itself does not count, nor does anything on
// other display servers, where no other client can destroy our window.

#include <QMetaObject>
#include <QWindow>

#include <functional>

namespace kelvaro::platform {

class DestroyedFromOutside {
public:
    // `destroyed` runs on the window's thread, once the display server has
    // said the window is gone.
    DestroyedFromOutside(QWindow& window, std::function<void()> destroyed);
    ~DestroyedFromOutside();
    DestroyedFromOutside(const DestroyedFromOutside&) = delete;
    DestroyedFromOutside& operator=(const DestroyedFromOutside&) = delete;

private:
    QMetaObject::Connection connection_;
};

} // namespace kelvaro::platform
