#include "command/address_field.h"

#include "base/hex_numbers.h"
#include "base/text_numbers.h"

namespace velandrix {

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

}  // namespace velandrix
