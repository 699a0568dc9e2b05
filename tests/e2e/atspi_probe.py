#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Reads the program's window as a screen reader sees it.

    atspi_probe.py PID                 the tree
    atspi_probe.py PID ACTION NAME     a screen reader's action on an object

Prints one line per accessible object of the application whose process id
is given on the command line: its role, a tab, and its name, depth first; a checked check
box or latched button gets a third column, "checked". With ACTION and NAME,
does that action ("Press", "Toggle" ...) on the first object of that name
instead, and prints nothing. Exits 1 when that process is not on the
accessibility bus yet, so callers can poll, and 2 when there is no such
object or action.
"""
import sys

import pyatspi


def walk(node, depth=0):
    if depth > 20 or node is None:
        return
    try:
        checked = node.getState().contains(pyatspi.STATE_CHECKED)
        print(f"{node.getRoleName()}\t{node.name}" + ("\tchecked" if checked else ""))
        children = list(node)
    except Exception:  # the object may vanish while we read it
        return
    for child in children:
        walk(child, depth + 1)


def find(node, name, depth=0):
    if depth > 20 or node is None:
        return None
    try:
        if node.name == name:
            return node
        children = list(node)
    except Exception:
        return None
    for child in children:
        found = find(child, name, depth + 1)
        if found is not None:
            return found
    return None


def act(application, action_name, name):
    for window in application:
        node = find(window, name)
        if node is None:
            continue
        actions = node.queryAction()
        for index in range(actions.nActions):
            if actions.getName(index) == action_name:
                actions.doAction(index)
                return 0
    return 2


def main():
    wanted = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        try:
            found = application is not None and application.get_process_id() == wanted
        except Exception:  # an application that went away meanwhile
            found = False
        if found and len(sys.argv) == 4:
            return act(application, sys.argv[2], sys.argv[3])
        if found:
            for window in application:
                walk(window)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
