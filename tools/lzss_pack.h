#pragma once
// The packer's side of the program's LZSS format: turns plain bytes into a block that the
// program's reader (src/present/packed_text.h) unpacks again.
#include <cstdint>
#include <vector>

namespace vls::tools {

std::vector<uint8_t> PackLzss(const std::vector<uint8_t>& plain);

}  // namespace vls::tools
