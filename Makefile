# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# make run    install what building and running lack, build the program
#             alone, start the timer
# make test   install what the tests lack as well, build everything, run the
#             whole suite (and the non-widget tests again under address and
#             UB sanitizers); no process it started is left afterwards
# make build  leave the program at build/kelvaro, the tests beside it
# make build-program  the program alone
# make build-clang  the program built with clang as well, warnings as errors
# make screenshots  pictures of the window on a private X display, into docs/
# make fuzz   the settings reader, integer conversion and help document check
#             under libFuzzer
# make bench  measurements beside a baseline, into docs/benchmarks.md
# make bench-startup  the benchmark's start-up figures alone, printed
# make install / make uninstall   install under PREFIX (/usr/local) / take it away again
# make package  build the Debian package with dpkg-buildpackage, into build-deb/
# make dist   the release tarball of the files under version control, into
#             build-dist/kelvaro-VERSION.tar.gz
# make print-packages  the Debian packages each of these needs

BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
CLANG_DIR    ?= build-clang
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_settings_reader fuzz_integer_conversion fuzz_help_document
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc)

# The Debian 12 packages each task needs, as Debian names them; each list
# names only what the program's own list lacks. `make print-packages` shows
# them all.
#
# Building and running the program: make run, build, install. It stays on
# one line, since ./run reads it on a system that has no make yet.
RUN_PACKAGES := make cmake ninja-build g++ qt6-base-dev qt6-svg-dev libfontconfig-dev libxcb1-dev fonts-liberation

# The private X desktop (scripts/x-session) of the end-to-end tests, the
# benchmark and the screenshots.
DESKTOP_PACKAGES := xvfb xauth dbus openbox x11-utils xdotool wmctrl

# The clang build of the fuzz targets, with its sanitizer run time.
FUZZ_PACKAGES := clang libclang-rt-dev

# The Debian package: dpkg-buildpackage, which insists on build-essential,
# debhelper, and Qt 6's Adwaita styles, which the package's own run of the
# unit and widget tests draws the panel in (debian/control lists it for the
# tests, and dpkg-buildpackage asks for it unless DEB_BUILD_OPTIONS holds
# nocheck); the rest of debian/control's Build-Depends is the program's
# list.
PACKAGE_PACKAGES := dpkg-dev build-essential debhelper adwaita-qt6

# What the test suite adds to the program's list: a group a line, so that
# a new one is a line of its own.
TEST_PACKAGES := $(DESKTOP_PACKAGES)
# the accessibility bus the tests read the window through, as a screen
# reader, and ImageMagick's import for the pictures they take of it
TEST_PACKAGES += at-spi2-core python3-pyatspi imagemagick
# the screen reader the timer is heard through, speaking through
# speech-dispatcher's silent generic module and libao's null driver
TEST_PACKAGES += orca speech-dispatcher speech-dispatcher-audio-plugins libao4
# xrandr, which adds and takes away monitors of the tests' X server
TEST_PACKAGES += x11-xserver-utils
# the window managers and compositors the window is checked under
TEST_PACKAGES += xfwm4 metacity mutter fluxbox icewm weston xwayland qt6-wayland
# the X session management library, for the test's own session manager
# that logs the program out
TEST_PACKAGES += libsm-dev
# KWin as Plasma runs it on X, with its Breeze title bar
TEST_PACKAGES += kwin-x11 kwin-style-breeze
# sway, started headless with its XWayland and read through swaymsg
TEST_PACKAGES += sway
# KWin as Plasma runs it on Wayland, started headless with its XWayland
TEST_PACKAGES += kwin-wayland
# GNOME Shell on Wayland, started headless with its XWayland
TEST_PACKAGES += gnome-shell
# the launcher that asks a Wayland compositor for an activation token: the
# client library, and wayland-scanner with the protocols it makes code of
TEST_PACKAGES += libwayland-dev libwayland-bin wayland-protocols
# the clang build, any warning an error, and ten seconds of each fuzz target
TEST_PACKAGES += $(FUZZ_PACKAGES)
# the checks of the desktop entry, the metainfo and the manual page
TEST_PACKAGES += desktop-file-utils appstream man-db
# the package, built twice and checked (hardening-check comes with
# devscripts); its list brings Qt 6's Adwaita styles as well, which GNOME's
# users set for Qt programs and the panel's test draws in
TEST_PACKAGES += $(PACKAGE_PACKAGES) lintian devscripts
# the licence check, which asks git which files belong to the source, and
# the release tarball, made of them
TEST_PACKAGES += git reuse

