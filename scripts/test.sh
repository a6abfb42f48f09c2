#!/usr/bin/env bash
# make test: runs every CTest test under Wine, GUI tests under a private Xvfb.
set -u
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
wine_runs_i386 || exec scripts/i386-vm.sh scripts/test.sh "$@"
. scripts/xvfb.sh

cleanup() { wineserver -k 2>/dev/null; stop_xvfb; }
trap cleanup EXIT

start_xvfb || exit 1
wine_prefix_init
wine_unmanaged_windows
mkdir -p "$BUILD_DIR/screenshots"
# A test that runs ten minutes hangs; on a slow machine the tests' own wait
# bounds are stretched by TEST_WAIT_SCALE, and so is this one.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout $((600 * ${TEST_WAIT_SCALE:-1})) "$@"
rc=$?
exit $rc
