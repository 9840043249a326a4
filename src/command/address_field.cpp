#include "command/address_field.h"

#include "command/hex_numbers.h"
#include "definition/protocol.h"
#include "definition/text_numbers.h"

namespace velandrix {
namespace {

constexpr NameKey kHighestAddressKey("ADDRIDMAX");

}  // namespace

bool AddressField::Read(std::string_view positionText, std::string_view startText,
                        AddressField& field) {
    uint32_t origin;
    if (startText.find_first_of("xX") != std::string_view::npos) {
        uint64_t value;
        if (startText.size() > kMaxHexStartLength || !HasHexPrefix(startText, true)) {
            return false;
        }
        ReadHexDigits(startText.substr(2), value);
        origin = static_cast<uint32_t>(value);
    } else {
        origin = static_cast<uint32_t>(ReadDecimal(startText));
    }
    field.position_ = ReadDecimal(positionText);
    field.origin_ = origin;
    return true;
}

AddressRange AddressRange::Read(std::string_view highestText) {
    AddressRange range;
    if (!highestText.empty()) {
        const int32_t highest = ReadDecimal(highestText);
        range.lowest_ = 1;
        range.count_ = highest < 1 ? 0 : static_cast<uint64_t>(highest);
    }
    return range;
}

AddressRange AddressRange::Of(const CProtocol& definition) {
    std::string_view highestText;
    definition.GetAttribute(kHighestAddressKey, highestText);
    return Read(highestText);
}

}  // namespace velandrix
