/*
 * Turns template frames back into values by reading the bytes at their placeholders and then
 * building the frame again from what was read. The constructor takes the address field, zoom
 * table, signs and counter-clockwise mask from the definition and lays out one TemplateLine per
 * frame of a template. Match tries those lines through Read, which accepts the bytes only when
 * BuildAbsoluteCommand gives the same ones. PositionReplyFrame goes the other way and builds a
 * reply from units, without using the reader.
 */
#include "interface/frame_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/attribute_names.h"
#include "base/hex_scan.h"
#include "base/text_numbers.h"
#include "position/absolute_command.h"
#include "position/reply_builder.h"
#include "position/template_items.h"

namespace velandrix {
namespace {

bool IsReplyName(std::string_view name) {
    return name == names::kPanReply || name == names::kTiltReply || name == names::kZoomReply;
}

std::string_view AttributeText(const CProtocol& definition, std::string_view name) {
    std::string_view value;
    definition.GetAttribute(NameKey(name), value);
    return value;
}

// Only the sign of the minimum counts: -900 makes the axis's 16 bits two's complement, 0 leaves
// them unsigned.
bool RangeReachesBelowZero(const CProtocol& definition, std::string_view minimum) {
    return ReadDecimal(AttributeText(definition, minimum)) < 0;
}

}  // namespace

AbsoluteFrameReader::AbsoluteFrameReader(const Camera& camera) : camera_(camera) {
    const CProtocol& definition = camera.Definition();
    // Returning here leaves lines_ empty, so Match finds nothing and LongestLength gives 0.
    if (!AddressField::Read(AttributeText(definition, names::kAddressPosition),
                            AttributeText(definition, names::kAddressStart), address_)) {
        return;  // no template is built without an address field
    }
    zoomUnits_.Build(definition);
    counterClockwiseMask_ = static_cast<uint16_t>(
        ReadHexNumber(AttributeText(definition, names::kPanCounterClockwise)));
    panSigned_ = RangeReachesBelowZero(definition, names::kPanMinimum);
    tiltSigned_ = RangeReachesBelowZero(definition, names::kTiltMinimum);
    for (const FunctionInfo& function : camera.Functions()) {
        // The position request is let in whatever its kind, since a definition may write it
        // without placeholders. The replies stay out because a camera sends them and does not
        // receive them.
        if ((function.kind == FunctionKind::kTemplate && !IsReplyName(function.name)) ||
            function.name == names::kPositionRequest) {
            AddFunction(function.name, function.parameters);
        }
    }
    // Match returns the first line that fits and LongestLength looks only at the front, so both
    // depend on this order. The stable sort keeps lines of equal length in the order of the
    // definition.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const TemplateLine& a, const TemplateLine& b) {
                         return a.layout.Length() > b.layout.Length();
                     });
}

void AbsoluteFrameReader::AddFunction(std::string_view name,
                                      const std::vector<int32_t>& parameters) {
    // Lines refer to a name by its index because names_ still grows while the constructor runs,
    // which can move the strings. Views into names_ are handed out only by Read, once the vector
    // no longer changes.
    names_.emplace_back(name);
    for (int32_t parameter : parameters) {
        std::string_view text;
        if (!camera_.Definition().GetCommandText(NameKey(name), parameter, text)) {
            continue;
        }
        // Each frame of a template of several frames is read alone: a camera takes them one by
        // one, and each carries its own values and check bytes.
        const std::size_t parts =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), kFrameSeparator)) + 1;
        std::size_t part = 0;
        ForEachFrame(text, [&](std::string_view frame, std::size_t) {
            // The part number advances before the layout is tried, so a frame that cannot be laid
            // out still uses up its number: if the middle one of three fails, the others remain
            // parts 0 and 2 of 3.
            TemplateLine line{names_.size() - 1, parameter, frame, {}, part++, parts};
            if (line.layout.Build(line.text, address_.Position())) {
                lines_.push_back(line);
            }
        });
    }
}

std::optional<AbsoluteReading> AbsoluteFrameReader::Match(const uint8_t* data,
                                                          std::size_t count) const {
    for (const TemplateLine& line : lines_) {
        // Read is not told how many bytes there are, so this test is what keeps it within the
        // input.
        if (line.layout.Length() <= count) {
            if (std::optional<AbsoluteReading> reading = Read(line, data)) {
                return reading;
            }
        }
    }
    return std::nullopt;
}

bool AbsoluteFrameReader::CouldBegin(const uint8_t* data, std::size_t count) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const TemplateLine& line) {
        return line.layout.CouldBegin(data, count);
    });
}

