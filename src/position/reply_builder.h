// Position reply frames built from the reply templates (GETABSOLUTEPAN, GETABSOLUTETILT,
// GETABSOLUTEZOOM), the way a camera answers the position request, so that
// PositionReplyDecoder reads back the values they were built from.
#ifndef VELANDRIX_POSITION_REPLY_BUILDER_H
#define VELANDRIX_POSITION_REPLY_BUILDER_H

#include <cstdint>
#include <string_view>

#include "position/absolute_command.h"

namespace velandrix {

// Fills `frame` from `templateText` as BuildAbsoluteCommand fills a command (placeholders,
// CHEK and SUM) for the camera at `address`: where the definition gives REPLYADDRIDPOS and
// REPLYADDRIDSTART, the byte there is start + (address - 1) x REPLYADDRIDSTEP (1 without it);
// otherwise the template's bytes stand as they are. The frame is REQUESTPACKAGESIZE bytes long
// when the definition gives that length (the bytes beyond the template 0x00), otherwise one
// byte per item. False for a template that cannot be built, or an address no reply byte can
// stand for.
bool BuildReplyFrame(const CProtocol& definition, std::string_view templateText,
                     const AbsoluteRequest& values, int32_t address, AbsoluteCommand& frame);

}  // namespace velandrix

#endif
