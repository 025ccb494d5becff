#pragma once
// A command-line word read as the path a Linux user means by it ("/usr/bin", "src/*.cpp",
// "../other"), and the DOS path that the listing sees it under.
#include <string>

#include "platform/dos.h"

namespace vls::platform {

// When `word` (UTF-8, as the shell gave it) names an existing host path, or is a pattern of
// "*", "?" or "[...]" in its last component whose folder exists, sets `dosPath` to the DOS path of
// the drive whose root is the deepest one holding it, each folder and an existing last
// component by its 8.3 name, a folder it names with a "\" at the end, a pattern in upper case
// ("C:\HOME\ANN\SRC\*.CPP"), and returns true. The last component is taken as it is
// written, so a link there is listed as itself; the folders above it are followed to where
// they really are.
bool DosPathForHostWord(Dos& dos, const std::string& word, std::string& dosPath);

// For a word whose last component (no pattern) names nothing in a folder that exists, sets
// `dosPath` to the folder's DOS path and that component in upper case code page 437
// ("C:\HOME\ANN\SRC\NOTHERE.C"), so that it is listed there as a name that matches nothing,
// and returns true; false when the folder is missing or the component exists after all.
bool DosPathForMissingHostName(Dos& dos, const std::string& word, std::string& dosPath);

// When `word` names an existing entry of a host folder ("src/a.c", "notes.txt", "docs/"), sets
// `folder` to the real path of that folder and `name` to the entry's host name, and returns
// true; false for a word that names nothing, or a folder without a name of its own there
// ("/", ".", "..").
bool HostEntryOfWord(const std::string& word, std::string& folder, std::string& name);

// When `word` is a host path that runs through a disk image, a regular file or block device
// followed by "/" and perhaps a path inside it ("disk.img/", "cds/simtel.iso/MSDOS/GAMES"),
// sets `dosPath` to that path on the image's drive (Dos::DriveOfImage): each component by the
// 8.3 name of the entry it names, a pattern or a name the image lacks in upper case, a "\" at
// the end where the word ends in "/" ("E:\MSDOS\GAMES"), and returns true.
bool DosPathForImageWord(Dos& dos, const std::string& word, std::string& dosPath);

}  // namespace vls::platform
