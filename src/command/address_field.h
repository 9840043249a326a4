// Where a command carries the camera address, and the byte that stands for it.
#ifndef VELANDRIX_COMMAND_ADDRESS_FIELD_H
#define VELANDRIX_COMMAND_ADDRESS_FIELD_H

#include <cstdint>
#include <string_view>

namespace velandrix {

class CProtocol;

// Read from a definition's ADDRIDPOS and ADDRIDSTART texts; the address byte of every command,
// relative or absolute, comes from here.
class AddressField {
  public:
    // The longest ADDRIDSTART text read as hexadecimal.
    static constexpr std::size_t kMaxHexStartLength = 15;

    // Reads the position text as atoi reads it ("3;0" is 3) and the start text, the byte value
    // of address 1: a text that holds an x or X anywhere is hexadecimal, its 0x or 0X prefix
    // followed by digits up to the first other character ("0xF1;0" is 0xF1); any other text reads
    // as atoi reads it ("1;0" is 1). False for a start text that holds an x but does not begin
    // with 0x or 0X, or that holds one and is longer than kMaxHexStartLength.
    static bool Read(std::string_view positionText, std::string_view startText,
                     AddressField& field);

    // The position of the address byte, counted from 1, as the definition gives it.
    int32_t Position() const { return position_; }
    // The low 8 bits of address + start - 1.
    uint8_t ByteFor(int32_t address) const {
        return static_cast<uint8_t>(static_cast<uint32_t>(address) + origin_ - 1u);
    }

  private:
    int32_t position_ = 0;
    uint32_t origin_ = 0;  // the start value modulo 2^32: only its low 8 bits reach the byte
};

// The camera addresses a definition's commands are for: 1 to its ADDRIDMAX, or every address
// when it has none. A protocol that cannot carry an address gets no command for it, rather than
// one whose address byte wraps onto another camera's.
class AddressRange {
  public:
    // Every address for an empty text; otherwise 1 to the text's decimal reading (as atoi reads
    // it), and no address at all when that is below 1.
    static AddressRange Read(std::string_view highestText);
    // The range of the definition's ADDRIDMAX.
    static AddressRange Of(const CProtocol& definition);

    bool Carries(int32_t address) const {
        return static_cast<uint64_t>(static_cast<uint32_t>(address) - lowest_) < count_;
    }

  private:
    uint64_t count_ = uint64_t{1} << 32;  // every 32-bit address
    uint32_t lowest_ = 0;
};

}  // namespace velandrix

#endif
