#!/usr/bin/env bash
# Installs the cross toolchain, the Wine test runtime (32-bit, and 64-bit for
# the tests of a 64-bit Windows) and the signing tools (openssl, osslsigncode)
# on Debian 12 (as root); on a machine that cannot run 32-bit x86 programs,
# also QEMU and busybox for scripts/i386-vm.sh.
# Idempotent: returns at once when everything is already present.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

PKGS=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 wine64 xvfb cmake make
      locales fonts-ipafont-gothic x11-apps imagemagick googletest python3
      openssl osslsigncode)

# Wine's i386 half brings the i386 loader; only when it is there and still
# cannot run is the emulated machine needed.
VM_PKGS=(qemu-system-x86 busybox-static)
runs_i386() { [ ! -e /lib/ld-linux.so.2 ] || /lib/ld-linux.so.2 --version >/dev/null 2>&1; }

for p in "${PKGS[@]}"; do have_pkg "$p" || need+=("$p"); done
if ! runs_i386; then
    for p in "${VM_PKGS[@]}"; do have_pkg "$p" || need+=("$p"); done
fi
# ja_JP.UTF-8 gives Wine the Japanese code page 932; en_US.UTF-8 gives 1252,
# the setting of a non-Japanese Windows, for the tests that show the
# installer works there too.
LOCALES=(ja_JP en_US)
locale_ok=1
for l in "${LOCALES[@]}"; do
    locale -a 2>/dev/null | grep -qi "^$l\.utf8\$" || locale_ok=0
done

if [ ${#need[@]} -eq 0 ] && [ $locale_ok -eq 1 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${need[*]:-ja_JP.UTF-8 locale}; run as root to install" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
if [ ${#need[@]} -ne 0 ]; then
    echo "install-deps: installing ${need[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
vm_need=()
if ! runs_i386; then
    for p in "${VM_PKGS[@]}"; do have_pkg "$p" || vm_need+=("$p"); done
fi
if [ ${#vm_need[@]} -ne 0 ]; then
    echo "install-deps: this machine cannot run 32-bit x86 programs; installing ${vm_need[*]} for the tests' emulated machine"
    apt-get install -y -qq --no-install-recommends "${vm_need[@]}" >/dev/null
fi

if [ $locale_ok -eq 0 ]; then
    for l in "${LOCALES[@]}"; do
        sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
        grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" >> /etc/locale.gen
    done
    locale-gen >/dev/null
fi
