// Where a command carries the camera address, and the byte that stands for it.
#ifndef VELANDRIX_COMMAND_ADDRESS_FIELD_H
#define VELANDRIX_COMMAND_ADDRESS_FIELD_H

#include <cstdint>
#include <string_view>

namespace velandrix {

class CProtocol;

// A run of camera addresses, from the lowest to the highest; every 32-bit address unless told.
class AddressRange {
  public:
    AddressRange() = default;
    // lowest..highest, none when highest is below lowest.
    AddressRange(int64_t lowest, int64_t highest);
    // Every address for an empty text; otherwise 1 to the text's decimal reading (as atoi reads
    // it), none when that is below 1.
    static AddressRange Read(std::string_view highestText);
    // The range of the definition's ADDRIDMAX, read so.
    static AddressRange Of(const CProtocol& definition);

    // The addresses in both ranges.
    AddressRange Within(const AddressRange& other) const;
    bool Carries(int32_t address) const {
        return static_cast<uint64_t>(int64_t{address} - lowest_) < count_;
    }
    int64_t Lowest() const { return lowest_; }
    int64_t Highest() const { return lowest_ + static_cast<int64_t>(count_) - 1; }

  private:
    int64_t lowest_ = INT32_MIN;
    uint64_t count_ = uint64_t{1} << 32;
};

// Read from a definition's ADDRIDPOS and ADDRIDSTART texts; the address byte of every command,
// relative or absolute, comes from here.
class AddressField {
  public:
    // The longest ADDRIDSTART text read as hexadecimal.
    static constexpr std::size_t kMaxHexStartLength = 15;

    // Reads the position text as atoi reads it ("3;0" is 3) and the start text, the byte value
    // of address 1, by ReadAddressNumber; false when the start text cannot be read so.
    static bool Read(std::string_view positionText, std::string_view startText,
                     AddressField& field);

    // The position of the address byte, counted from 1, as the definition gives it.
    int32_t Position() const { return position_; }
    // The low 8 bits of address + start - 1.
    uint8_t ByteFor(int32_t address) const {
        return static_cast<uint8_t>(static_cast<uint32_t>(address) + origin_ - 1u);
    }
    // The addresses whose byte address + start - 1 (the start's low 8 bits) lies in 0..255: any
    // other would wrap onto the byte of another address.
    AddressRange Addresses() const;

  private:
    int32_t position_ = 0;
    uint32_t origin_ = 0;  // the start value modulo 2^32: only its low 8 bits reach the byte
};

// Reads a number as ADDRIDSTART is read: a text that holds an x or X anywhere is hexadecimal, its
// 0x or 0X prefix followed by digits up to the first other character ("0xF1;0" is 0xF1); any
// other text reads as atoi reads it ("1;0" is 1), modulo 2^32. False for a text that holds an x
// but does not begin with 0x or 0X, or that holds one and is longer than
// AddressField::kMaxHexStartLength.
bool ReadAddressNumber(std::string_view text, uint32_t& value);

// The addresses that commands written with `field` carry as their own: those of the definition's
// ADDRIDMAX whose byte needs no wrap (the byte of any other is that of another address).
AddressRange AddressesOf(const CProtocol& definition, const AddressField& field);

}  // namespace velandrix

#endif
