# Tethyra: `make run` starts the viewer on the demo scene, `make test` runs every test.
# Both install missing Debian packages first, then configure and build.

BUILD_DIR  ?= build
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
  libvorbis-dev libogg-dev libgdal-dev gdal-data libnetcdf-dev libpng-dev \
  libnetcdf-cxx-legacy-dev netcdf-bin libtiff-dev libjpeg-dev zlib1g-dev \
  libgctp-dev libproj-dev libboost-dev libboost-filesystem-dev libxml2-dev swig python3-dev \
  libavformat-dev libavcodec-dev libswscale-dev libgtest-dev libgmock-dev python3-numpy \
  libbenchmark-dev xvfb xauth x11-utils clang libclang-rt-14-dev gpsd-clients

.PHONY: run test deps build clean

run: build
	@./scripts/run-viewer.sh $(BUILD_DIR)/bin/Tethyra

test: build
	cd $(BUILD_DIR) && xvfb-run $(XVFB_ARGS) ctest --output-on-failure -j $(JOBS) --timeout 300

build: deps
	@mkdir -p $(CCACHE_DIR)
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi

clean:
	rm -rf $(BUILD_DIR)
