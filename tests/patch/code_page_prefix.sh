#!/usr/bin/env bash
# Test fixture: a second Wine prefix whose locale is en_US.UTF-8, so that its
# code page for non-Unicode programs is 1252 as on a Western Windows.
# "setup <build>" makes it (once; later runs reuse it), "cleanup <build>"
# ends its wineserver.
set -u
action="${1:-}"
build="${2:-}"
if [ -z "$action" ] || [ -z "$build" ]; then
    echo "usage: $0 setup|cleanup <build folder>" >&2
    exit 2
fi
export BUILD_DIR="$build"
export WINEPREFIX="$build/wineprefix-1252"
export WINE_LOCALE=en_US.UTF-8
. "$(dirname "$0")/../../scripts/wine-env.sh"
case "$action" in
setup)
    if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf8$'; then
        echo "the en_US.UTF-8 locale is missing (scripts/install-deps.sh makes it)" >&2
        exit 1
    fi
    wine_prefix_init
    # A Western Windows draws Japanese text with the fonts it links for it
    # (MS Gothic behind Tahoma and MS Shell Dlg) and has MS Gothic itself;
    # a fresh Wine prefix with this locale has neither, and every Japanese
    # character would be drawn as a box in the screenshots. IPA Gothic
    # stands in for both.
    link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine reg add "$link" /v "$font" /t REG_MULTI_SZ /d "ipag.ttf,IPAGothic" /f >/dev/null 2>&1
    done
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "ＭＳ ゴシック" /d IPAGothic /f >/dev/null 2>&1
    wineserver -w
    ;;
cleanup)
    wineserver -k 2>/dev/null || true
    ;;
*)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
