#!/usr/bin/env bash
# Test fixture: a 64-bit Wine prefix, where the installer runs as a 32-bit
# program beside "C:\Program Files (x86)" as on 64-bit Windows.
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
export WINEPREFIX="$build/wineprefix-win64"
export WINEARCH=win64
. "$(dirname "$0")/../../scripts/wine-env.sh"
case "$action" in
setup)
    if [ ! -x /usr/lib/wine/wine64 ]; then
        echo "wine64 is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    wine_prefix_init
    ;;
cleanup)
    wineserver -k 2>/dev/null || true
    ;;
*)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
