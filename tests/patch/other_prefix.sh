#!/usr/bin/env bash
# Test fixture: a Wine prefix beside the build's Japanese 32-bit one, for the
# tests of the installer on another kind of Windows.
#   cp1252  locale en_US.UTF-8: code page 1252 for non-Unicode programs, as on
#           a Western Windows (build/wineprefix-1252)
#   win64   a 64-bit prefix, where the installer runs as a 32-bit program
#           beside "C:\Program Files (x86)" (build/wineprefix-win64)
# "setup <build> <kind>" makes it (once; later runs reuse it),
# "cleanup <build> <kind>" ends its wineserver.
set -u
action="${1:-}"
build="${2:-}"
kind="${3:-}"
usage() { echo "usage: $0 setup|cleanup <build folder> cp1252|win64" >&2; exit 2; }
[ -n "$action" ] && [ -n "$build" ] || usage
export BUILD_DIR="$build"
case "$kind" in
cp1252)
    export WINEPREFIX="$build/wineprefix-1252" WINE_LOCALE=en_US.UTF-8
    locale -a 2>/dev/null | grep -qi '^en_US\.utf8$' ||
        missing="the en_US.UTF-8 locale"
    ;;
win64)
    export WINEPREFIX="$build/wineprefix-win64" WINEARCH=win64
    [ -x /usr/lib/wine/wine64 ] || missing="wine64"
    ;;
*) usage ;;
esac
. "$(dirname "$0")/../../scripts/wine-env.sh"

case "$action" in
setup)
    if [ -n "${missing:-}" ]; then
        echo "$missing is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    wine_prefix_init
    wine_unmanaged_windows
    if [ "$kind" = cp1252 ]; then
        # A Western Windows draws Japanese text with the fonts it links for
        # it (MS Gothic behind Tahoma and MS Shell Dlg) and has MS Gothic
        # itself; a fresh Wine prefix with this locale has neither, and every
        # Japanese character would be drawn as a box in the screenshots. IPA
        # Gothic stands in for both.
        link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
        for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
            wine reg add "$link" /v "$font" /t REG_MULTI_SZ /d "ipag.ttf,IPAGothic" /f >/dev/null 2>&1
        done
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "ＭＳ ゴシック" /d IPAGothic /f >/dev/null 2>&1
        wineserver -w
    fi
    ;;
cleanup)
    wineserver -k 2>/dev/null || true
    ;;
*) usage ;;
esac
