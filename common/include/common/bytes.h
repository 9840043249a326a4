// Bytes on a line and how every tool prints them.
#ifndef VELANDRIX_COMMON_BYTES_H
#define VELANDRIX_COMMON_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace velandrix::common {

using Bytes = std::vector<uint8_t>;

// "FF 05 00 04 0C 00 15": two upper-case digits a byte, one blank between; "" for no bytes.
std::string HexText(const Bytes& bytes);
// "ff05000c": two lower-case digits a byte, nothing between, as tokens, digests and identifiers
// are written.
std::string HexDigits(const Bytes& bytes);

}  // namespace velandrix::common

#endif