std::optional<AbsoluteReading> AbsoluteFrameReader::Read(const TemplateLine& line,
                                                         const uint8_t* data) const {
    const std::optional<TemplateValues> values = line.layout.Read(data);
    if (!values) {
        return std::nullopt;
    }
    AbsoluteRequest request;
    // An axis without a placeholder is requested as 0 for the rebuild, while the reading returned
    // at the end still reports it as none.
    request.pan = values->pan.value_or(0);
    request.tilt = values->tilt.value_or(0);
    std::optional<int32_t> zoom;
    if (values->zoomNibbles) {
        zoom = *values->zoomNibbles;
        request.zoom = *zoom;
    } else if (values->zoom) {
        // The search covers the whole int32_t range, so no zoom unit is ruled out by its size.
        // Where no row is found, the rebuild leaves the zoom out, and the comparison below decides
        // whether the received bytes really say that.
        zoom = zoomUnits_.Find(*values->zoom, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
        request.zoom = zoom.value_or(0);
        request.zoomMode = zoom ? 0 : 1;  // bytes 00 00 without a row: the zoom left out
    }
    // The distance from camera 1's byte is taken modulo 256, which keeps the address within
    // 1..256. If camera 1 has byte 01, byte 03 gives address 3, and byte 00 wraps to 255 and gives
    // 256.
    const int32_t address =
        static_cast<int32_t>(static_cast<uint8_t>(values->addressByte - address_.ByteFor(1))) + 1;
    AbsoluteCommand rebuilt;
    // This comparison does the real checking: a wrong fixed byte, check byte or value that the
    // template would write differently shows up as a difference, and Match goes on to the next
    // line.
    if (!BuildAbsoluteCommand(camera_.Definition(), line.text, request,
                              AddressByte{address_.Position(), address_.ByteFor(address)},
                              rebuilt) ||
        std::memcmp(rebuilt.bytes.data(), data, line.layout.Length()) != 0) {
        return std::nullopt;
    }
    AbsoluteReading reading;
    reading.function = names_[line.name];
    reading.parameter = line.parameter;
    reading.length = line.layout.Length();
    reading.address = address;
    reading.part = line.part;
    reading.parts = line.parts;
    reading.rawPan = values->pan;
    reading.rawTilt = values->tilt;
    if (values->pan) {
        uint16_t pan = *values->pan;
        // A mask of 0 means there is none; without the first test it would match every value. The
        // mask comes off before the sign is applied: with mask 8000, the value 8064 gives 100 and
        // the flag, where a signed axis would otherwise read -32668.
        if (counterClockwiseMask_ != 0 && (pan & counterClockwiseMask_) == counterClockwiseMask_) {
            reading.counterClockwise = true;
            pan = static_cast<uint16_t>(pan & ~counterClockwiseMask_);
        }
        reading.pan = UnitsOf(pan, panSigned_);
    }
    if (values->tilt) {
        reading.tilt = UnitsOf(*values->tilt, tiltSigned_);
    }
    reading.zoom = zoom;
    return reading;
}

// The bytes FF 9C, read as FF9C, give -100 on a signed axis and 65436 on an unsigned one.
int32_t AbsoluteFrameReader::UnitsOf(uint16_t value, bool isSigned) const {
    return isSigned ? static_cast<int32_t>(static_cast<int16_t>(value)) : value;
}

std::optional<std::string_view> AttributeValue(const Camera& camera, std::string_view name) {
    std::string_view value;
    if (!camera.Definition().GetAttribute(NameKey(name), value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<Frame> PositionReplyFrame(const Camera& camera, Axis axis, const Units& units,
                                        int32_t address) {
    // Indexed by the value of Axis, so the names must stand in the order of that enum.
    static constexpr std::string_view kReplyNames[] = {names::kPanReply, names::kTiltReply,
                                                       names::kZoomReply};
    std::string_view text;
    if (!camera.Definition().GetCommandText(NameKey(kReplyNames[static_cast<int>(axis)]), 0,
                                            text)) {
        return std::nullopt;
    }
    AbsoluteCommand command;
    if (!BuildReplyFrame(camera.Definition(), text,
                         AbsoluteRequest{units.pan, units.tilt, units.zoom, 0, 0}, address,
                         command)) {
        return std::nullopt;
    }
    std::optional<Frame> frame(std::in_place);
    std::memcpy(frame->Room(), command.bytes.data(), command.count);
    frame->SetSize(command.count, false);
    return frame;
}

}  // namespace velandrix
