#!/usr/bin/env python3
"""Fails when an include in src/ runs against the layout.

The layers, lowest first: util/, platform/, records/, then erased/ and present/ side by side,
listing/, inspect/, driver/, and main.cpp. A unit includes its own folder and lower layers only,
so no include runs upward. Inside platform/, the backends host/, image/ and terminal/ include
their own room, the seam (the files directly in platform/) and util/; the seam includes itself
and util/; the router (platform/drives.cpp) is the one unit that may include every backend.
Tests and their support headers may also include the test support under tests/.

Usage: check_includes.py SOURCE_DIR
"""
import pathlib
import re
import sys

LAYERS = {"util": 0, "platform": 1, "records": 2, "erased": 3, "present": 3,
          "listing": 4, "inspect": 5, "driver": 6, "main.cpp": 7}
BACKENDS = {"host", "image", "terminal"}
ROUTER = "platform/drives.cpp"
TEST_SUPPORT = ("fixtures/", "support/", "fuzz/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room(path):
    """The folder a path of src/ belongs to, with platform/ split into seam and backends."""
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform/" + parts[1] if len(parts) > 2 and parts[1] in BACKENDS else "platform"
    return parts[0]


def is_test(path):
    name = path.rsplit("/", 1)[-1]
    return name.endswith("_test.cpp") or name.endswith("_test_support.h")


def fault(unit, target):
    """Why `unit` may not include `target`, or None when it may."""
    if is_test(unit) and target.startswith(TEST_SUPPORT):
        return None
    top = target.split("/")[0]
    if top not in LAYERS or top == "main.cpp":
        return "includes something outside the layout"
    here, there = room(unit), room(target)
    if here == there:
        return None
    if here.startswith("platform") and there.startswith("platform"):
        if unit == ROUTER or there == "platform":
            return None
        if here == "platform":
            return "the seam includes a backend (only the router may)"
        return "one backend includes another"
    layer_here, layer_there = LAYERS[here.split("/")[0]], LAYERS[top]
    if layer_there < layer_here:
        return None
    return "includes a layer at or above its own"


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    faults = 0
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        unit = file.relative_to(src).as_posix()
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            why = fault(unit, match.group(1))
            if why:
                print(f"src/{unit}:{number}: {match.group(1)}: {why}")
                faults += 1
    if faults:
        print(f"{faults} include(s) against the layout")
        return 1
    print("includes follow the layout")
    return 0


if __name__ == "__main__":
    sys.exit(main())
