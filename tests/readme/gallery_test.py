#!/usr/bin/env python3
"""Runs the examples of the README's gallery on the folder they describe and compares their
output with the README, so that every run shown there is a real one.

The folder is made here: ~/retro (HOME is a temporary folder) with archives/, docs/ and a
floppy image, every file and folder with a fixed time. Each example of the gallery is an
indented block whose first line is "$ " and a command; the command runs in bash in
~/retro/archives with VLS_DRIVE_D=~/retro, and the lines after it are its output. Free space
differs from disk to disk, so the figure of a "bytes free" line is not compared.

Usage: gallery_test.py VLS_BINARY [--print]  (--print writes each example's real output)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
OLD = "1994-03-15 10:20"


def put(path, stamp, content=None, fixture=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if fixture:
        shutil.copyfile(os.path.join(FIXTURES, fixture), path)
    else:
        with open(path, "wb") as f:
            f.write(content)
    touch(path, stamp)


def touch(path, stamp):
    subprocess.run(["touch", "-d", stamp, path], check=True, env={"TZ": "UTC"})


def make_retro(home):
    retro = os.path.join(home, "retro")
    archives = os.path.join(retro, "archives")
    put(os.path.join(archives, "GAMES.ZIP"), "1993-11-02 21:47", fixture="archives/plain.zip")
    # Game data in the PAK format of its day, which is no ARC archive.
    put(os.path.join(archives, "LEVELS.PAK"), OLD, b"PACK" + bytes(range(100)) * 9)
    put(os.path.join(archives, "OLD.LZH"), OLD, fixture="archives/level1.lzh")
    put(os.path.join(archives, "README.md"), "2024-02-10 16:12",
        b"# Retro\n\nOld software, kept as it was.\n")
    put(os.path.join(archives, "TITLE.GIF"), OLD, fixture="content/gif89a_37x21.gif")
    put(os.path.join(archives, "TOOLS.ARJ"), "1992-06-30 08:05", fixture="archives/plain.arj")
    put(os.path.join(archives, "UTILS.ARC"), OLD, fixture="archives/plain.arc")
    put(os.path.join(archives, "descript.ion"), OLD,
        b"games.zip Shareware games, 1993\r\nlevels.pak Levels of the game\r\n")
    put(os.path.join(archives, "python-lib.zip"), "2024-02-10 16:12",
        fixture="archives/modern.zip")
    docs = os.path.join(retro, "docs")
    put(os.path.join(docs, "Read Me First.txt"), OLD, b"Start here.\r\n")
    put(os.path.join(docs, "manuals", "edit.doc"), OLD, b"e" * 4000)
    put(os.path.join(docs, "manuals", "old", "dos5.txt"), OLD, b"d" * 12000)
    put(os.path.join(docs, "notes", "todo.txt"), OLD, b"to do\n")
    image = os.path.join(retro, "floppy.img")
    subprocess.run(["xxd", "-r", os.path.join(FIXTURES, "images", "floppy.xxd"), image],
                   check=True)
    # Folders last, deepest first: adding an entry changes a folder's time.
    for folder in ("docs/manuals/old", "docs/manuals", "docs/notes", "docs", "archives", ""):
        touch(os.path.join(retro, folder), OLD)
    return archives


def examples(readme):
    """The gallery's examples: (command, expected output lines)."""
    text = readme.split("\n## Gallery\n", 1)[1].split("\n## ", 1)[0]
    found, block = [], None
    for line in text.split("\n"):
        if line.startswith("    $ "):
            block = (line[6:], [])
            found.append(block)
        elif block and (line.startswith("    ") or line == ""):
            block[1].append(line[4:])
        else:
            block = None
    return [(command, "\n".join(lines).rstrip("\n") + "\n") for command, lines in found]


FREE = re.compile(r"^( *)[0-9][0-9,. ]* (bytes (?:free|libre))$", re.M)


def comparable(output):
    return FREE.sub(r"\1{FREE} \2", output)


def main():
    binary = os.path.abspath(sys.argv[1])
    printing = "--print" in sys.argv[2:]
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        cases = examples(f.read())
    if not cases:
        print("gallery test: no examples found in the README")
        return 1
    home = tempfile.mkdtemp(prefix="vls-gallery-")
    try:
        archives = make_retro(home)
        env = {"HOME": home, "PATH": os.path.dirname(binary) + ":/usr/bin:/bin", "TZ": "UTC",
               "LANG": "C", "COLUMNS": "80", "VLS_DRIVE_D": os.path.join(home, "retro")}
        failed = 0
        for command, expected in cases:
            run = subprocess.run(["bash", "-c", command], cwd=archives, env=env,
                                 capture_output=True, encoding="utf-8")
            if printing:
                print("$ " + command + "\n" + run.stdout)
            elif comparable(run.stdout) != comparable(expected) or run.returncode != 0:
                failed += 1
                print("gallery test: $ %s\n--- README\n%s--- real run (exit %d)\n%s%s" %
                      (command, expected, run.returncode, run.stdout, run.stderr))
        if not printing:
            print("gallery test: %d of %d examples as the README shows them" %
                  (len(cases) - failed, len(cases)))
        return 1 if failed else 0
    finally:
        shutil.rmtree(home)


if __name__ == "__main__":
    sys.exit(main())
