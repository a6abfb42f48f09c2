#!/usr/bin/env bash
# A fresh clone's make builds patch.exe and nothing else, from nothing but
# the packages scripts/install-deps.sh installs for the build: no test or
# bench program, no GoogleTest, no library that patch.exe does not link, and
# every file outside the sources that the configure recorded, the compiler
# read or a program of the build loaded as a plug-in comes from those
# packages or what they depend on (build_packages.py).
#   light_build.sh <source folder>
set -eu
src="${1:?usage: $0 <source folder>}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/patch-light.XXXXXX")"
trap 'rm -rf "$work"' EXIT
. "$here/copy_sources.sh"

clone="$work/clone"
copy_sources "$src" "$clone"
build="$clone/build"
# As a patch maker runs it: not as a sub-make of whatever runs this test,
# nor with the folders that make test exports. The dynamic loader notes the
# shared objects the build's programs load, for build_packages.py.
mkdir "$work/loader"
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BUILD_DIR -u RELEASE_DIR -u PAYLOAD_DIR \
        LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader/trace" \
        make -C "$clone" >"$work/make.log" 2>&1; then
    cat "$work/make.log" >&2
    echo "FAIL: make in a fresh copy of the sources failed" >&2
    exit 1
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ "$(head -c 2 "$build/patch.exe" 2>/dev/null)" = MZ ] || fail "make built no patch.exe"

# Every program and library in the build folder is patch.exe or one its link
# names (CMake's own compiler checks under CMakeFiles aside).
link="$(cat "$build/CMakeFiles/patch.dir/link.txt" "$build/CMakeFiles/patch.dir/linkLibs.rsp" 2>/dev/null || true)"
built=0
while IFS= read -r f; do
    rel="${f#"$build"/}"
    built=$((built + 1))
    [ "$rel" = patch.exe ] && continue
    case "$link" in
    *"$rel"*) ;;
    *) fail "make built $rel, which patch.exe does not link" ;;
    esac
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -type f \
              \( -name '*.exe' -o -name '*.dll' -o -name '*.a' \) -print)

build_set="$("$clone/scripts/install-deps.sh" --list build)"
# shellcheck disable=SC2086
python3 "$here/build_packages.py" "$clone" "$work/loader" $build_set || failures=$((failures + 1))

[ $failures -eq 0 ] || exit 1
echo "make built patch.exe ($(stat -c %s "$build/patch.exe") bytes) and $((built - 1)) library of its own, nothing else"
