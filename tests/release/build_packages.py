#!/usr/bin/env python3
"""Every file outside the sources that a build used must come from the given
packages, from a package they depend on, or from one that every Debian
system has (Essential). The files are the absolute paths in the build
folder's CMake cache (the tools and folders the configure found or looked
at), in the compiler's dependency files (every header it read), and every
plug-in a program of the build loaded, as the dynamic loader traced them
(LD_DEBUG=files, LD_DEBUG_OUTPUT in the trace folder): a plug-in is found
at run time, where a program's own libraries come with its package. A file
of no package at all fails too: the build then took a tool from elsewhere.

  build_packages.py <source folder> <trace folder> <package>...

The build folder is <source folder>/build. Prints each file that fails and
exits 1; otherwise one line saying what was checked.
"""
import glob
import os
import re
import subprocess
import sys


def dependency_closure(packages):
    out = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages],
        check=True, capture_output=True, text=True).stdout
    closure = {line.split(":")[0] for line in out.splitlines() if line and not line.startswith((" ", "<"))}
    missing = [p for p in packages if p.split(":")[0] not in closure]
    if missing:
        sys.exit(f"build_packages: not installed: {' '.join(missing)}")
    essential = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\\n"],
                               check=True, capture_output=True, text=True).stdout
    closure |= {line.split()[0] for line in essential.splitlines() if line.endswith(" yes")}
    return closure


def owners_by_path():
    owners = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as f:
            for line in f:
                owners.setdefault(line.rstrip("\n"), set()).add(package)
    return owners


def used_paths(build, traces):
    paths = set()
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^[^#/][^=]*=(/.*)$", line.rstrip("\n"))
            if m:
                paths.add(m.group(1))
    for depfile in glob.glob(os.path.join(build, "**", "*.d"), recursive=True):
        with open(depfile, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\\\n", " ")
        paths.update(token for token in text.split() if token.startswith("/"))
    for trace in glob.glob(os.path.join(traces, "*")):
        with open(trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.search(r"\sfile=(/.*) \[\d+\];\s+dynamically loaded by ", line)
                if m:
                    paths.add(m.group(1))
    return paths


def spellings(path):
    """The path as dpkg may have recorded it: itself without "..", its real
    path, and either side of the merged /usr (/bin and /usr/bin are one
    folder)."""
    result = []
    for p in (os.path.normpath(path), os.path.realpath(path)):
        result.append(p)
        m = re.match(r"^/usr(/(?:bin|sbin|lib\w*)/.*)$", p)
        if m:
            result.append(m.group(1))
        elif re.match(r"^/(?:bin|sbin|lib\w*)/", p):
            result.append("/usr" + p)
    return result


def main():
    source = os.path.realpath(sys.argv[1])
    traces = sys.argv[2]
    packages = sys.argv[3:]
    closure = dependency_closure(packages)
    owners = owners_by_path()
    failures = []
    checked = 0
    for path in sorted(used_paths(os.path.join(source, "build"), traces)):
        if not os.path.exists(path):
            continue
        real = os.path.realpath(path)
        if real == source or real.startswith(source + os.sep):
            continue
        found = set()
        for spelling in spellings(path):
            found |= owners.get(spelling, set())
        if not found:
            # A folder such as /usr/local belongs to no package; only a
            # file is a tool or header that the build took.
            if os.path.isfile(path):
                failures.append(f"{path}: belongs to no installed package")
            continue
        checked += 1
        if not found & closure:
            failures.append(f"{path}: from {', '.join(sorted(found))}, not from {' '.join(packages)}"
                            " or what they depend on")
    for failure in failures:
        print(f"FAIL: the build used {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"{checked} files outside the sources, all from {' '.join(packages)}, their dependencies"
          " or essential packages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
