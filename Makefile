# SPDX-FileCopyrightText: 2026 the Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# make run    install what is missing, build, start the timer
# make test   install what is missing, build, run the whole suite
#             (and the non-widget tests again under address and UB sanitizers)
# make build  leave the program at build/kelvaro
# make build-clang  the program built with clang as well, warnings as errors
# make screenshots  pictures of the window on a private X display, into docs/
# make fuzz   the settings reader, integer conversion and help document check
#             under libFuzzer
# make bench  measurements beside a baseline, into docs/benchmarks.md
# make install / make uninstall   install under PREFIX (/usr/local) / take it away again
# make package  build a .deb that lintian passes

BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
CLANG_DIR    ?= build-clang
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_settings_reader fuzz_integer_conversion fuzz_help_document
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc)

# Everything the build, the program and the tests use, as Debian 12 names it.
DEB_PACKAGES := cmake ninja-build g++ make \
                clang libclang-rt-dev \
                qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev \
                libfontconfig-dev fonts-liberation \
                xvfb xauth openbox xdotool wmctrl x11-utils imagemagick \
                xfwm4 metacity mutter fluxbox icewm weston xwayland qt6-wayland \
                dbus at-spi2-core python3-pyatspi \
                desktop-file-utils appstream dpkg-dev lintian man-db reuse libxcb1-dev gnuplot-nox

.PHONY: all deps configure build build-clang run test test-asan fuzz bench screenshots install uninstall package clean

all: build

deps:
	@scripts/install-deps $(DEB_PACKAGES)

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "make run needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2; \
		exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ./kelvaro

test: build test-asan build-clang
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# The rooms without widgets, rebuilt with -fsanitize=address,undefined in a
# folder of their own; any report fails the run.
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DKELVARO_SANITIZE=ON -DKELVARO_UNIT_TESTS_ONLY=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The program alone, built with clang in a folder of its own, any warning an
# error: what one compiler lets through, the other may not.
build-clang: deps
	cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_FLAGS=-Werror
	cmake --build $(CLANG_DIR) -j $(JOBS) --target kelvaro

# Start-up, memory, idle and running cost (CPU time, wake-ups of each thread,
# also with a screen reader listening, and instructions under valgrind's
# callgrind) and timekeeping, each beside the baseline in bench/, into
# docs/benchmarks.md (about 20 minutes).
bench: build
	/usr/bin/python3 bench/run_bench.py $(BUILD_DIR) docs

# The program, its help, desktop file, metainfo and icons under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Takes away every file the last install put in place, by its manifest.
uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "nothing installed from $(BUILD_DIR)" >&2; exit 1; }
	xargs -r -d '\n' rm -f -- < $(BUILD_DIR)/install_manifest.txt

# A Debian package in build/, its dependencies worked out by dpkg-shlibdeps.
package: build
	cd $(BUILD_DIR) && cpack

# Pictures of the compact, running and expanded window for docs/ and README.md.
screenshots: build
	scripts/take-screenshots $(BUILD_DIR)/kelvaro
	scripts/take-screenshots $(BUILD_DIR)/kelvaro 2

# The settings reader, the integer conversion and the help document check
# under libFuzzer with address and UB sanitizers, each for FUZZ_SECONDS,
# seeded with the settings fixtures and the help document. Any crash or
# report fails.
fuzz: deps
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
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(CLANG_DIR)
