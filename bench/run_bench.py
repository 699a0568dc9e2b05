#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Measures what a desktop timer's users care about, side by side with the
baseline, on a private X desktop (scripts/x-session), and writes
docs/benchmarks.md with a plot of tick lateness.

    run_bench.py BUILD_DIR DOCS_DIR
    run_bench.py --startup BUILD_DIR
    run_bench.py --ticks BUILD_DIR [OTHER_KELVARO ...]

The second form takes the start-up figures alone, in seconds rather than
the whole run's minutes: the time until the window is mapped and the
instructions until the first picture is sent, measured as the whole run
measures them; it prints their rows and writes nothing. The third takes the
instructions a tick alone, in about two minutes, for the timer, the
baseline and any other builds of the timer named, all counting side by side;
it prints their rows and keeps callgrind's dumps of every tick, one folder
each, for callgrind_annotate.

Every figure is taken from the timer and the baseline in the same run, so a
noisy machine shows in both. BENCH_RUNS (default 7) sets the repetitions and
BENCH_TIMEKEEPING_SECONDS (default 600) the length of the timekeeping run.
Instructions are counted with valgrind's callgrind (bench/instructions.py);
a screen reader is stood in for by bench/screen_reader.py.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import instructions

RUNS = int(os.environ.get("BENCH_RUNS", "7"))
TIMEKEEPING_SECONDS = int(os.environ.get("BENCH_TIMEKEEPING_SECONDS", "600"))
STARTUP_RUNS = 3 * RUNS
COST_SECONDS = int(os.environ.get("BENCH_COST_SECONDS", "15"))
RESUME_SECONDS = 2
SETTLE_SECONDS = int(os.environ.get("BENCH_SETTLE_SECONDS", "32"))
FREEZE_SECONDS = 4
SCREEN_READER_RUNS = max(1, RUNS // 2)
INSTRUCTION_SECONDS = 60


HAND_MEASURED = "## Measured by hand"
X_SESSION = Path(__file__).resolve().parent.parent / "scripts" / "x-session"
SCREEN_READER = Path(__file__).resolve().parent / "screen_reader.py"


class Desktop:
    """A private X desktop from scripts/x-session (Xvfb, a session bus and
    openbox). The programs measured get its display but not its bus, so no
    accessibility bridge runs in them, unless a screen reader is listening."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.session = subprocess.Popen([str(X_SESSION)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        found = {}
        while not {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"} <= found.keys():
            line = self.session.stdout.readline()
            if not line:
                raise RuntimeError("the X session did not start")
            name, _, value = line.strip().partition("=")
            found[name] = value
        self.display = found["DISPLAY"]
        self.bus = found["DBUS_SESSION_BUS_ADDRESS"]
        self.environment = dict(os.environ, DISPLAY=self.display, HOME=str(scratch),
                                XDG_CONFIG_HOME=str(scratch / ".config"))
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                     "SESSION_MANAGER", "QT_LOGGING_RULES", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            self.environment.pop(name, None)

    def run(self, *command):
        return subprocess.run(command, env=self.environment, capture_output=True, text=True,
                              timeout=30).stdout

    def stop(self):
        self.session.stdin.close()
        self.session.wait(timeout=10)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for a condition")


class Program:
    """One running instance, with a home of its own."""

    def __init__(self, desktop, command, caption, place=None, logging=None, environment=None):
        self.desktop = desktop
        self.home = Path(tempfile.mkdtemp(dir=desktop.scratch))
        (self.home / ".config").mkdir()
        if place:
            (self.home / ".config" / "QT.dat").write_bytes(b"0\r\n%d\r\n%d\r\n0\r\n" % place)
        environment = dict(desktop.environment, **(environment or {}), HOME=str(self.home),
                           XDG_CONFIG_HOME=str(self.home / ".config"))
        if logging:
            environment["QT_LOGGING_RULES"] = logging
        self.log = self.home / "stderr.log"
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(command, cwd=self.home, env=environment,
                                            stdout=subprocess.DEVNULL, stderr=log)
        self.pid = self.process.pid
        self.caption = caption
        self.window = None

    def find_window(self, seconds=15):
        self.window = wait_for(lambda: self.desktop.run(
            "xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid),
            "--name", "^%s$" % self.caption).split("\n")[0].strip(), seconds)
        return self.window

    def click(self, x, y):
        self.desktop.run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def hold(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def cpu_ns(self):
        """Time on a CPU, all threads, from the scheduler's own accounting."""
        total = 0
        for task in Path(f"/proc/{self.pid}/task").iterdir():
            total += int((task / "schedstat").read_text().split()[0])
        return total

    def switches_by_thread(self):
        """Voluntary context switches, each a wake-up, added up for each
        thread name; the main thread is "main", and others that kept the
        process's name are "unnamed"."""
        by_name = {}
        process_name = Path(f"/proc/{self.pid}/comm").read_text().strip()
        for task in Path(f"/proc/{self.pid}/task").iterdir():
            fields = dict(line.split(":", 1) for line in (task / "status").read_text().splitlines()
                          if ":" in line)
            name = fields["Name"].strip()
            if task.name == str(self.pid):
                name = "main"
            elif name == process_name:
                name = "unnamed"
            by_name[name] = by_name.get(name, 0) + int(fields["voluntary_ctxt_switches"])
        return by_name

    def memory_kib(self):
        values = {}
        for line in Path(f"/proc/{self.pid}/smaps_rollup").read_text().splitlines():
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
        return values

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def median(values):
    return statistics.median(values)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def measure_startup(desktop, map_watch, programs):
    """Start-up is cheap to repeat and the noisiest figure, so it takes three
    times the runs of the others."""
    times = {name: [] for name in programs}
    for _ in range(STARTUP_RUNS):
        for name, command in programs.items():  # interleaved, so drift hits both alike
            scratch = Path(tempfile.mkdtemp(dir=desktop.scratch))
            output = subprocess.run([map_watch] + command, cwd=scratch, capture_output=True, text=True,
                                    timeout=60, env=dict(desktop.environment, HOME=str(scratch),
                                                         XDG_CONFIG_HOME=str(scratch)))
            times[name].append(float(output.stdout.strip()))
    return times


def measure_memory(desktop, programs):
    sizes = {name: {"Pss": [], "Rss": []} for name in programs}
    for _ in range(RUNS):
        for name, (command, caption) in programs.items():
            started = time.monotonic()
            program = Program(desktop, command, caption)
            program.find_window()
            time.sleep(max(0.0, started + 5 - time.monotonic()))
            for kind, value in program.memory_kib().items():
                sizes[name][kind].append(value / 1024)
            program.stop()
    return sizes


def measure_cost(desktop, kelvaro, baseline, runs=RUNS, environment=None):
    """CPU time and voluntary context switches, scaled to a minute: the timer
    counting and the baseline, one pair at a time, and the timer stopped.

    Copies of the baseline left running together would look cheaper than one
    alone: Qt aligns coarse timers to the same instants in every process, so
    the copies wake as one and share warm caches (measured: 20 ms a minute
    each with seven side by side, 31 ms alone). A user runs one timer, so
    every pair but the one being measured is held with SIGSTOP. The stopped
    timers run throughout: they should not wake at all, and their CPU time
    is set beside the baseline's cost of counting from the same run, since
    an absolute time says more about the machine than about the timer.
    Wake-ups are counted for each thread too; `environment` adds to every
    program's."""
    pairs, stopped = [], []
    for run in range(runs):
        counting = Program(desktop, [kelvaro], "Timer", place=(60 + run * 180, 60), environment=environment)
        pairs.append((counting, Program(desktop, [baseline], "Baseline", environment=environment)))
        stopped.append(Program(desktop, [kelvaro], "Timer", place=(60 + run * 180, 260), environment=environment))
    everyone = [program for pair in pairs for program in pair] + stopped
    for program in everyone:
        program.find_window()
    for counting, _ in pairs:
        counting.click(20, 25)
    # What start-up leaves behind settles first: Qt's pooled helper threads
    # end after 30 s idle.
    time.sleep(SETTLE_SECONDS)
    for pair in pairs:
        for program in pair:
            program.hold()

    def reading(program):
        return program.cpu_ns(), program.switches_by_thread()

    def per_minute(before, after, seconds):
        # A thread that ended meanwhile takes its count with it; what it did
        # is lost, not counted against the others.
        threads = {name: (count - before[1].get(name, 0)) * 60 / seconds for name, count in after[1].items()}
        return (after[0] - before[0]) / 1e6 * 60 / seconds, threads

    figures = {name: {"cpu_ms": [], "switches": [], "threads": []} for name in ("counting", "baseline", "stopped")}
    began = time.monotonic()
    stopped_before = {program.pid: reading(program) for program in stopped}
    for pair in pairs:
        for program in pair:
            program.resume()
        # A held timer catches up the seconds it missed on waking; that
        # burst is not what counting costs.
        time.sleep(RESUME_SECONDS)
        before = {program.pid: reading(program) for program in pair}
        time.sleep(COST_SECONDS)
        for name, program in zip(("counting", "baseline"), pair):
            cpu, threads = per_minute(before[program.pid], reading(program), COST_SECONDS)
            figures[name]["cpu_ms"].append(cpu)
            figures[name]["switches"].append(sum(threads.values()))
            figures[name]["threads"].append(threads)
        for program in pair:
            program.hold()
    elapsed = time.monotonic() - began
    for program in stopped:
        cpu, threads = per_minute(stopped_before[program.pid], reading(program), elapsed)
        figures["stopped"]["cpu_ms"].append(cpu)
        figures["stopped"]["switches"].append(sum(threads.values()))
        figures["stopped"]["threads"].append(threads)
    for program in everyone:
        program.stop()
    return figures


def measure_cost_with_screen_reader(desktop, kelvaro, baseline):
    """The cost of counting while a screen reader listens: the programs get
    the desktop's bus and their accessibility bridge on, as a running
    screen reader turns it on, and a listener subscribed to every event.
    Also how many events the listener received in all."""
    environment = {"DBUS_SESSION_BUS_ADDRESS": desktop.bus, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
    listener = subprocess.Popen(["/usr/bin/python3", str(SCREEN_READER)], stdout=subprocess.PIPE, text=True,
                                env=dict(desktop.environment, **environment))
    try:
        if listener.stdout.readline().strip() != "listening":
            raise RuntimeError("the screen reader's stand-in did not start")
        figures = measure_cost(desktop, kelvaro, baseline, SCREEN_READER_RUNS, environment)
        listener.terminate()
        figures["events"] = int(listener.stdout.readline() or 0)
        return figures
    finally:
        if listener.poll() is None:
            listener.kill()
        listener.wait()


def threads_median(runs):
    """The median wake-ups a minute of each thread name over runs; a run
    without that thread counts as none."""
    names = sorted({name for run in runs for name in run}, key=lambda name: (name != "main", name))
    return {name: median([run.get(name, 0) for run in runs]) for name in names}


def read_ticks(log):
    ticks = []
    for line in log.read_text(errors="replace").splitlines():
        parts = line.split()
        if len(parts) >= 6 and parts[-6] == "tick":
            ticks.append((int(parts[-5]), int(parts[-3]), int(parts[-1])))
    return ticks


def measure_timekeeping(desktop, kelvaro, baseline):
    """Both count up side by side while two busy loops hold both cores, then
    both are frozen with SIGSTOP and thawed."""
    timer = Program(desktop, [kelvaro], "Timer", place=(100, 100), logging="kelvaro.timer.debug=true")
    base = Program(desktop, [baseline], "Baseline", logging="baseline.timer.debug=true")
    timer.find_window()
    base.find_window()
    timer.click(20, 25)
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 2)]
    try:
        time.sleep(TIMEKEEPING_SECONDS)
    finally:
        for busy in load:
            busy.kill()
            busy.wait()
    loaded_end = time.clock_gettime_ns(time.CLOCK_BOOTTIME)  # the clock both programs log
    time.sleep(1.5)
    for program in (timer, base):
        os.kill(program.pid, signal.SIGSTOP)
    time.sleep(FREEZE_SECONDS)
    for program in (timer, base):
        os.kill(program.pid, signal.SIGCONT)
    time.sleep(1.5)
    thawed = time.clock_gettime_ns(time.CLOCK_BOOTTIME)
    timer.stop()
    base.stop()
    return analyse_ticks(read_ticks(timer.log), loaded_end, thawed), \
        analyse_ticks(read_ticks(base.log), loaded_end, thawed)


