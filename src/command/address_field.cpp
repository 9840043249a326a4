/*
 * Turns a definition's address texts into the numbers that place and limit the camera address.
 * AddressesOf joins the two halves: AddressRange::Of gives 1 up to ADDRIDMAX, and
 * AddressField::Addresses narrows that to what one byte can hold. With a maximum of 255 and a
 * start of 0x81, 1..255 meets -128..127 and leaves 1..127.
 */
#include "command/address_field.h"

#include <algorithm>

#include "command/hex_numbers.h"
#include "definition/protocol.h"
#include "definition/text_numbers.h"

namespace velandrix {
namespace {

constexpr NameKey kHighestAddressKey("ADDRIDMAX");

}  // namespace

AddressRange::AddressRange(int64_t lowest, int64_t highest)
    : lowest_(lowest), count_(highest < lowest ? 0 : static_cast<uint64_t>(highest - lowest) + 1) {}

AddressRange AddressRange::Read(std::string_view highestText) {
    return highestText.empty() ? AddressRange() : AddressRange(1, ReadDecimal(highestText));
}

AddressRange AddressRange::Of(const CProtocol& definition) {
    std::string_view highestText;
    definition.GetAttribute(kHighestAddressKey, highestText);
    return Read(highestText);
}

// An empty range has Highest() one below lowest_, so intersecting it with another range stays
// empty.
AddressRange AddressRange::Within(const AddressRange& other) const {
    return AddressRange(std::max(lowest_, other.lowest_), std::min(Highest(), other.Highest()));
}

bool ReadAddressNumber(std::string_view text, uint32_t& value) {
    if (text.find_first_of("xX") == std::string_view::npos) {
        value = static_cast<uint32_t>(ReadDecimal(text));
        return true;
    }
    uint64_t hex;
    if (text.size() > AddressField::kMaxHexStartLength || !HasHexPrefix(text, true)) {
        return false;
    }
    // Fifteen characters leave at most 13 digits after the prefix, 52 bits, which fit before the
    // cast keeps the low 32.
    ReadHexDigits(text.substr(2), hex);
    value = static_cast<uint32_t>(hex);
    return true;
}

bool AddressField::Read(std::string_view positionText, std::string_view startText,
                        AddressField& field) {
    uint32_t origin;
    // Read into a local first, so a false return leaves `field` untouched.
    if (!ReadAddressNumber(startText, origin)) {
        return false;
    }
    field.position_ = ReadDecimal(positionText);
    field.origin_ = origin;
    return true;
}

AddressRange AddressField::Addresses() const {
    const int64_t start = origin_ & 0xFFu;
    return AddressRange(1 - start, 256 - start);
}

AddressRange AddressesOf(const CProtocol& definition, const AddressField& field) {
    return AddressRange::Of(definition).Within(field.Addresses());
}

}  // namespace velandrix
