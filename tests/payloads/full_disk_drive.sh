#!/usr/bin/env bash
# Test fixture: a real full disk. "setup <build>" mounts a 1 MiB tmpfs under
# <build>, maps it as drive Q: of the build's Wine prefix (for the copier's
# test) and shows the same disk as the folder C:\full-disk (for the patch
# test, which picks it in the folder browser like any folder on C:);
# "cleanup <build>" takes all of it away. Mounting needs root: without it
# setup only says so, and the test that uses the drive skips.
set -u
action="${1:-}"
build="${2:-}"
if [ -z "$action" ] || [ -z "$build" ]; then
    echo "usage: $0 setup|cleanup <build folder>" >&2
    exit 2
fi
. "$(dirname "$0")/../../scripts/wine-drive.sh"
mnt="$build/full-disk-drive"
WINE_DRIVE_PREFIX="${WINEPREFIX:-$build/wineprefix}"

folder="$WINE_DRIVE_PREFIX/drive_c/full-disk"

remove() {
    if mountpoint -q "$folder" 2>/dev/null; then umount "$folder"; fi
    if [ -d "$folder" ]; then rmdir "$folder" 2>/dev/null; fi
    unmap_wine_drive q "$mnt"
    if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt"; fi
    if [ -d "$mnt" ]; then rmdir "$mnt" 2>/dev/null; fi
    return 0
}

case "$action" in
setup)
    remove
    if [ "$(id -u)" != 0 ]; then
        echo "not root: no full-disk drive Q: (the full-disk test will skip)"
        exit 0
    fi
    mkdir -p "$mnt"
    if ! mount -t tmpfs -o size=1m tmpfs "$mnt"; then
        rmdir "$mnt" 2>/dev/null
        echo "cannot mount a tmpfs here: no full-disk drive Q:"
        exit 0
    fi
    if ! map_wine_drive q "$mnt"; then
        umount "$mnt"; rmdir "$mnt" 2>/dev/null
        exit 0
    fi
    if [ -d "$WINE_DRIVE_PREFIX/drive_c" ] && mkdir -p "$folder" && mount --bind "$mnt" "$folder"; then
        echo "drive Q: and C:\\full-disk are a 1 MiB tmpfs at $mnt"
    else
        echo "drive Q: is a 1 MiB tmpfs at $mnt (no C:\\full-disk)"
    fi
    ;;
cleanup)
    remove
    ;;
*)
    echo "usage: $0 setup|cleanup <build folder>" >&2
    exit 2
    ;;
esac
