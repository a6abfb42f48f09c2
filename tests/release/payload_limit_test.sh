#!/usr/bin/env bash
# The build refuses payloads that patch.exe cannot carry (cmake/payload_limit.cmake)
# and takes a pair of exactly the limit. The files are sparse, so a pair of
# a gigabyte costs no disk, and patch.exe is never built: the configure
# shows the check, and the payloads target alone shows it again at build
# time, for files that grew after the configure.
#   payload_limit_test.sh <source folder> <limit in bytes>
set -eu
src="${1:?usage: $0 <source folder> <limit>}"
limit="${2:?usage: $0 <source folder> <limit>}"
work="$(mktemp -d "${TMPDIR:-/tmp}/patch-limit.XXXXXX")"
trap 'rm -rf "$work"' EXIT
build="$work/build"
fail() { echo "FAIL: $*" >&2; exit 1; }

# pair <folder> <bytes in all>: an archive that makes the total with a
# 114-byte signature, as the real pair has.
pair() {
    mkdir -p "$1"
    head -c 114 /dev/zero | tr '\0' 's' > "$1/system.xp3.sig"
    truncate -s $(($2 - 114)) "$1/system.xp3"
}

configure() {
    cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32-toolchain.cmake \
        -DCMAKE_BUILD_TYPE=MinSizeRel "-DPAYLOAD_DIR=$1" >"$work/log" 2>&1
}

# expect_refusal <what> <bytes in all>: the log names the total and the
# limit (read as one line: CMake wraps its messages).
expect_refusal() {
    local said
    said="$(tr -s ' \n' '  ' < "$work/log")"
    case "$said" in
    *"payloads of $2 bytes in all"*"patch.exe can carry at most $limit bytes"*) ;;
    *) cat "$work/log" >&2; fail "$1: no message naming $2 bytes and the limit $limit" ;;
    esac
    echo "refused, $1: payloads of ${said#*payloads of }" | sed 's/ Call Stack.*//'
}

pair "$work/over" $((limit + 1))
if configure "$work/over"; then
    fail "the configure took payloads of $((limit + 1)) bytes in all"
fi
expect_refusal "configure" $((limit + 1))

pair "$work/at" "$limit"
configure "$work/at" || { cat "$work/log" >&2; fail "the configure refused payloads of exactly $limit bytes"; }
echo "accepted: payloads of $limit bytes in all"

# Grown after the configure: the build stops before the copy that the
# resource compiler would read.
truncate -s +1 "$work/at/system.xp3"
if cmake --build "$build" --target payloads >"$work/log" 2>&1; then
    fail "the build took payloads of $((limit + 1)) bytes in all"
fi
expect_refusal "build" $((limit + 1))
[ ! -e "$build/payloads/system.xp3" ] || fail "the archive was copied for the resource compiler all the same"
