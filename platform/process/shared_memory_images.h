// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How Qt's X11 platform sends the window's pictures to the X server.
//
// By default it puts each painted frame into shared memory (MIT-SHM), and
// the server answers every frame with a completion event. That event wakes
// Qt's X reader thread, which in turn wakes the window's thread: a counting
// display would wake the program three times a second where its tick needs
// once. The timer's frames are a few thousand pixels, as cheap to send down
// the display connection itself, which needs no answer.
//
// QT_XCB_NO_MITSHM turns shared memory off. The platform reads it once, as
// it connects to the display, so this object sets it from before the
// QApplication is made until connected() says the connection is up, and
// takes it away again then: a program started later (the browser for a
// link in the help) inherits nothing of it. A user who set the variable
// (to anything: Qt reads only whether it is set) keeps it, for Qt and for
// those programs alike.

namespace kelvaro::platform {

class SharedMemoryImagesOff {
public:
    SharedMemoryImagesOff();
    ~SharedMemoryImagesOff();
    SharedMemoryImagesOff(const SharedMemoryImagesOff&) = delete;
    SharedMemoryImagesOff& operator=(const SharedMemoryImagesOff&) = delete;

    void connected();

private:
    bool setHere_ = false;
};

} // namespace kelvaro::platform
