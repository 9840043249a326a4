#include "interface/variable_lines.h"

#include <algorithm>
#include <cstring>

#include "command/checksum_text.h"
#include "command/velocity.h"

namespace velandrix {
namespace {

bool DrivesPanTiltOrZoom(const MoveFunction& move) {
    return move.axis == MoveAxis::kPanTilt || move.axis == MoveAxis::kZoom;
}

// The check byte's place by the checksum text ("$B9=..." is byte 9); none for "$D" and for a
// text without a readable target.
std::optional<std::size_t> CheckPositionOf(std::string_view checksumText) {
    std::size_t position = 0;
    if (!ReadTargetPosition(SplitChecksumText(checksumText).target, position) || position == 0) {
        return std::nullopt;
    }
    return position - 1;
}

bool Within(const SpeedRange& range, uint8_t speed) {
    return (speed >= range.lowest && speed <= range.highest) || range.turbo == speed;
}

}  // namespace

int32_t KeySpeed(std::string_view function, const FieldSpeeds& speeds) {
    const MoveFunction* move = FindMove(function);
    if (move == nullptr) {
        return -1;
    }
    if (move->axis != MoveAxis::kPanTilt) {
        return speeds.lens.value_or(-1);
    }
    return (move->pan != 0 ? speeds.pan : speeds.tilt).value_or(-1);
}

VariableLineReader::VariableLineReader(Camera& camera) {
    const CProtocol& definition = camera.Definition();
    commands_.Prepare(definition, CommandAssembler::LoadedAttributes{
                                      camera.ChecksumText(), camera.AddressPositionText(),
                                      camera.AddressStartText(), camera.CommandType()});
    AddressField field;
    if (AddressField::Read(camera.AddressPositionText(), camera.AddressStartText(), field)) {
        address_ = field;
    }
    checkPosition_ = CheckPositionOf(camera.ChecksumText());
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        ranges_[axis] = SpeedRangeOf(definition, static_cast<SpeedAxis>(axis));
    }
    for (const MoveFunction& move : MoveFunctions()) {
        LineId id;
        Line line{&move, {}, {}, {}, false};
        if (DrivesPanTiltOrZoom(move) &&
            definition.FindFirstLineId(VelocityCommands::VariableLineName(move), id) &&
            line.fields.Read(definition, id) && Prepare(line)) {
            lines_.push_back(line);
        }
    }
    AddMergedLines(camera);
    std::stable_sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
        return a.fields.Count() > b.fields.Count();
    });
}

// Fills in the line's bytes, fixed bytes and address; false where a speed has no range or the
// line does not build, as the velocities then take the fixed lines.
bool VariableLineReader::Prepare(Line& line) const {
    const std::size_t count = line.fields.Count();
    line.fixed.reset();
    for (std::size_t i = 0; i < count; ++i) {
        line.fixed.set(i);
    }
    for (std::size_t i = 0; i < line.fields.FieldCount(); ++i) {
        const SpeedFields::Field& field = line.fields.FieldAt(i);
        if (!ranges_[static_cast<std::size_t>(field.item.axis)]) {
            return false;
        }
        line.fixed.reset(field.position);
    }
    line.fields.Fill({}, line.base.data());
    std::array<uint8_t, kMaxCommandBytes> first;
    std::array<uint8_t, kMaxCommandBytes> second;
    int32_t length = 0;
    if (!commands_.BuildBytes(line.base.data(), count, 1, first.data(), &length)) {
        return false;
    }
    if (checkPosition_ && *checkPosition_ < count) {
        line.fixed.reset(*checkPosition_);
    }
    const std::size_t place = address_ ? static_cast<std::size_t>(address_->Position()) : 0;
    if (place >= 1 && place <= count) {
        // A line whose address byte is written for every camera differs at camera 2; where
        // the range stops at camera 1, the byte read back is checked by building it again.
        line.addressed =
            !commands_.BuildBytes(line.base.data(), count, 2, second.data(), &length) ||
            std::memcmp(first.data(), second.data(), count) != 0;
        if (line.addressed) {
            line.fixed.reset(place - 1);
        }
    }
    return true;
}

// Where the core sends a pan-tilt move and a zoom move as one frame (its answer for a velocity
// of both is one frame), each variable pan-tilt line with each fixed zoom line of its length
// ORed in; the address and check bytes of the zoom frame are written over as the frame is built.
void VariableLineReader::AddMergedLines(Camera& camera) {
    const std::optional<Motion> both = camera.VelocityFrames(1, {0.5f, 0, 0.5f});
    if (!both || both->size() != 1) {
        return;
    }
    const std::size_t plain = lines_.size();
    for (const FunctionInfo& function : camera.Functions()) {
        const MoveFunction* zoom = FindMove(function.name);
        if (zoom == nullptr || zoom->axis != MoveAxis::kZoom ||
            function.kind != FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            const std::optional<Frame> frame = camera.Command(zoom->name, 1, parameter);
            if (parameter > 0 && frame && !frame->IsText()) {
                AddMerged(*zoom, parameter, *frame, plain);
            }
        }
    }
}

