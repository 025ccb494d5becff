#pragma once
// Code page 437, the text form inside the program, and UTF-8, the host's: host names come in
// through Utf8ToCp437, and every byte leaves as its glyph. Every backend converts here, and the
// console writer writes the glyphs.
#include <cstdint>
#include <string>
#include <string_view>

namespace vls::platform {

// The UTF-8 form of one code page 437 byte (0x00 becomes a blank).
std::string_view Cp437Glyph(uint8_t byte);
// Code page 437 bytes for a UTF-8 host name: characters the code page has become that byte,
// others (and bytes that are not valid UTF-8) become '_'.
std::string Utf8ToCp437(std::string_view utf8);
// The UTF-8 text of code page 437 bytes as a host name would hold them: the inverse of
// Utf8ToCp437 (control bytes become '_').
std::string Cp437ToUtf8(std::string_view cp437);
// True when `text` is valid UTF-8 throughout: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);
// True when every byte of `text` is printable ASCII (0x20 to 0x7E), the same in UTF-8 and in
// code page 437.
bool IsPrintableAscii(std::string_view text);

}  // namespace vls::platform
