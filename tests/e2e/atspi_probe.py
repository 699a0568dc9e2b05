#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Reads the program's window as a screen reader sees it.

    atspi_probe.py PID                 the tree
    atspi_probe.py PID ACTION NAME     a screen reader's action on an object
    atspi_probe.py --serve PID         answers requests, one a line, on stdin

The tree is one line per accessible object of the application whose process
id is given on the command line: its role, a tab, and its name, depth first;
a checked check box or latched button gets a third column, "checked". With
ACTION and NAME, does that action ("Press", "Toggle" ...) on the first
object of that name instead, and prints nothing. Exits 1 when that process
is not on the accessibility bus yet, so callers can poll, and 2 when there
is no such object or action.

Starting Python and loading pyatspi takes about a second, far longer than a
reading, so the tests keep one probe with each program they start and send
it requests instead:

    tree
    act<TAB>ACTION<TAB>NAME
    states<TAB>NAME             one line: the states of the first object of
                                that name, lower case and sorted ("enabled
                                focusable showing ...")

Each answer is the lines above (none for an action), then one line
"=END STATUS", STATUS being "ok", "absent" (not on the bus yet), "none" (no
such object or action) or "error". The probe ends when stdin closes.
"""
import sys

import pyatspi
from gi.repository import Atspi, GLib

OK, ABSENT, NONE, ERROR = 0, 1, 2, 3
STATUS_NAMES = {OK: "ok", ABSENT: "absent", NONE: "none", ERROR: "error"}


def walk(node, lines, depth=0):
    if depth > 20 or node is None:
        return
    try:
        checked = node.getState().contains(pyatspi.STATE_CHECKED)
        lines.append(f"{node.getRoleName()}\t{node.name}" + ("\tchecked" if checked else ""))
        children = list(node)
    except Exception:  # the object may vanish while we read it
        return
    for child in children:
        walk(child, lines, depth + 1)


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
                return OK
    return NONE


def states(application, name, lines):
    for window in application:
        node = find(window, name)
        if node is None:
            continue
        names = [pyatspi.stateToString(state).lower() for state in node.getState().getStates()]
        lines.append(" ".join(sorted(names)))
        return OK
    return NONE


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    # What libatspi remembers of the applications and their objects is
    # kept up to date by events that only a main loop would take in; a
    # probe that lives on reads everything afresh instead.
    try:
        desktop.clearCache()
    except Exception:
        pass
    for application in desktop:
        try:
            found = application is not None and application.get_process_id() == pid
        except Exception:  # an application that went away meanwhile
            found = False
        if found:
            try:
                application.clearCache()
            except Exception:
                pass
            return application
    return None


def tree(pid, lines):
    application = application_of(pid)
    if application is None:
        return ABSENT
    for window in application:
        walk(window, lines)
    return OK


def answer(pid, request):
    """Status and lines for one request."""
    lines = []
    fields = request.split("\t")
    try:
        if fields == ["tree"]:
            return tree(pid, lines), lines
        if len(fields) == 3 and fields[0] == "act":
            application = application_of(pid)
            if application is None:
                return ABSENT, lines
            return act(application, fields[1], fields[2]), lines
        if len(fields) == 2 and fields[0] == "states":
            application = application_of(pid)
            if application is None:
                return ABSENT, lines
            return states(application, fields[1], lines), lines
        print(f"atspi_probe: unknown request {request!r}", file=sys.stderr)
    except Exception as error:  # a reading that failed must not end the probe
        print(f"atspi_probe: {request!r}: {error}", file=sys.stderr)
    return ERROR, []


def serve(pid):
    # A busy machine may take longer than libatspi's 0.8 s to answer a call;
    # the caller gives up on a reading long before this.
    Atspi.set_timeout(5000, 15000)
    context = GLib.MainContext.default()
    for request in sys.stdin:
        # Events that have queued up meanwhile, taken in and dropped.
        while context.pending():
            context.iteration(False)
        request = request.rstrip("\n")
        if not request:
            continue
        status, lines = answer(pid, request)
        for line in lines:
            sys.stdout.write(line + "\n")
        sys.stdout.write(f"=END {STATUS_NAMES[status]}\n")
        sys.stdout.flush()
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--serve":
        return serve(int(sys.argv[2]))
    pid = int(sys.argv[1])
    if len(sys.argv) == 4:
        status, _ = answer(pid, f"act\t{sys.argv[2]}\t{sys.argv[3]}")
    else:
        status, lines = answer(pid, "tree")
        for line in lines:
            print(line)
    return status


if __name__ == "__main__":
    sys.exit(main())
