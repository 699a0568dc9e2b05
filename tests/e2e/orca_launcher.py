#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Starts the Orca screen reader the way /usr/bin/orca does, with two
# differences a test needs:
#   - it does not look for (or end) another Orca of the same user: tests on
#     other private desktops may run theirs at the same time, and the
#     process keeps its own name, so theirs do not see this one either;
#   - its log is written a line at a time, so that what it speaks
#     ("SPEECH OUTPUT: '...'") can be read while it runs.
#
#   orca_launcher.py LOG_FILE PREFERENCES_FOLDER

import sys

from orca import debug

debug.debugLevel = debug.LEVEL_INFO
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")

# Orca needs a display that GDK can open, as /usr/bin/orca checks.
import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk

if Gdk.Display.get_default() is None:
    sys.exit("orca_launcher: no display")

from orca import orca

manager = orca.getSettingsManager()
manager.activate(sys.argv[2], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
