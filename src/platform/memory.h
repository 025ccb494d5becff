#pragma once
// The memory that DOS would report as the largest free block. Allocation on Linux does not
// fail for the sizes the lister asks for, so the block is large enough for every check made
// against it to pass; fixed format limits are kept where they are defined.
#include <cstdint>

namespace vls::platform {

constexpr uint64_t kLargestFreeBlock = uint64_t{1} << 30;

}  // namespace vls::platform
