#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Listens on the accessibility bus as a screen reader does: subscribed to
every object, window and focus event, so each program with its bridge on
sends what it would send to one. Prints "listening" once subscribed; on
SIGTERM prints how many events came and ends."""
import signal

import pyatspi
from gi.repository import GLib

received = 0


def count(_event):
    global received
    received += 1


def finish():
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


pyatspi.Registry.registerEventListener(count, "object", "window", "focus")
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, finish)
print("listening", flush=True)
pyatspi.Registry.start()
print(received, flush=True)
