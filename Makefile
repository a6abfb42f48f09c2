# Front door. Everything real lives in CMake and scripts/.
#   make            install what the build needs, build $(BUILD_DIR)/patch.exe
#                   and nothing else
#   make test       install the rest (Wine, Xvfb, GoogleTest, ...), build and
#                   run every test under Wine (GUI tests under Xvfb)
#   make demo       build and run the installer under Wine in a demo prefix
#   make bench      benchmark report (not part of make test; also installs NSIS)
#   make PAYLOAD_DIR=dir   embed dir/system.xp3 and dir/system.xp3.sig
#   make sign SIGN_PFX=cert.pfx SIGN_PASSWORD_FILE=file [SIGN_TIMESTAMP_URL=url]
#                   signed copy and SHA256SUMS in $(RELEASE_DIR) (scripts/sign.sh)
# One build folder serves all of them: make test turns the tests on in its
# CMake cache (PATCH_TESTS), and make afterwards still builds patch.exe alone.
BUILD_DIR ?= build
PAYLOAD_DIR ?=
RELEASE_DIR ?= $(BUILD_DIR)/release
export BUILD_DIR RELEASE_DIR SIGN_PFX SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL
MAKEFLAGS += --no-print-directory
# Every run names the toolchain file, which CMake reads only in a folder's
# first configure and would otherwise call unused ever after.
CONFIGURE = cmake -S . -B $(BUILD_DIR) --no-warn-unused-cli \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32-toolchain.cmake \
	    -DCMAKE_BUILD_TYPE=MinSizeRel "-DPAYLOAD_DIR=$(PAYLOAD_DIR)"

.PHONY: all deps configure build test-deps test-configure test-build test demo bench-deps bench sign clean
all: build

deps:
	@./scripts/install-deps.sh build

configure: deps
	@$(CONFIGURE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --target patch -j2

test-deps:
	@./scripts/install-deps.sh test

test-configure: test-deps
	@$(CONFIGURE) -DPATCH_TESTS=ON >/dev/null

test-build: test-configure
	@cmake --build $(BUILD_DIR) -j2

test: test-build
	@./scripts/test.sh

demo: test-build
	@./scripts/demo.sh

bench-deps:
	@./scripts/install-deps.sh bench

bench: bench-deps test-build
	@./scripts/bench.sh

sign:
	@./scripts/install-deps.sh build sign
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD_DIR) --target patch -j2 >/dev/null
	@./scripts/sign.sh

clean:
	@if [ -n "$$(ls $(BUILD_DIR)/wineprefix 2>/dev/null)" ]; then \
	    BUILD_DIR=$(BUILD_DIR) bash -c '. scripts/wine-env.sh; wineserver -k' 2>/dev/null || true; fi
	rm -rf $(BUILD_DIR)
