#!/usr/bin/env bash
# make test: runs every CTest test under Wine, GUI tests under a private Xvfb.
# On a machine without 32-bit x86 support (or with TEST_IN_I386_VM=1) the
# tests labelled host (building, reproducibility, signing: no 32-bit code)
# run here first, at full speed, and the rest inside the emulated machine
# (scripts/i386-vm.sh), whose sweeps make a stratified subset.
set -u
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
if { [ "${TEST_IN_I386_VM:-0}" = 1 ] && [ -z "${I386_VM:-}" ]; } || ! wine_runs_i386; then
    # The signed release the host's signing test leaves is what the emulated
    # machine's tests of it run; its removal waits for them.
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 -L host -FC signed_release "$@"
    host_rc=$?
    scripts/i386-vm.sh scripts/test.sh -LE host -FS signed_release "$@"
    vm_rc=$?
    [ "$host_rc" = 0 ] && exit "$vm_rc"
    exit "$host_rc"
fi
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
