# Front door. Everything real lives in CMake and scripts/.
#   make            install what is missing, build $(BUILD_DIR)/patch.exe
#   make test       build and run every test under Wine (GUI tests under Xvfb)
#   make demo       build and run the installer under Wine in a demo prefix
#   make bench      benchmark report (not part of make test)
#   make PAYLOAD_DIR=dir   embed dir/system.xp3 and dir/system.xp3.sig
#   make sign SIGN_PFX=cert.pfx SIGN_PASSWORD_FILE=file [SIGN_TIMESTAMP_URL=url]
#                   signed copy and SHA256SUMS in $(RELEASE_DIR) (scripts/sign.sh)
BUILD_DIR ?= build
PAYLOAD_DIR ?=
RELEASE_DIR ?= $(BUILD_DIR)/release
export BUILD_DIR RELEASE_DIR SIGN_PFX SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo bench sign clean
all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32-toolchain.cmake \
	    -DCMAKE_BUILD_TYPE=MinSizeRel "-DPAYLOAD_DIR=$(PAYLOAD_DIR)" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j2

test: build
	@./scripts/test.sh

demo: build
	@./scripts/demo.sh

bench: build
	@./scripts/bench.sh

# Only patch.exe is needed, not the tests.
sign: configure
	@cmake --build $(BUILD_DIR) --target patch -j2 >/dev/null
	@./scripts/sign.sh

clean:
	@if [ -n "$$(ls $(BUILD_DIR)/wineprefix 2>/dev/null)" ]; then \
	    BUILD_DIR=$(BUILD_DIR) bash -c '. scripts/wine-env.sh; wineserver -k' 2>/dev/null || true; fi
	rm -rf $(BUILD_DIR)
