# Tethyra: `make run` starts the viewer on the demo scene, `make test` runs every test.
# Both install missing Debian packages first, then configure and build.

BUILD_DIR  ?= build
FUZZ_DIR   ?= build-fuzz
SANITIZE_DIR ?= build-sanitize
JOBS       ?= $(shell nproc)
XVFB_ARGS  := -a -s "-screen 0 1280x1024x24 +extension GLX"

# One compiler cache outside every clone; a user who cannot write
# /var/cache keeps it in the home folder instead.
ifeq ($(origin CCACHE_DIR),undefined)
CCACHE_DIR := $(shell d=/var/cache/ccache; \
  if mkdir -p $$d 2>/dev/null && [ -w $$d ]; then echo $$d; else echo $$HOME/.cache/ccache; fi)
endif
export CCACHE_DIR
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

PACKAGES := build-essential cmake ninja-build ccache pkg-config tcl8.6 tcl8.6-dev \
  tk8.6-dev libtogl-dev tk-table bwidget libgl-dev libglu1-mesa-dev freeglut3-dev \
  libglew-dev libsdl1.2-dev libsdl-mixer1.2-dev libsdl-sound1.2-dev libsmpeg-dev \
  libvorbis-dev libogg-dev libgdal-dev gdal-data gdal-bin libnetcdf-dev libpng-dev \
  libnetcdf-cxx-legacy-dev netcdf-bin libtiff-dev libjpeg-dev zlib1g-dev \
  libgctp-dev libproj-dev libboost-dev libboost-filesystem-dev libxml2-dev swig python3-dev \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg libgtest-dev libgmock-dev python3-numpy \
  libbenchmark-dev xvfb xauth x11-utils clang libclang-rt-14-dev lld gpsd-clients python3-netcdf4 python3-xarray \
  portaudio19-dev libfftw3-dev acl attr strace

.PHONY: run test deps sanitize-deps install-packages configure build viewer clean fuzz fuzz-run \
  sanitize bench-gridding tsan-sound

# What the viewer needs and nothing more: the program and its chart module
# (the GUI scripts are linked into the build tree when it is configured).
# No test program, benchmark or Python module.
VIEWER_TARGETS := Tethyra tethyra_s57_module

run: viewer
	@./scripts/run-viewer.sh $(BUILD_DIR)/bin/Tethyra

# The fuzz harnesses are built first: ctest replays their seed corpora.
# Here the tests have a display: one that finds none fails, never skips.
NEEDS_DISPLAY := TETHYRA_NEEDS_DISPLAY=1
test: fuzz build
	cd $(BUILD_DIR) && $(NEEDS_DISPLAY) xvfb-run $(XVFB_ARGS) ctest --output-on-failure -j $(JOBS) --timeout 300

configure: deps
	@mkdir -p $(CCACHE_DIR)
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTETHYRA_FUZZ_BIN=$(abspath $(FUZZ_DIR))/bin -DTETHYRA_LLVM_SYMBOLIZER=$(LLVM_SYMBOLIZER)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

viewer: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(VIEWER_TARGETS)

deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES)"

# The sanitizer tree is built with a newer clang than the fuzz tree: the
# older runtimes' leak checker now and then reads a made-up block of
# thread-local storage when Mesa's libraries are loaded, and crashes at exit.
# Its runtime names the frames of a report, and matches suppressions by
# function name (leak:decodeMP3), through the llvm-symbolizer of its own
# version, which llvm-19 installs: with only another version's on the
# machine (clang 14's is llvm-symbolizer-14) reports carry bare addresses.
# Every run of a sanitized program is pointed at it.
SANITIZE_LLVM := 19
SANITIZE_PACKAGES := clang-$(SANITIZE_LLVM) libclang-rt-$(SANITIZE_LLVM)-dev llvm-$(SANITIZE_LLVM)
LLVM_SYMBOLIZER := /usr/lib/llvm-$(SANITIZE_LLVM)/bin/llvm-symbolizer

sanitize-deps: deps
	@$(MAKE) --no-print-directory install-packages WANTED="$(SANITIZE_PACKAGES)"