# The benchmark: the desktop, the accessibility bus a screen reader listens
# on, the script, its plots, and valgrind for the instruction counts.
BENCH_PACKAGES := $(DESKTOP_PACKAGES) at-spi2-core python3-pyatspi python3 gnuplot-nox valgrind

# The screenshots: the desktop, ImageMagick's import, and the other window
# managers whose title bars README.md shows.
SCREENSHOT_PACKAGES := $(DESKTOP_PACKAGES) imagemagick xfwm4 metacity mutter fluxbox icewm kwin-x11 kwin-style-breeze

# Rendering the icon's fixed sizes after an edit of its SVG (render-icons).
ICON_PACKAGES := librsvg2-bin

.PHONY: all deps test-deps fuzz-deps bench-deps screenshot-deps package-deps print-packages configure build \
	build-program build-clang run test suite test-asan fuzz bench bench-startup screenshots install uninstall package dist clean

all: build

deps:
	@scripts/install-deps $(RUN_PACKAGES)
test-deps:
	@scripts/install-deps $(RUN_PACKAGES) $(TEST_PACKAGES)
fuzz-deps:
	@scripts/install-deps $(RUN_PACKAGES) $(FUZZ_PACKAGES)
bench-deps:
	@scripts/install-deps $(RUN_PACKAGES) $(BENCH_PACKAGES)
screenshot-deps:
	@scripts/install-deps $(RUN_PACKAGES) $(SCREENSHOT_PACKAGES)
package-deps:
	@scripts/install-deps $(RUN_PACKAGES) $(PACKAGE_PACKAGES)

print-packages:
	@echo "run: $(RUN_PACKAGES)"
	@echo "test: $(TEST_PACKAGES)"
	@echo "fuzz: $(FUZZ_PACKAGES)"
	@echo "bench: $(BENCH_PACKAGES)"
	@echo "screenshots: $(SCREENSHOT_PACKAGES)"
	@echo "package: $(PACKAGE_PACKAGES)"
	@echo "icons: $(ICON_PACKAGES)"

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

# Everything: the program, its tests, the benchmark's programs. Configured
# again first: `sh run` configures before the tests' packages are in, and
# CMake looks again for what it did not find then.
build: deps configure
	cmake -S . -B $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone, and the files that stand beside it in build/.
build-program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kelvaro

run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "make run needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2; \
		exit 1; \
	fi
	@$(MAKE) --no-print-directory build-program
	cd $(BUILD_DIR) && ./kelvaro

# The suite, and then the check that no process it started is left: an X
# server, a window manager, a bus or the program that outlives its test
# fails the run (and is killed), whatever became of the test. Last, what
# was skipped and why, which fails the run under CI=true.
test: test-deps
	@rm -f $(BUILD_DIR)/Testing/Temporary/LastTest.log $(ASAN_DIR)/Testing/Temporary/LastTest.log
	@status=0; scripts/no-leftovers $(MAKE) --no-print-directory suite || status=$$?; \
		scripts/skipped-tests $(ASAN_DIR) $(BUILD_DIR) || status=1; exit $$status

suite: test-deps build test-asan build-clang
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# The rooms without widgets, rebuilt with -fsanitize=address,undefined in a
# folder of their own; any report fails the run.
test-asan: test-deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DKELVARO_SANITIZE=ON -DKELVARO_UNIT_TESTS_ONLY=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The program alone, built with clang in a folder of its own, any warning an
# error: what one compiler lets through, the other may not.
build-clang: fuzz-deps
	cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_FLAGS=-Werror
	cmake --build $(CLANG_DIR) -j $(JOBS) --target kelvaro

