// The checks of one reply template against the layout that the position reply decoder gives its
// frames (position/position_reply.h): what keeps its frames from being found, and what of it is
// never read.
#ifndef VELANDRIX_CHECK_REPLY_TEMPLATE_CHECK_H
#define VELANDRIX_CHECK_REPLY_TEMPLATE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "check/definition_check.h"

namespace velandrix {

// The lengths every reply frame of a definition has, as the decoder reads them.
struct ReplyLayout {
    std::optional<int64_t> frameLength;      // REQUESTPACKAGESIZE, at least 1; none without it
    int64_t headerLength = 1;                // REQUESTPACKAGEHEADERSIZE, at least 1
    std::optional<int64_t> addressPosition;  // REPLYADDRIDPOS, counted from 1, where it is read
};

// The findings of the reply template `text` on text line `line`, in item order.
std::vector<CheckFinding> CheckReplyTemplate(std::string_view text, const ReplyLayout& layout,
                                             std::size_t line);

}  // namespace velandrix

#endif
