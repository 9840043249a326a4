// The names that the library reads in a definition text: attributes, reserved lines and the
// section of the attributes. Every layer spells them from here.
#ifndef VELANDRIX_BASE_ATTRIBUTE_NAMES_H
#define VELANDRIX_BASE_ATTRIBUTE_NAMES_H

#include <string_view>

namespace velandrix::names {

// The section that holds the attribute lines; every other section holds functions.
constexpr std::string_view kAttributesSection = "ATTRIBUTES";

// Attributes.
constexpr std::string_view kCommandType = "COMMANDTYPE";
constexpr std::string_view kChecksum = "CHECKSUM";
constexpr std::string_view kAddressPosition = "ADDRIDPOS";
constexpr std::string_view kAddressStart = "ADDRIDSTART";
constexpr std::string_view kPanel = "PANEL";
constexpr std::string_view kPanMaximum = "PMAX";
constexpr std::string_view kPanMinimum = "PMIN";
constexpr std::string_view kTiltMaximum = "TMAX";
constexpr std::string_view kTiltMinimum = "TMIN";
constexpr std::string_view kZoomMaximum = "ZMAX";
constexpr std::string_view kZoomMinimum = "ZMIN";
constexpr std::string_view kPanDegrees = "PMAXDEGREE";
constexpr std::string_view kTiltDegrees = "TMAXDEGREE";
constexpr std::string_view kPanCounterClockwise = "PANCOUNTERCLOCK";
constexpr std::string_view kReplyFrameSize = "REQUESTPACKAGESIZE";
constexpr std::string_view kReplyHeaderSize = "REQUESTPACKAGEHEADERSIZE";
constexpr std::string_view kHighestAddress = "ADDRIDMAX";
constexpr std::string_view kReplyAddressPosition = "REPLYADDRIDPOS";
constexpr std::string_view kReplyAddressStart = "REPLYADDRIDSTART";
constexpr std::string_view kReplyAddressStep = "REPLYADDRIDSTEP";
// The speed range of an axis: "LOWEST,HIGHEST" or "LOWEST,HIGHEST,TURBO".
constexpr std::string_view kPanSpeed = "PSPEED";
constexpr std::string_view kTiltSpeed = "TSPEED";
constexpr std::string_view kZoomSpeed = "ZSPEED";

// Reserved lines: the position request, the reply templates and the zoom table.
constexpr std::string_view kPositionRequest = "REQUESTABSOLUTEPTZ";
constexpr std::string_view kPanReply = "GETABSOLUTEPAN";
constexpr std::string_view kTiltReply = "GETABSOLUTETILT";
constexpr std::string_view kZoomReply = "GETABSOLUTEZOOM";
constexpr std::string_view kZoomTable = "ABSZOOM";

// The mark of a checksum text that leaves a command's bytes as written.
constexpr std::string_view kAsWrittenMark = "$D";

}  // namespace velandrix::names

#endif