install-packages:
	@missing=$$(for p in $(WANTED); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi

# libFuzzer harnesses (fuzz/*_fuzz.cpp) with ASan and UBSan, built with
# clang in a tree of their own: only the harnesses and what they link.
# clang 19, as the sanitizer tree: with clang 14's runtime the leak checker
# now and then crashed at the exit of a harness that loads Mesa.
fuzz: sanitize-deps
	@mkdir -p $(CCACHE_DIR)
	@# A tree configured by another compiler starts afresh (CMake would drop these options).
	@grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-$(SANITIZE_LLVM)$$' $(FUZZ_DIR)/CMakeCache.txt || rm -f $(FUZZ_DIR)/CMakeCache.txt
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-$(SANITIZE_LLVM) -DCMAKE_CXX_COMPILER=clang++-$(SANITIZE_LLVM) \
	  -DTETHYRA_LLVM_SYMBOLIZER=$(LLVM_SYMBOLIZER) \
	  -DTETHYRA_FUZZ=ON -DTETHYRA_TESTS=OFF -DTETHYRA_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all

# A fuzzing campaign: make fuzz-run NAME=raster SECONDS=600 [FUZZ_JOBS=4].
# New inputs go to $(FUZZ_DIR)/corpus/NAME, crashes to $(FUZZ_DIR)/artifacts/NAME
# (absolute paths: some harnesses work in a scratch folder of their own);
# the harness's dictionary fuzz/NAME.dict, when there is one, gives libFuzzer
# the words of its format. Each harness runs in $(FUZZ_DIR)/logs/NAME, where
# libFuzzer writes its fuzz-N.log files, so campaigns of two harnesses can
# run at once.
SECONDS   ?= 600
FUZZ_JOBS ?= 1
fuzz-run: fuzz
	@test -n "$(NAME)" || { echo "usage: make fuzz-run NAME=<harness> [SECONDS=600] [FUZZ_JOBS=1]"; exit 2; }
	mkdir -p $(FUZZ_DIR)/corpus/$(NAME) $(FUZZ_DIR)/artifacts/$(NAME) $(FUZZ_DIR)/logs/$(NAME)
	cd $(FUZZ_DIR)/logs/$(NAME) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ASAN_SYMBOLIZER_PATH=$(LLVM_SYMBOLIZER) \
	  $(abspath $(FUZZ_DIR))/bin/$(NAME)_fuzz -max_total_time=$(SECONDS) -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	  -artifact_prefix=$(abspath $(FUZZ_DIR))/artifacts/$(NAME)/ -print_final_stats=1 \
	  $(if $(wildcard fuzz/$(NAME).dict),-dict=$(CURDIR)/fuzz/$(NAME).dict) \
	  $(abspath $(FUZZ_DIR))/corpus/$(NAME) $(CURDIR)/fuzz/corpus/$(NAME)

# The gridding benchmark beside its peers: GDAL's gridder (gdal-bin is in
# PACKAGES) and GMT's blockmean and blockmedian, which only this target
# installs. GRIDDING_SOUNDINGS=100000000 grids 100 million soundings.
GRIDDING_BENCH_PACKAGES := gmt gmt-common libgmt6 libfftw3-single3
bench-gridding: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(GRIDDING_BENCH_PACKAGES)"
	$(BUILD_DIR)/bin/gridding_bench

# A late slave catching up with a master that holds 2,000 small files,
# the real program on 127.0.0.1 under Xvfb (bench/slave_load_bench.tcl):
# fails when the slave takes more than three times the master's own load
# plus its round of held sets. SLAVE_BENCH_FILES sets the count.
SLAVE_BENCH_FILES ?= 2000
.PHONY: bench-slaves
bench-slaves: viewer
	xvfb-run $(XVFB_ARGS) tclsh8.6 bench/slave_load_bench.tcl $(BUILD_DIR)/bin/Tethyra $(SLAVE_BENCH_FILES)

# The whole test suite built with ASan and UBSan in its own tree and run
# under Xvfb; leaks of the system's GL, X, Togl and font libraries at
# exit are suppressed by library (cmake/lsan.supp), none of ours.
SANITIZE_ENV := ASAN_SYMBOLIZER_PATH=$(LLVM_SYMBOLIZER) \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0 \
  LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
# (Mesa's software renderer draws on the calling thread and keeps no
# shader-cache thread: fewer threads for LeakSanitizer to stop at exit.)
sanitize: sanitize-deps
	@mkdir -p $(CCACHE_DIR)
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-$(SANITIZE_LLVM) -DCMAKE_CXX_COMPILER=clang++-$(SANITIZE_LLVM) \
	  -DTETHYRA_LLVM_SYMBOLIZER=$(LLVM_SYMBOLIZER) \
	  -DTETHYRA_SANITIZE=ON -DTETHYRA_BENCH=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) $(NEEDS_DISPLAY) xvfb-run $(XVFB_ARGS) \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The sound tests under ThreadSanitizer, in a tree of their own: the
# mixer's thread fills from the sounds that the main thread changes.
TSAN_DIR ?= build-tsan
tsan-sound: deps
	@mkdir -p $(CCACHE_DIR)
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTETHYRA_TSAN=ON -DTETHYRA_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_acoustics
	for suite in SoundMixer Sound SoundOgg; do \
	  SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
	    xvfb-run $(XVFB_ARGS) $(TSAN_DIR)/bin/test_acoustics --gtest_filter="$$suite.*" || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
