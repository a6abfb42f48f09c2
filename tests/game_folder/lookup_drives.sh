#!/usr/bin/env bash
# Test fixture: drives of their own for the look-up of the folders Windows
# records. "setup <build>" maps one fresh, empty folder under <build>/tests
# four times in the build's Wine prefix: as J: and K:, two letters for the
# same folder as subst gives, as N:, a network drive, and as R:, a disc
# drive; "cleanup <build>" takes all of it away. Each drive's type is told
# to the Wine session, which keeps it in the prefix's registry
# (scripts/wine-drive.sh). No network is involved: N: only says it is one.
set -u
action="${1:-}"
build="${2:-}"
if [ -z "$action" ] || [ -z "$build" ]; then
    echo "usage: $0 setup|cleanup <build folder>" >&2
    exit 2
fi
. "$(dirname "$0")/../../scripts/wine-drive.sh"
folder="$build/tests/lookup-drives"
WINE_DRIVE_PREFIX="${WINEPREFIX:-$build/wineprefix}"
WINE_DRIVE_TOOL="$build/tests/wine_drive.exe"
drives="j:hd k:hd n:network r:cdrom"

remove() {
    for drive in $drives; do
        unmap_wine_drive "${drive%%:*}" "$folder"
    done
    rm -rf "$folder"
}

case "$action" in
setup)
    remove
    mkdir -p "$folder"
    for drive in $drives; do
        if ! map_wine_drive "${drive%%:*}" "$folder" "${drive#*:}"; then
            remove
            echo "(the look-up's drive tests fail)"
            exit 0
        fi
    done
    echo "drives J: K: (hd), N: (network) and R: (cdrom) are $folder"
    ;;
cleanup)
    remove
    ;;
*)
    echo "usage: $0 setup|cleanup <build folder>" >&2
    exit 2
    ;;
esac
