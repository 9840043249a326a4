// Position reply frames built from the reply templates (GETABSOLUTEPAN, GETABSOLUTETILT,
// GETABSOLUTEZOOM), the way a camera answers the position request, so that
// PositionReplyDecoder reads back the values they were built from.
#ifndef VELANDRIX_POSITION_REPLY_BUILDER_H
#define VELANDRIX_POSITION_REPLY_BUILDER_H

#include <string_view>

#include "position/absolute_command.h"

namespace velandrix {

// Fills `frame` from `templateText` as BuildAbsoluteCommand fills a command (placeholders,
// CHEK and SUM), without an address byte: a reply template writes the camera's bytes as they
// are. The frame is REQUESTPACKAGESIZE bytes long when the definition gives that length (the
// bytes beyond the template 0x00), otherwise one byte per item. False for a template that
// cannot be built.
bool BuildReplyFrame(const CProtocol& definition, std::string_view templateText,
                     const AbsoluteRequest& values, AbsoluteCommand& frame);

}  // namespace velandrix

#endif
