#!/usr/bin/env bash
# Installs on Debian 12 (as root) the packages of the sets named, and says
# what it installs:
#   build  what patch.exe's build needs: the cross compiler of the posix
#          thread model (the one cmake/mingw32-toolchain.cmake names; the
#          win32 model's is never used) with its binutils, CMake, make and
#          Python 3 with its compiled CRC-32C (the payloads' checksums, a
#          gigabyte in seconds, and samples); make, make PAYLOAD_DIR=dir
#   sign   the signing tools of make sign (openssl, osslsigncode)
#   test   the two above, and the Wine test runtime (32-bit, and 64-bit for
#          the tests of a 64-bit Windows), Xvfb, the Japanese and US English
#          locales, a Japanese font, ImageMagick and GoogleTest; on a
#          machine that cannot run 32-bit x86 programs, also QEMU and busybox
#          for scripts/i386-vm.sh; make test and demo
#   bench  test, and NSIS (makensis), whose installer of the same payloads
#          make bench runs against patch.exe
#   install-deps.sh [--list] [build|sign|test|bench]...   (no set: test)
# --list prints the sets' packages, one a line, and installs nothing.
# Idempotent: returns at once when everything is already present.
set -euo pipefail

BUILD_PKGS=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake make python3 python3-crc32c)
SIGN_PKGS=(openssl osslsigncode)
TEST_PKGS=(wine wine32:i386 wine64 xvfb locales fonts-ipafont-gothic x11-apps imagemagick googletest)
BENCH_PKGS=(nsis)
# Wine's i386 half brings the i386 loader; only when it is there and still
# cannot run is the emulated machine needed (or when TEST_IN_I386_VM=1 asks
# for it on a machine that has no need).
VM_PKGS=(qemu-system-x86 busybox-static)

list=0
if [ "${1:-}" = --list ]; then
    list=1
    shift
fi
[ $# -ne 0 ] || set -- test
pkgs=()
testing=0
for set_name in "$@"; do
    case "$set_name" in
    build) pkgs+=("${BUILD_PKGS[@]}") ;;
    sign) pkgs+=("${SIGN_PKGS[@]}") ;;
    test) pkgs+=("${BUILD_PKGS[@]}" "${SIGN_PKGS[@]}" "${TEST_PKGS[@]}"); testing=1 ;;
    bench) pkgs+=("${BUILD_PKGS[@]}" "${SIGN_PKGS[@]}" "${TEST_PKGS[@]}" "${BENCH_PKGS[@]}"); testing=1 ;;
    *) echo "usage: $0 [--list] [build|sign|test|bench]..." >&2; exit 2 ;;
    esac
done
mapfile -t pkgs < <(printf '%s\n' "${pkgs[@]}" | sort -u)
if [ $list -eq 1 ]; then
    printf '%s\n' "${pkgs[@]}"
    exit 0
fi

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
runs_i386() { [ ! -e /lib/ld-linux.so.2 ] || /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
# The tests run in the emulated machine: where i386 code cannot run, or
# where TEST_IN_I386_VM=1 asks for it.
needs_vm() { [ $testing -eq 1 ] && { ! runs_i386 || [ "${TEST_IN_I386_VM:-0}" = 1 ]; }; }

need=()
for p in "${pkgs[@]}"; do
    have_pkg "$p" || need+=("$p")
done
if needs_vm; then
    for p in "${VM_PKGS[@]}"; do have_pkg "$p" || need+=("$p"); done
fi
# ja_JP.UTF-8 gives Wine the Japanese code page 932; en_US.UTF-8 gives 1252,
# the setting of a non-Japanese Windows, for the tests that show the
# installer works there too. The build needs neither.
LOCALES=(ja_JP en_US)
locale_ok=1
if [ $testing -eq 1 ]; then
    for l in "${LOCALES[@]}"; do
        locale -a 2>/dev/null | grep -qi "^$l\.utf8\$" || locale_ok=0
    done
fi

if [ ${#need[@]} -eq 0 ] && [ $locale_ok -eq 1 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${need[*]:-the ja_JP.UTF-8 and en_US.UTF-8 locales}; run as root to install" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# dpkg syncs every file it unpacks to the disk before it renames it into
# place. For the build's half a gigabyte (the cross compiler and its headers,
# some 9,000 files) that was two thirds of the install's time and the larger
# part of what make takes on a fresh machine. Without the syncs a crash in
# the middle of an install can leave files of these packages empty:
# installing them again mends that, and a build machine loses nothing else.
apt_install() {
    apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "$@" >/dev/null
}
# Only Wine's 32-bit half is an i386 package; without it apt need not fetch
# the i386 package lists at all.
if [ $testing -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
if [ ${#need[@]} -ne 0 ]; then
    echo "install-deps: installing ${need[*]} (for: $*)"
    apt-get update -qq
    apt_install "${need[@]}"
fi
vm_need=()
if needs_vm; then
    for p in "${VM_PKGS[@]}"; do have_pkg "$p" || vm_need+=("$p"); done
fi
if [ ${#vm_need[@]} -ne 0 ]; then
    echo "install-deps: this machine cannot run 32-bit x86 programs; installing ${vm_need[*]} for the tests' emulated machine"
    apt_install "${vm_need[@]}"
fi

if [ $locale_ok -eq 0 ]; then
    echo "install-deps: making the ${LOCALES[*]} UTF-8 locales"
    for l in "${LOCALES[@]}"; do
        sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
        grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" >> /etc/locale.gen
    done
    locale-gen >/dev/null
fi
