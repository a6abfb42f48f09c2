# Sourced by the scripts that run Wine: one prefix per build folder, Japanese
# locale (so GetACP() is 932) unless WINE_LOCALE names another, no Mono/Gecko
# prompts, no debug noise, and no winemenubuilder: Wine starts it for every
# shortcut saved in a prefix (the tests and the bench make hundreds) to copy
# it into the host's menus.
: "${BUILD_DIR:=build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/$BUILD_DIR" ;; esac
export BUILD_DIR
export WINEPREFIX="${WINEPREFIX:-$BUILD_DIR/wineprefix}"
export WINEARCH="${WINEARCH:-win32}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# WINE_LOCALE: another locale for a prefix of its own (en_US.UTF-8 gives
# the code page 1252 of a non-Japanese Windows).
export LC_ALL="${WINE_LOCALE:-ja_JP.UTF-8}"
export LANG="$LC_ALL"

wine_prefix_ready() { [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows" ]; }

wine_prefix_init() {
    if ! wine_prefix_ready; then
        mkdir -p "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        wineserver -w
    fi
}

# Xvfb runs no window manager, and for every window Wine hands to one it
# waits up to 2 s to see it withdrawn as it is hidden, so every program that
# ends would take 2 s more than on Windows. The tests' and the bench's
# prefixes keep their windows from a window manager (Wine's own setting,
# which nothing on Windows reads).
wine_unmanaged_windows() {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
}

# Wine's 32-bit half is i386 Linux code and the installer i386 Windows code:
# both need the kernel's 32-bit compatibility mode. Some x86-64 virtual
# machines have none (every i386 program fails with "Exec format error");
# there the scripts that run Wine run themselves again inside a small
# emulated machine that has it (scripts/i386-vm.sh). The build itself needs
# no i386 code.
wine_runs_i386() {
    /lib/ld-linux.so.2 --version >/dev/null 2>&1 && return 0
    if [ -n "${I386_VM:-}" ]; then
        echo "wine: even the i386 virtual machine cannot run 32-bit x86 programs" >&2
        exit 1
    fi
    return 1
}