void VariableLineReader::AddMerged(const MoveFunction& zoom, int32_t parameter, const Frame& frame,
                                   std::size_t plain) {
    for (std::size_t i = 0; i < plain; ++i) {
        Line line = lines_[i];
        if (line.move->axis != MoveAxis::kPanTilt || line.fields.Count() != frame.size()) {
            continue;
        }
        line.zoom = &zoom;
        line.zoomParameter = parameter;
        for (std::size_t b = 0; b < frame.size(); ++b) {
            line.zoomBytes[b] = frame[b];
            line.base[b] = static_cast<uint8_t>(line.base[b] | frame[b]);
        }
        lines_.push_back(line);
    }
}

std::optional<VariableReading> VariableLineReader::Match(const uint8_t* data,
                                                         std::size_t count) const {
    for (const Line& line : lines_) {
        const std::size_t length = line.fields.Count();
        if (length > count || !HasFixedBytes(line, data, length)) {
            continue;
        }
        std::array<uint8_t, kSpeedAxisCount> speeds{};
        if (!ReadSpeeds(line, data, Checking::kOrAndRange, speeds)) {
            continue;
        }
        const std::optional<int32_t> address = AddressIn(line, data);
        if (!Rebuilds(line, data, speeds, address)) {
            continue;
        }
        VariableReading reading;
        reading.address = address;
        reading.fields.length = length;
        reading.fields.address = address.value_or(0);
        reading.fields.actions[0] = FieldAction{line.move->name, 0};
        reading.fields.actionCount = 1;
        if (line.zoom != nullptr) {
            reading.fields.actions[reading.fields.actionCount++] = FieldAction{line.zoom->name, 0};
            reading.zoomParameter = line.zoomParameter;
        }
        reading.fields.speeds = SpeedsOf(line, speeds);
        return reading;
    }
    return std::nullopt;
}

std::optional<FieldSpeeds> VariableLineReader::SpeedsAt(std::string_view function,
                                                        const uint8_t* data,
                                                        std::size_t length) const {
    for (const Line& line : lines_) {
        if (line.move->name != function || line.fields.Count() != length || line.zoom != nullptr) {
            continue;
        }
        std::array<uint8_t, kSpeedAxisCount> speeds{};
        ReadSpeeds(line, data, Checking::kNone, speeds);
        return SpeedsOf(line, speeds);
    }
    return std::nullopt;
}

bool VariableLineReader::CouldBegin(const uint8_t* data, std::size_t count) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) {
        return count < line.fields.Count() && HasFixedBytes(line, data, count);
    });
}

bool VariableLineReader::HasFixedBytes(const Line& line, const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (line.fixed.test(i) && data[i] != line.base[i]) {
            return false;
        }
    }
    return true;
}

// Checked, each speed byte holds the bits of its OR and, outside them, a speed of the axis's
// range. Of an axis whose speed the line writes twice the last is read: building the line again
// shows whether both are one.
bool VariableLineReader::ReadSpeeds(const Line& line, const uint8_t* data, Checking checking,
                                    std::array<uint8_t, kSpeedAxisCount>& speeds) const {
    for (std::size_t i = 0; i < line.fields.FieldCount(); ++i) {
        const SpeedFields::Field& field = line.fields.FieldAt(i);
        const uint8_t byte = data[field.position];
        const auto axis = static_cast<std::size_t>(field.item.axis);
        const auto mask = static_cast<uint8_t>(field.item.mask | line.zoomBytes[field.position]);
        const auto speed = static_cast<uint8_t>(byte & ~mask);
        if (axis >= kSpeedAxisCount ||
            (checking == Checking::kOrAndRange &&
             ((byte & mask) != mask || !Within(*ranges_[axis], speed)))) {
            return false;
        }
        speeds[axis] = speed;
    }
    return true;
}

std::optional<int32_t> VariableLineReader::AddressIn(const Line& line, const uint8_t* data) const {
    if (!line.addressed) {
        return std::nullopt;
    }
    const uint8_t byte = data[address_->Position() - 1];
    return static_cast<int32_t>(static_cast<uint8_t>(byte - address_->ByteFor(1))) + 1;
}

bool VariableLineReader::Rebuilds(const Line& line, const uint8_t* data,
                                  const std::array<uint8_t, kSpeedAxisCount>& speeds,
                                  std::optional<int32_t> address) const {
    std::array<uint8_t, kMaxCommandBytes> bytes;
    std::array<uint8_t, kMaxCommandBytes> built;
    int32_t length = 0;
    const std::size_t count = line.fields.Count();
    line.fields.Fill(speeds, bytes.data());
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] | line.zoomBytes[i]);
    }
    return commands_.BuildBytes(bytes.data(), count, address.value_or(1), built.data(), &length) &&
           static_cast<std::size_t>(length) == count && std::memcmp(built.data(), data, count) == 0;
}

FieldSpeeds VariableLineReader::SpeedsOf(const Line& line,
                                         const std::array<uint8_t, kSpeedAxisCount>& speeds) const {
    FieldSpeeds read;
    const auto carried = [&](SpeedAxis axis) -> std::optional<int32_t> {
        if (!line.fields.Carries(axis)) {
            return std::nullopt;
        }
        return speeds[static_cast<std::size_t>(axis)];
    };
    read.pan = carried(SpeedAxis::kPan);
    read.tilt = carried(SpeedAxis::kTilt);
    read.lens = carried(SpeedAxis::kZoom);
    const std::optional<SpeedRange>& pan = ranges_[static_cast<std::size_t>(SpeedAxis::kPan)];
    read.turbo =
        read.pan && pan && pan->turbo && *pan->turbo > pan->highest && *read.pan == *pan->turbo;
    return read;
}

}  // namespace velandrix
