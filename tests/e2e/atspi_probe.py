#!/usr/bin/python3
"""Reads the program's window as a screen reader sees it.

Prints one line per accessible object of the application whose process id
is given on the command line: its role, a tab, and its name, depth first; a checked check
box or latched button gets a third column, "checked". Exits 1 when that
process is not on the accessibility bus yet, so callers can poll.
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


def main():
    wanted = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        try:
            found = application is not None and application.get_process_id() == wanted
        except Exception:  # an application that went away meanwhile
            found = False
        if found:
            for window in application:
                walk(window)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
