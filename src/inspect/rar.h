#pragma once
// The reader of RAR archives, in both header forms: that of RAR 1.5 to 4 and that of RAR 5.
#include <string>

#include "inspect/reading_loop.h"

namespace vls::inspect {

// Lists or counts the members of RAR archives, as the pass says; returns how the walk ended.
// An archive whose headers are encrypted gets the line "Encrypted archive, no members listed"
// and nothing more.
ReaderStatus ListRar(ArchivePass& pass);

// The name a member stored as `stored` is shown by: the last part of its path ("\" and "/"
// both separate folders, and a folder's trailing separator is no part), brought from UTF-8 to
// code page 437 as host names are when `utf8` says so, and cut to 255 bytes.
std::string RarMemberName(const std::string& stored, bool utf8);

}  // namespace vls::inspect
