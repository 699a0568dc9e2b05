// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/shared_memory_images.h"

#include <QByteArray>
#include <QtGlobal>

namespace kelvaro::platform {
namespace {

constexpr char Variable[] = "QT_XCB_NO_MITSHM";

} // namespace

// Through Qt's own functions, which hold the lock Qt's readers of the
// environment take: Qt's threads are running by the time it is taken away.
SharedMemoryImagesOff::SharedMemoryImagesOff() : setHere_(!qEnvironmentVariableIsSet(Variable))
{
    if (setHere_)
        qputenv(Variable, QByteArrayLiteral("1"));
}

SharedMemoryImagesOff::~SharedMemoryImagesOff() { connected(); }

void SharedMemoryImagesOff::connected()
{
    if (setHere_)
        qunsetenv(Variable);
    setHere_ = false;
}

} // namespace kelvaro::platform
