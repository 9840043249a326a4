/*
 * Finds which command or template of a camera definition produced the bytes at the start of a
 * buffer. The constructor asks the camera for its relative commands and derives from them the
 * longest length, the possible first bytes and whether the protocol is VISCA. CouldBegin uses
 * these to tell whether more bytes could still complete a frame. Match tries the relative commands
 * and the absolute templates on the same bytes and merges the two results into one Recognition.
 */
#include "simulator/frame_recogniser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velandrix::simulator {
namespace {

constexpr uint8_t kViscaTerminator = 0xFF;

// What the relative commands of a definition look like, built for camera 1.
struct RelativeShape {
    std::size_t longest = 0;
    bool allVisca = true;
    std::optional<uint8_t> header;  // the first byte, when every command has the same one
    bool oneHeader = true;
    std::array<bool, 256> firstBytes{};
};

// A first byte that changes with the camera address may be any byte.
void AddFirstBytes(Camera& camera, const FunctionInfo& function, int32_t parameter, uint8_t first,
                   std::array<bool, 256>& firstBytes) {
    // Builds the same command for camera 2 and compares the first bytes. If they differ, the byte
    // depends on the address and the whole table is opened, which only makes CouldBegin accept
    // more. A command that cannot be built for camera 2 just adds its own byte.
    const std::optional<Frame> other = camera.Command(function.name, 2, parameter);
    if (other && other->size() > 0 && (*other)[0] != first) {
        firstBytes.fill(true);
    }
    firstBytes[first] = true;
}

RelativeShape ShapeOf(Camera& camera) {
    RelativeShape shape;
    std::size_t commands = 0;
    for (const FunctionInfo& function : camera.Functions()) {
        if (function.kind != FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            const std::optional<Frame> frame = camera.Command(function.name, 1, parameter);
            if (!frame || frame->size() == 0) {
                continue;
            }
            ++commands;
            shape.longest = std::max(shape.longest, frame->size());
            const uint8_t first = (*frame)[0];
            // One command shorter than three bytes, without a VISCA header or without the
            // terminator clears the flag for good.
            shape.allVisca = shape.allVisca && frame->size() >= 3 && IsViscaHeader(first) &&
                             (*frame)[frame->size() - 1] == kViscaTerminator;
            // Compares with the previous command's first byte, so the header must be stored after
            // this test. Since oneHeader never returns to true, comparing neighbours is enough to
            // compare them all.
            shape.oneHeader = shape.oneHeader && (!shape.header || *shape.header == first);
            shape.header = first;
            AddFirstBytes(camera, function, parameter, first, shape.firstBytes);
        }
    }
    // allVisca starts out true, so a definition that yields no relative commands would count as
    // VISCA without the test on commands.
    shape.allVisca = shape.allVisca && commands > 0 && shape.oneHeader;
    return shape;
}

bool WritesAsGiven(const Camera& camera) {
    return AttributeValue(camera, names::kChecksum) == std::optional(names::kAsWrittenMark);
}

FrameKind KindOf(std::string_view function, FrameKind otherwise) {
    return function == names::kPositionRequest ? FrameKind::kRequest : otherwise;
}

}  // namespace

FrameRecogniser::FrameRecogniser(Camera& camera) : relative_(camera), templates_(camera) {
    const RelativeShape shape = ShapeOf(camera);
    longestRelative_ = shape.longest;
    longest_ = std::max(shape.longest, templates_.LongestLength());
    visca_ = shape.allVisca && WritesAsGiven(camera);
    viscaHeader_ = shape.header.value_or(0);
    relativeFirstBytes_ = shape.firstBytes;
    if (visca_) {
        // MatchRelative also accepts packets for other cameras by swapping the header. Their first
        // bytes must be marked here, or CouldBegin would reject the start of a packet that Match
        // would recognise once complete.
        for (int header = 0x81; header <= 0x8F; ++header) {
            relativeFirstBytes_[static_cast<std::size_t>(header)] = true;
        }
    }
}

bool FrameRecogniser::CouldBegin(const uint8_t* data, std::size_t count) const {
    // A buffer that already has the longest relative length cannot grow into a relative command:
    // with a longest of 7, six bytes may still begin one and seven may not. data[0] is read here,
    // so count must be at least 1.
    return (count < longestRelative_ && relativeFirstBytes_[data[0]]) ||
           templates_.CouldBegin(data, count);
}

std::optional<Recognition> FrameRecogniser::Match(const uint8_t* data, std::size_t count) const {
    std::optional<Recognition> relative = MatchRelative(data, count);
    std::optional<Recognition> absolute = MatchTemplate(data, count);
    // The longer match wins, so a relative command of 9 bytes beats a template of 6. At equal
    // length the template is kept, because it alone carries the absolute reading.
    if (!absolute || (relative && relative->length > absolute->length)) {
        return relative;
    }
    // A relative command with the same bytes is one more way to get them.
    if (relative && relative->length == absolute->length) {
        absolute->origins.insert(absolute->origins.end(), relative->origins.begin(),
                                 relative->origins.end());
    }
    return absolute;
}

std::optional<Recognition> FrameRecogniser::MatchRelative(const uint8_t* data,
                                                          std::size_t count) const {
    const std::vector<FrameOrigin>* origins = nullptr;
    std::size_t length = relative_.Match(data, count, origins);
    // A VISCA packet for another camera: the same command under camera 1's header.
    if (length == 0 && visca_ && count > 0 && IsViscaHeader(data[0])) {
        std::array<uint8_t, kMaxFrameBytes> asCameraOne;
        // The copy is cut to the array size, and the same cut count goes to Match, so it stays
        // within the bytes that were copied.
        const std::size_t copied = std::min(count, asCameraOne.size());
        std::memcpy(asCameraOne.data(), data, copied);
        asCameraOne[0] = viscaHeader_;
        length = relative_.Match(asCameraOne.data(), copied, origins);
    }
    // origins is only read after this test, since it stays null until a match sets it.
    if (length == 0) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = length;
    recognition.origins = *origins;
    recognition.kind = KindOf(recognition.origins.front().function, FrameKind::kCommand);
    if (visca_) {
        for (FrameOrigin& origin : recognition.origins) {
            // Reads the address from the received header, not from the copy made for camera 1:
            // 0x83 gives 3. An address that the origin already has is kept.
            origin.address = origin.address.value_or(data[0] & 0x0F);
        }
    }
    return recognition;
}

std::optional<Recognition> FrameRecogniser::MatchTemplate(const uint8_t* data,
                                                          std::size_t count) const {
    std::optional<AbsoluteReading> reading = templates_.Match(data, count);
    if (!reading) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = reading->length;
    recognition.kind = KindOf(reading->function, FrameKind::kAbsolute);
    recognition.origins.push_back(
        FrameOrigin{reading->function, reading->parameter, reading->address});
    // The reading is moved last, after its length, function, parameter and address have been
    // copied out.
    recognition.absolute = std::move(reading);
    return recognition;
}

}  // namespace velandrix::simulator
