#!/usr/bin/env bash
# Two builds of patch.exe from the same sources and payloads must be byte for
# byte the same, wherever the sources are, whenever they are built. The
# sources are copied into two folders of different paths; the first build
# generates the sample payloads, the second embeds the same bytes from
# PAYLOAD_DIR (in yet another folder), later, with another SOURCE_DATE_EPOCH
# and configured as make test configures, with the tests on (they must
# change nothing in patch.exe). Only patch.exe is built, so this stays
# quick. Its PE header must carry no time stamp and the right checksum.
#   reproducible_build.sh <source folder>
set -eu
src="${1:?usage: $0 <source folder>}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/patch-repro.XXXXXX")"
trap 'rm -rf "$work"' EXIT

. "$here/copy_sources.sh"

# build <source copy> <payload folder or ""> [option...]: configured as make
# does, with those options added.
build() {
    (cd "$1" &&
     cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32-toolchain.cmake \
         -DCMAKE_BUILD_TYPE=MinSizeRel "-DPAYLOAD_DIR=$2" "${@:3}" >build.log 2>&1 &&
     cmake --build build --target patch -j2 >>build.log 2>&1) || {
        cat "$1/build.log" >&2
        echo "the build in $1 failed" >&2
        exit 1
    }
}

first="$work/a/src"
second="$work/second-checkout/with a longer path/src"
copy_sources "$src" "$first"
copy_sources "$src" "$second"

(unset SOURCE_DATE_EPOCH; build "$first" "")
mkdir -p "$work/payloads elsewhere"
cp "$first/build/payloads/system.xp3" "$first/build/payloads/system.xp3.sig" "$work/payloads elsewhere/"
# A later second than the first link, whatever the machine's speed.
sleep 1
SOURCE_DATE_EPOCH=1000000000 build "$second" "$work/payloads elsewhere" -DPATCH_TESTS=ON

a="$first/build/patch.exe"
b="$second/build/patch.exe"
if ! cmp -s "$a" "$b"; then
    echo "FAIL: two builds of the same sources and payloads differ:" >&2
    cmp -l "$a" "$b" | head -20 | awk '{ printf "  offset %d: %s vs %s (octal)\n", $1 - 1, $2, $3 }' >&2
    ls -l "$a" "$b" >&2
    exit 1
fi
echo "identical: $(stat -c %s "$a") bytes, sha256 $(sha256sum < "$a" | cut -d' ' -f1)"
python3 "$here/pe_header.py" --no-time-stamp "$a"
