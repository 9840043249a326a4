#include "position/reply_builder.h"

#include <optional>

#include "base/attribute_names.h"
#include "base/text_numbers.h"
#include "command/address_field.h"
#include "definition/protocol.h"
#include "position/template_items.h"

namespace velandrix {
namespace {

constexpr NameKey kReplyAddressPosition("REPLYADDRIDPOS");
constexpr NameKey kReplyAddressStart("REPLYADDRIDSTART");
constexpr NameKey kReplyAddressStep("REPLYADDRIDSTEP");

// The address byte of a reply from `address`, read as the decoder reads it; an address byte
// just past the items (written but neither sent nor checked) when replies carry none.
std::optional<AddressByte> ReplyAddressByte(const CProtocol& definition, int32_t address,
                                            std::size_t items) {
    std::string_view position;
    std::string_view start;
    std::string_view step;
    if (!definition.GetAttribute(kReplyAddressPosition, position) ||
        !definition.GetAttribute(kReplyAddressStart, start)) {
        // Places count from 1: seven items fill places 1 to 7, so this is place 8, index 7.
        return AddressByte{static_cast<int32_t>(items) + 1, 0x00};
    }
    uint32_t startValue = 0;
    uint32_t stepValue = 1;
    if (!ReadAddressNumber(start, startValue) ||
        (definition.GetAttribute(kReplyAddressStep, step) && !ReadAddressNumber(step, stepValue))) {
        return std::nullopt;
    }
    const int64_t value =
        int64_t{startValue & 0xFFu} + (int64_t{address} - 1) * static_cast<int32_t>(stepValue);
    if (value < 0 || value > 0xFF) {
        return std::nullopt;
    }
    return AddressByte{ReadDecimal(position), static_cast<uint8_t>(value)};
}

}  // namespace

bool BuildReplyFrame(const CProtocol& definition, std::string_view templateText,
                     const AbsoluteRequest& values, int32_t address, AbsoluteCommand& frame) {
    const std::size_t items = CountItems(templateText);
    // Equality is refused too, since one byte past the items is written below.
    if (items >= kMaxTemplateItems) {
        return false;
    }
    const std::optional<AddressByte> addressByte = ReplyAddressByte(definition, address, items);
    if (!addressByte ||
        !BuildAbsoluteCommand(definition, templateText, values, *addressByte, frame)) {
        return false;
    }
    // A longer reply length takes this byte into the frame, so it must not keep an address byte.
    frame.bytes[items] = 0x00;
    std::string_view lengthText;
    if (definition.GetAttribute(NameKey(names::kReplyFrameSize), lengthText)) {
        const int32_t length = ReadDecimal(lengthText);
        // A length outside this range leaves the count that BuildAbsoluteCommand set.
        if (length > 0 && static_cast<std::size_t>(length) <= kMaxTemplateItems) {
            frame.count = static_cast<std::size_t>(length);
        }
    }
    return true;
}

}  // namespace velandrix
