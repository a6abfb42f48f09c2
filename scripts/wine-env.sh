# Sourced by the scripts that run Wine: one prefix per build folder, Japanese
# locale (so GetACP() is 932), no Mono/Gecko prompts, no debug noise.
: "${BUILD_DIR:=build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/$BUILD_DIR" ;; esac
export BUILD_DIR
export WINEPREFIX="${WINEPREFIX:-$BUILD_DIR/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LC_ALL=ja_JP.UTF-8
export LANG=ja_JP.UTF-8

wine_prefix_ready() { [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows" ]; }

wine_prefix_init() {
    if ! wine_prefix_ready; then
        mkdir -p "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        wineserver -w
    fi
}

# Wine's 32-bit half is i386 Linux code and the installer i386 Windows code:
# both need the kernel's 32-bit compatibility mode. Some x86-64 virtual
# machines have none (every i386 program fails with "Exec format error"), and
# emulating it with qemu-i386 costs about a minute of CPU per Wine process,
# far too slow for the tests. Without it, say so plainly and stop, instead of
# letting every test time out. The build itself needs no i386 code.
wine_require_i386() {
    if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo "wine: this machine cannot run 32-bit x86 programs (its kernel has no 32-bit" >&2
        echo "wine: compatibility mode), so Wine cannot run patch.exe or its tests here." >&2
        return 1
    fi
}
