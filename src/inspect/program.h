#pragma once
// What an .EXE or .COM program is: the kind of self-extracting archive or packed executable it
// is, and with /EC the memory an .EXE asks for. Each check reads a few bytes at fixed offsets.
#include <string>

#include "platform/file.h"

namespace vls::inspect {

// The self-extracting or compressed-executable text of an .EXE file ("PKZip self-extracting
// archive", "LZEXE 0.91 compressed executable", ...), or "" when the first 60 bytes are not
// there or hold no known mark. The caller puts the leading blank in front.
std::string ExeKindComment(platform::File& file);

// The LHarc self-extracting text of a .COM file, or "" without one of its two marks.
std::string ComKindComment(platform::File& file);

// "NK required[, MK desired]" from an EXE header's memory fields and the file's length,
// "Nonstandard EXE header format" when it does not begin with "MZ", or "" when the file is
// shorter than the 14 bytes read.
std::string ExeMemoryComment(platform::File& file);

}  // namespace vls::inspect
