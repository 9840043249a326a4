#include "interface/frame_recogniser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/attribute_names.h"
#include "interface/visca.h"

namespace velandrix {
namespace {

bool WritesAsGiven(const Camera& camera) {
    return AttributeValue(camera, names::kChecksum) == std::optional(names::kAsWrittenMark);
}

FrameKind KindOf(std::string_view function, FrameKind otherwise) {
    return function == names::kPositionRequest ? FrameKind::kRequest : otherwise;
}

}  // namespace

FrameRecogniser::FrameRecogniser(Camera& camera)
    : relative_(camera),
      templates_(camera),
      longest_(std::max(relative_.LongestLength(), templates_.LongestLength())),
      visca_(SpeaksVisca(camera) && WritesAsGiven(camera)) {}

bool FrameRecogniser::CouldBegin(const uint8_t* data, std::size_t count) const {
    const bool relative =
        count < relative_.LongestLength() &&
        (relative_.Begins(data[0]) || (visca_ && visca::IsCommandHeader(data[0])));
    return relative || templates_.CouldBegin(data, count);
}

std::optional<Recognition> FrameRecogniser::Match(const uint8_t* data, std::size_t count) const {
    std::optional<Recognition> relative = MatchRelative(data, count);
    std::optional<Recognition> absolute = MatchTemplate(data, count);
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
    if (length == 0 && visca_ && count > 0 && visca::IsCommandHeader(data[0])) {
        std::array<uint8_t, kMaxFrameBytes> asCameraOne;
        const std::size_t copied = std::min(count, asCameraOne.size());
        std::memcpy(asCameraOne.data(), data, copied);
        asCameraOne[0] = visca::CommandHeader(visca::kFirstCamera);
        length = relative_.Match(asCameraOne.data(), copied, origins);
    }
    if (length == 0) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = length;
    recognition.origins = *origins;
    recognition.kind = KindOf(recognition.origins.front().function, FrameKind::kCommand);
    if (visca_) {
        for (FrameOrigin& origin : recognition.origins) {
            origin.address = origin.address.value_or(visca::CommandAddress(data[0]));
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
    recognition.absolute = std::move(reading);
    return recognition;
}

}  // namespace velandrix