# Start-up, memory, idle and running cost (CPU time, wake-ups of each thread,
# also with a screen reader listening, and instructions under valgrind's
# callgrind) and timekeeping, each beside the baseline in bench/, into
# docs/benchmarks.md (about 20 minutes).
bench: bench-deps build
	/usr/bin/python3 bench/run_bench.py $(BUILD_DIR) docs

# The start-up rows of the benchmark (time until mapped, instructions until
# the first picture), measured as bench measures them, in seconds; writes
# nothing.
bench-startup: bench-deps build
	/usr/bin/python3 bench/run_bench.py --startup $(BUILD_DIR)

# The program, its help, desktop file, metainfo and icons under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Takes away every file the last install put in place, by its manifest.
uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "nothing installed from $(BUILD_DIR)" >&2; exit 1; }
	xargs -r -d '\n' rm -f -- < $(BUILD_DIR)/install_manifest.txt

# The Debian source and binary packages, by dpkg-buildpackage from debian/,
# into PACKAGE_DIR: built, as dpkg-buildpackage builds, in a copy of the
# source there, without the build folders (any folder CMake has configured,
# whatever its name). DEB_BUILD_OPTIONS=nocheck leaves
# the tests out.
PACKAGE_DIR ?= build-deb
package: package-deps
	rm -rf $(PACKAGE_DIR)
	mkdir -p $(PACKAGE_DIR)/kelvaro-$$(dpkg-parsechangelog -S Version)
	tar -c --exclude-vcs --exclude-tag-all=CMakeCache.txt --exclude=./build --exclude='./build-*' . \
		| tar -x -C $(PACKAGE_DIR)/kelvaro-$$(dpkg-parsechangelog -S Version)
	cd $(PACKAGE_DIR)/kelvaro-$$(dpkg-parsechangelog -S Version) \
		&& DEB_BUILD_OPTIONS="parallel=$(JOBS) $$DEB_BUILD_OPTIONS" dpkg-buildpackage -us -uc

# The release tarball, DIST_DIR/kelvaro-VERSION.tar.gz: the files git
# has, as they stand, the same bytes from the same tree (scripts/dist).
DIST_DIR ?= build-dist
dist:
	@scripts/dist $(DIST_DIR)

# Pictures of the compact, running and expanded window for docs/ and README.md,
# and of the compact and expanded window under each other window manager.
screenshots: screenshot-deps build-program
	scripts/take-screenshots $(BUILD_DIR)/kelvaro
	scripts/take-screenshots $(BUILD_DIR)/kelvaro 2
	for wm in xfwm4 metacity mutter fluxbox icewm kwin; do \
		X_SESSION_WM=$$wm scripts/take-screenshots $(BUILD_DIR)/kelvaro || exit 1; \
	done

# The settings reader, the integer conversion and the help document check
# under libFuzzer with address and UB sanitizers, each for FUZZ_SECONDS,
# seeded with the settings fixtures and the help document. Any crash or
# report fails.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DKELVARO_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for target in $(FUZZ_TARGETS); do \
		corpus=$(FUZZ_DIR)/corpus/$$target; mkdir -p $$corpus; \
		cp tests/persistence/fixtures/*.dat app/Kelvaro.hlp $$corpus/; \
		echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=detect_leaks=1 $(FUZZ_DIR)/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) \
			-max_len=4096 -print_final_stats=1 $$corpus > $(FUZZ_DIR)/$$target.log 2>&1 \
			|| { tail -40 $(FUZZ_DIR)/$$target.log; exit 1; }; \
		grep -E '^stat::number_of_executed_units' $(FUZZ_DIR)/$$target.log; \
	done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(CLANG_DIR) $(PACKAGE_DIR) $(DIST_DIR)
