# Sourced by the test fixtures that give the build's Wine prefix a drive of
# their own (a drive root to choose, a full disk). A drive is a symlink in
# the prefix's dosdevices folder.
#   wine_drive_link LETTER       the link's path
#   unmap_wine_drive LETTER DIR  removes the link, only when it points at DIR
#                                (a drive mapped by someone else is left alone)
#   map_wine_drive LETTER DIR [TYPE]
#                                links DIR as drive LETTER: of TYPE (hd, the
#                                default, network or cdrom); 1 when there is
#                                no prefix or the letter is taken
# A Wine session of the prefix reads the dosdevices folder only when it
# starts: one already running (an earlier test's, still alive) opens the new
# drive by path but does not list it among its drives (GetLogicalDrives), so
# the shell's folder browser does not show it. With WINE_DRIVE_TOOL set to
# the build's tests/wine_drive.exe, both functions also tell the session
# (starting one if none runs), so the drive looks the same whichever test
# ran before; map_wine_drive then fails when the session does not list it.
# A drive's type is the session's alone (it keeps it in the prefix's
# registry): a TYPE other than hd needs WINE_DRIVE_TOOL.
wine_drive_link() { echo "$WINE_DRIVE_PREFIX/dosdevices/$1:"; }

# tell_wine_session define LETTER DIR [TYPE] | remove LETTER
tell_wine_session() {
    [ -n "${WINE_DRIVE_TOOL:-}" ] || return 0
    local log rc
    log="$(mktemp)"
    # Not on this script's own output: a session started here would hold it
    # open, and CTest would wait for the fixture until the session ends.
    WINEPREFIX="$WINE_DRIVE_PREFIX" "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh" \
        "$WINE_DRIVE_TOOL" "$@" </dev/null >"$log" 2>&1
    rc=$?
    cat "$log"
    rm -f "$log"
    return $rc
}

unmap_wine_drive() {
    local link
    link="$(wine_drive_link "$1")"
    if [ -L "$link" ] && [ "$(readlink "$link")" = "$2" ]; then
        tell_wine_session remove "$1" || echo "the running Wine session may still list drive $1:"
        rm -f "$link"
    fi
    return 0
}

map_wine_drive() {
    local link type="${3:-hd}"
    link="$(wine_drive_link "$1")"
    if [ "$type" != hd ] && [ -z "${WINE_DRIVE_TOOL:-}" ]; then
        echo "a drive of type $type needs WINE_DRIVE_TOOL: no drive $1:"
        return 1
    fi
    if [ ! -d "$WINE_DRIVE_PREFIX/dosdevices" ]; then
        echo "no Wine prefix at $WINE_DRIVE_PREFIX: no drive $1:"
        return 1
    fi
    if [ -e "$link" ] || [ -L "$link" ]; then
        echo "drive $1: is already mapped in $WINE_DRIVE_PREFIX; leaving it alone"
        return 1
    fi
    ln -s "$2" "$link" || return 1
    if ! tell_wine_session define "$1" "$2" "$type"; then
        echo "the Wine session does not list drive $1:"
        unmap_wine_drive "$1" "$2"
        return 1
    fi
}
