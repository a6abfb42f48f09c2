# Sourced by the release tests that build from a copy of the sources.
# copy_sources <source folder> <copy>: the sources as a fresh clone would
# have them (tracked and new files, no build folders).
copy_sources() {
    mkdir -p "$2"
    if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 cp --parents -t "$2" 2>/dev/null || true)
    else
        tar -C "$1" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . |
            tar -C "$2" -xf -
    fi
    [ -f "$2/CMakeLists.txt" ] || { echo "could not copy the sources of $1" >&2; exit 1; }
}
