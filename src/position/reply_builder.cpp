#include "position/reply_builder.h"

#include "base/attribute_names.h"
#include "definition/protocol.h"
#include "definition/text_numbers.h"
#include "position/template_items.h"

namespace velandrix {

bool BuildReplyFrame(const CProtocol& definition, std::string_view templateText,
                     const AbsoluteRequest& values, AbsoluteCommand& frame) {
    const std::size_t items = CountItems(templateText);
    if (items >= kMaxTemplateItems) {
        return false;
    }
    // An address byte just past the items is written but neither sent nor checked.
    const AddressByte noAddress{static_cast<int32_t>(items) + 1, 0x00};
    if (!BuildAbsoluteCommand(definition, templateText, values, noAddress, frame)) {
        return false;
    }
    frame.bytes[items] = 0x00;
    std::string_view lengthText;
    if (definition.GetAttribute(NameKey(names::kReplyFrameSize), lengthText)) {
        const int32_t length = ReadDecimal(lengthText);
        if (length > 0 && static_cast<std::size_t>(length) <= kMaxTemplateItems) {
            frame.count = static_cast<std::size_t>(length);
        }
    }
    return true;
}

}  // namespace velandrix