def analyse_ticks(ticks, loaded_end, thawed):
    if not ticks:
        raise RuntimeError("no ticks were logged")
    index, due, _ = ticks[0]
    start = due - index * 1_000_000_000
    loaded = [t for t in ticks if t[2] <= loaded_end]
    numbers = [t[0] for t in ticks]
    lateness = [(applied - due) / 1e6 for _, due, applied in loaded]
    return {
        "lateness": lateness,
        "lateness_ticks": [t[0] for t in loaded],
        "median_ms": median(lateness),
        "p99_ms": percentile(lateness, 0.99),
        "early": sum(1 for value in lateness if value < 0),
        "doubled": len(numbers) - len(set(numbers)),
        "skipped": sum(1 for a, b in zip(numbers, numbers[1:]) if b > a + 1),
        # Seconds of real time the count is behind, once the program has
        # caught up after the freeze.
        "behind_after_freeze": (thawed - start) // 1_000_000_000 - ticks[-1][0],
        "seconds_behind_loaded": (loaded_end - start) // 1_000_000_000 - loaded[-1][0],
    }


def plot(docs, timer, base, scratch):
    data = scratch / "lateness.dat"
    with open(data, "w") as out:
        for name, figures in (("kelvaro", timer), ("baseline", base)):
            out.write(f"# {name}\n")
            for tick, late in zip(figures["lateness_ticks"], figures["lateness"]):
                out.write(f"{tick} {late:.3f}\n")
            out.write("\n\n")
    script = f"""
set terminal pngcairo size 960,420 font "Sans,10"
set output "{docs / 'tick-lateness.png'}"
set title "Tick lateness, counting up with both cores busy"
set xlabel "tick (seconds since the window was created)"
set ylabel "lateness (ms)"
set grid
set key right center box opaque
plot "{data}" index 0 with points pt 7 ps 0.3 title "kelvaro", \\
     "{data}" index 1 with points pt 7 ps 0.3 title "baseline (QTimer, counted)"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def row(figure, kelvaro, baseline, target, met, unit=""):
    # A ratio to a baseline that is nought or below (a coarse timer firing
    # ahead of the rhythm) would mean nothing.
    ratio = "" if baseline is None or baseline <= 0 else f"{kelvaro / baseline:.2f}"
    shown = lambda value: "" if value is None else (f"{value:.1f}{unit}" if isinstance(value, float) else f"{value:,}{unit}")
    return f"| {figure} | {shown(kelvaro)} | {shown(baseline)} | {ratio} | {target} | {'yes' if met else '**no**'} |"


def thread_table(columns):
    medians = [(title, threads_median(figures["threads"])) for title, figures in columns]
    names = []
    for _, threads in medians:
        names += [name for name in threads if name not in names]
    lines = ["| thread | " + " | ".join(title for title, _ in medians) + " |",
             "|---|" + "---|" * len(medians)]
    for name in names:
        lines.append(f"| {name} | " + " | ".join(f"{threads.get(name, 0):.1f}" for _, threads in medians) + " |")
    return lines


def startup_only(build):
    """The start-up rows without the rest of the run, for checking a change
    to start-up."""
    kelvaro, baseline = str(build / "kelvaro"), str(build / "bench" / "kelvaro_baseline")
    scratch = Path(tempfile.mkdtemp(prefix="kelvaro-bench-"))
    desktop = Desktop(scratch)
    try:
        startup = measure_startup(desktop, str(build / "bench" / "map_watch"),
                                  {"kelvaro": [kelvaro], "baseline": [baseline]})
        counted = instructions.measure_startup(desktop, Program, kelvaro, baseline)
    finally:
        desktop.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    s_k, s_b = median(startup["kelvaro"]), median(startup["baseline"])
    u_k, u_b = counted["kelvaro"], counted["baseline"]
    print(row("start-up, exec until the window is mapped (ms)", s_k, s_b, "ratio ≤ 1.1", s_k <= 1.1 * s_b))
    print(row("instructions from exec until the first picture is sent", u_k, u_b, "ratio ≤ 1.1", u_k <= 1.1 * u_b))
    print("Start-up, every run (ms): kelvaro " + ", ".join(f"{v:.0f}" for v in startup["kelvaro"])
          + "; baseline " + ", ".join(f"{v:.0f}" for v in startup["baseline"]) + ".")


def ticks_only(build, others):
    """The instructions a tick without the rest of the run, for checking a
    change to what each second does; the dumps are kept."""
    baseline = str(build / "bench" / "kelvaro_baseline")
    timers = {"kelvaro": [str(build / "kelvaro")]}
    timers.update({other: [str(Path(other).resolve())] for other in others})
    scratch = Path(tempfile.mkdtemp(prefix="kelvaro-bench-"))
    desktop = Desktop(scratch)
    try:
        counted = instructions.measure_ticks(desktop, Program, timers, baseline, SETTLE_SECONDS,
                                             INSTRUCTION_SECONDS)
    finally:
        desktop.stop()
    base = round(counted["baseline"]["tick"])
    for name, figures in counted.items():
        tick = round(figures["tick"])
        print(row(f"instructions a tick while counting, {name} ({figures['ticks']} ticks)", tick, base,
                  "ratio ≤ 1.1", tick <= 1.1 * base))
    for name, figures in counted.items():
        print(f"{name}: dumps in {figures['dumps']}")


def main():
    if sys.argv[1] == "--startup":
        startup_only(Path(sys.argv[2]).resolve())
        return
    if sys.argv[1] == "--ticks":
        ticks_only(Path(sys.argv[2]).resolve(), sys.argv[3:])
        return
    build = Path(sys.argv[1]).resolve()
    docs = Path(sys.argv[2]).resolve()
    docs.mkdir(parents=True, exist_ok=True)
    kelvaro, baseline = str(build / "kelvaro"), str(build / "bench" / "kelvaro_baseline")
    map_watch = str(build / "bench" / "map_watch")
    scratch = Path(tempfile.mkdtemp(prefix="kelvaro-bench-"))
    desktop = Desktop(scratch)
    began = time.monotonic()
    try:
        print("start-up ...", flush=True)
        startup = measure_startup(desktop, map_watch, {"kelvaro": [kelvaro], "baseline": [baseline]})
        print("memory ...", flush=True)
        memory = measure_memory(desktop, {"kelvaro": ([kelvaro], "Timer"), "baseline": ([baseline], "Baseline")})
        print(f"cost, {RUNS} pairs of {COST_SECONDS} s one after another ...", flush=True)
        cost = measure_cost(desktop, kelvaro, baseline)
        print(f"cost with a screen reader listening, {SCREEN_READER_RUNS} pairs ...", flush=True)
        listened = measure_cost_with_screen_reader(desktop, kelvaro, baseline)
        print("instructions under callgrind ...", flush=True)
        counted = instructions.measure(desktop, Program, kelvaro, baseline, SETTLE_SECONDS, INSTRUCTION_SECONDS)
        print(f"timekeeping for {TIMEKEEPING_SECONDS} s with both cores busy ...", flush=True)
        timer, base = measure_timekeeping(desktop, kelvaro, baseline)
    finally:
        desktop.stop()
    plot(docs, timer, base, scratch)

    s_k, s_b = median(startup["kelvaro"]), median(startup["baseline"])
    p_k, p_b = median(memory["kelvaro"]["Pss"]), median(memory["baseline"]["Pss"])
    r_k, r_b = median(memory["kelvaro"]["Rss"]), median(memory["baseline"]["Rss"])
    c_k, c_b = median(cost["counting"]["cpu_ms"]), median(cost["baseline"]["cpu_ms"])
    v_k, v_b = median(cost["counting"]["switches"]), median(cost["baseline"]["switches"])
    a_k, a_b = median(listened["counting"]["switches"]), median(listened["baseline"]["switches"])
    i_k, i_b = round(counted["kelvaro"]["tick"]), round(counted["baseline"]["tick"])
    u_k, u_b = counted["kelvaro"]["startup"], counted["baseline"]["startup"]
    i_idle = round(counted["stopped"] / INSTRUCTION_SECONDS)
    idle_cpu, idle_switches = median(cost["stopped"]["cpu_ms"]), median(cost["stopped"]["switches"])
    exact = timer["doubled"] == 0 and timer["skipped"] == 0 and timer["early"] == 0 \
        and timer["seconds_behind_loaded"] in (0, 1)
    lines = [
        "# Benchmarks",
        "",
        f"Made by `make bench` on {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, Xvfb with openbox; "
        f"the whole run took {(time.monotonic() - began) / 60:.1f} minutes. Figures are medians over {RUNS} runs "
        f"({STARTUP_RUNS} for start-up) "
        "of the timer and the baseline (`bench/baseline`, one QLabel and a 1000 ms QTimer) measured in the same run; "
        "the timekeeping run is one run of each, side by side. The cost of counting is taken from one pair "
        f"(timer and baseline) at a time, {COST_SECONDS} s each with the other pairs held, and scaled to a minute: "
        "copies of the baseline running together wake as one, since Qt aligns coarse timers across processes, "
        "and would each look cheaper than one alone. The stopped timers run throughout those pairs, "
        "and their CPU time is given as a ratio to the baseline's cost of counting.",
        "",
        "| figure | kelvaro | baseline | ratio | target | met |",
        "|---|---|---|---|---|---|",
        row("start-up, exec until the window is mapped (ms)", s_k, s_b, "ratio ≤ 1.1", s_k <= 1.1 * s_b),
        row("instructions from exec until the first picture is sent", u_k, u_b, "ratio ≤ 1.1", u_k <= 1.1 * u_b),
        row("memory 5 s after start, PSS (MiB)", p_k, p_b, "ratio ≤ 1.15", p_k <= 1.15 * p_b),
        row("memory 5 s after start, RSS (MiB)", r_k, r_b, "ratio ≤ 1.15", r_k <= 1.15 * r_b),
        row("CPU time a minute while counting (ms)", c_k, c_b, "ratio ≤ 1.1", c_k <= 1.1 * c_b),
        row("instructions a tick while counting", i_k, i_b, "ratio ≤ 1.1", i_k <= 1.1 * i_b),
        row("wake-ups (voluntary context switches) a minute while counting, all threads", v_k, v_b,
            "≤ 61 (floor 60)", v_k <= 61),
        row("wake-ups a minute while counting, a screen reader listening, all threads", a_k, a_b,
            "≤ 121 (floor 120)", a_k <= 121),
        row("CPU time a minute while stopped, beside the baseline counting (ms)", idle_cpu, c_b, "ratio ≤ 0.1",
            c_b > 0 and idle_cpu <= 0.1 * c_b),
        row("instructions a second while stopped", i_idle, None, "0", i_idle == 0),
        row("wake-ups (voluntary context switches) a minute while stopped", idle_switches, None, "≤ 1 (goal 0)",
            idle_switches <= 1),
        row(f"tick lateness, median, both cores busy (ms)", timer["median_ms"], base["median_ms"], "≤ 2 ms",
            timer["median_ms"] <= 2),
        row(f"tick lateness, 99th percentile, both cores busy (ms)", timer["p99_ms"], base["p99_ms"], "≤ 20 ms",
            timer["p99_ms"] <= 20),
        row(f"seconds lost or doubled in {TIMEKEEPING_SECONDS} s", timer["skipped"] + timer["doubled"],
            None, "none", exact),
        row("seconds behind real time after a 4 s SIGSTOP", timer["behind_after_freeze"],
            base["behind_after_freeze"], "0 (within the 0 to 1 s phase)", timer["behind_after_freeze"] == 0),
        "",
        "![tick lateness](tick-lateness.png)",
        "",
        "The baseline counts QTimer timeouts, as most timers do; its lateness is measured against the same "
        "rhythm (start + k s), so a coarse timer's drift shows as a slope, and a freeze as seconds it never "
        "gets back.",
        "",
        "Instructions are counted by valgrind's callgrind, one run of each program, side by side on the "
        "same desktop: from exec until the first flush of its window's backing store has sent a picture to the "
        "X server, and for each tick from one flush to the next, on all threads, the mean of "
        f"{counted['kelvaro']['ticks']} ticks (baseline {counted['baseline']['ticks']}); the stopped timer's "
        f"counters are zeroed once it has settled and read {INSTRUCTION_SECONDS} s later. Unlike CPU time, "
        "they repeat from run to run to within about 1 %.",
        "",
        "The floor of wake-ups while counting is the tick, 60 a minute. A screen reader is told each new "
        "text of the display, which Qt's D-Bus thread sends: 60 more. With a screen reader listening "
        f"(`bench/screen_reader.py`, subscribed to every event; it received {listened['events']} in all), the "
        f"figures are medians over {SCREEN_READER_RUNS} pair{'s' if SCREEN_READER_RUNS > 1 else ''}, "
        "measured as above.",
        "",
        "Wake-ups a minute while counting, each thread (medians):",
        "",
        *thread_table([("kelvaro", cost["counting"]), ("baseline", cost["baseline"]),
                       ("kelvaro, screen reader", listened["counting"]),
                       ("baseline, screen reader", listened["baseline"])]),
        "",
        "Start-up, every run (ms): kelvaro " + ", ".join(f"{v:.0f}" for v in startup["kelvaro"])
        + "; baseline " + ", ".join(f"{v:.0f}" for v in startup["baseline"]) + ".",
        "",
    ]
    # Sections measured by hand, such as what the time display buys, are
    # kept as they stand below the table this run writes.
    report = docs / "benchmarks.md"
    kept = report.read_text().split(HAND_MEASURED, 1) if report.exists() else []
    if len(kept) == 2:
        lines += [HAND_MEASURED + kept[1].rstrip("\n"), ""]
    report.write_text("\n".join(lines))
    print("\n".join(lines))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
