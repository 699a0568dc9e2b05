// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loaded into the program under test with LD_PRELOAD, to stall its main
// thread on purpose, as a document that takes long to lay out or a stuck
// call to the display would: SIGURG, which ends no program by default and
// so is none of the program's ends, holds that thread in a sleep for
// KELVARO_STALL_SECONDS (default 6). Once asleep it creates the file named
// by KELVARO_STALL_MARKER, so the test knows the stall has begun. Signals
// arriving meanwhile run their handlers as usual.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

pthread_t mainThread;
time_t stallSeconds = 6;
const char* marker = nullptr;

void onStallSignal(int signalNumber)
{
    // Whichever thread the kernel picked passes it on to the main thread.
    if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, signalNumber);
        return;
    }
    if (marker) {
        const int descriptor = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::close(descriptor);
    }
    timespec left{stallSeconds, 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

__attribute__((constructor)) void installStall()
{
    mainThread = pthread_self();
    if (const char* seconds = std::getenv("KELVARO_STALL_SECONDS"))
        stallSeconds = std::atoi(seconds);
    marker = std::getenv("KELVARO_STALL_MARKER");
    struct sigaction action{};
    action.sa_handler = &onStallSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGURG, &action, nullptr);
}

} // namespace
