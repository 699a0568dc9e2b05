# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Instructions counted by valgrind's callgrind, which repeat to the
instruction where CPU times swing from run to run on a busy machine.

The program runs under callgrind with a dump after every flush of a window's
backing store: the first dump holds what it did from exec until its first
picture reached the X server, and each dump while counting one tick, from
the flush before to this one, on every thread. A tick's figure is the mean
over a minute of them: what a tick costs depends on the digits it draws, and
in a minute every digit comes as often as it ever does. A stopped program has its counters zeroed once it has settled and
dumped a while later: it should have done nothing at all."""
import glob
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

CALLGRIND = ["valgrind", "--tool=callgrind", "--dump-after=QBackingStore::flush*", "--dump-instr=no",
             "--compress-strings=no", "--compress-pos=no"]


def total(dump):
    for line in Path(dump).read_text(errors="replace").splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    raise RuntimeError(f"no total in {dump}")


class Counted:
    """One program under callgrind, its dumps numbered from 1 in a folder
    of their own."""

    def __init__(self, desktop, program_class, command, caption, **options):
        self.out = Path(tempfile.mkdtemp(dir=desktop.scratch)) / "callgrind.out"
        self.program = program_class(desktop, CALLGRIND + [f"--callgrind-out-file={self.out}"] + command,
                                     caption, **options)

    def dumps(self):
        numbered = glob.glob(f"{self.out}.*")
        return [name for _, name in sorted((int(name.rsplit(".", 1)[1]), name) for name in numbered)]

    def control(self, option):
        subprocess.run(["callgrind_control", option, str(self.program.pid)], capture_output=True, timeout=60,
                       check=True)


def written(dump):
    """Whether callgrind has finished writing the dump: its totals come
    last."""
    return "\ntotals:" in Path(dump).read_text(errors="replace")[-200:]


def first_picture(counted):
    """The instructions from exec until the first flush, once its dump is
    written whole."""
    counted.program.find_window(seconds=120)  # callgrind is some fifty times slower
    deadline = time.monotonic() + 60
    while not (counted.dumps() and written(counted.dumps()[0])):
        if time.monotonic() > deadline:
            raise RuntimeError("no flush was dumped")
        time.sleep(0.1)
    return total(counted.dumps()[0])


def measure_startup(desktop, program_class, kelvaro, baseline):
    """Returns, for "kelvaro" and "baseline", the instructions from exec to
    the first flush alone, started as measure() starts them, without the
    minute of counting that follows there."""
    counting = Counted(desktop, program_class, [kelvaro], "Timer", place=(100, 60))
    base = Counted(desktop, program_class, [baseline], "Baseline")
    try:
        return {"kelvaro": first_picture(counting), "baseline": first_picture(base)}
    finally:
        for counted in (counting, base):
            counted.program.stop()


def tick_figures(counted, first):
    dumps = counted.dumps()
    ticks = [total(dump) for dump in dumps[first:]]
    return {"startup": total(dumps[0]), "tick": statistics.mean(ticks), "ticks": len(ticks)}


def measure_ticks(desktop, program_class, timers, baseline, settle_seconds, seconds):
    """Returns, for each of `timers` (a name for each command) and for
    "baseline", the figures measure() gives, all of them counting side by
    side, and the folder of each one's dumps, for a closer look at where a
    tick's instructions go."""
    counting = {name: Counted(desktop, program_class, command, "Timer", place=(100 + 180 * index, 60))
                for index, (name, command) in enumerate(timers.items())}
    counting["baseline"] = Counted(desktop, program_class, [baseline], "Baseline")
    try:
        for counted in counting.values():
            counted.program.find_window(seconds=120)  # callgrind is some fifty times slower
        for name in timers:
            counting[name].program.click(20, 25)
        time.sleep(settle_seconds)
        first = {name: len(counted.dumps()) for name, counted in counting.items()}
        time.sleep(seconds)
        return {name: dict(tick_figures(counted, first[name]), dumps=str(counted.out.parent))
                for name, counted in counting.items()}
    finally:
        for counted in counting.values():
            counted.program.stop()


def measure(desktop, program_class, kelvaro, baseline, settle_seconds, seconds):
    """Returns, for "kelvaro" and "baseline", the instructions from exec to
    the first flush and the mean a tick while counting, and for
    "stopped" the instructions of the stopped timer in `seconds`."""
    counting = Counted(desktop, program_class, [kelvaro], "Timer", place=(100, 60))
    base = Counted(desktop, program_class, [baseline], "Baseline")
    stopped = Counted(desktop, program_class, [kelvaro], "Timer", place=(100, 260))
    everyone = (counting, base, stopped)
    try:
        for counted in everyone:
            counted.program.find_window(seconds=120)  # callgrind is some fifty times slower
        counting.program.click(20, 25)
        time.sleep(settle_seconds)
        stopped.control("--zero")
        first = {counted: len(counted.dumps()) for counted in (counting, base)}
        time.sleep(seconds)
        stopped.control("--dump")
        figures = {name: tick_figures(counted, first[counted])
                   for name, counted in (("kelvaro", counting), ("baseline", base))}
        figures["stopped"] = total(stopped.dumps()[-1])
        return figures
    finally:
        for counted in everyone:
            counted.program.stop()
