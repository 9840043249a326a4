/*
 * Names the frames in received bytes by asking three sources in turn: the definition's own lines,
 * the fields of its protocol family, and its variable-speed lines. The constructor builds the
 * readers, then has the camera build its own commands and reads them back to learn which speed
 * byte goes with which parameter and how addresses and presets are numbered. Match uses what was
 * learned to give a frame that no line builds an origin in the text's own terms. CouldBegin tells
 * a caller that reads a stream whether unmatched bytes are worth keeping until more arrive.
 */
#include "interface/frame_recogniser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/attribute_names.h"
#include "interface/visca.h"

namespace velandrix {
namespace {

// A definition without the attribute gives an empty optional, which never equals the mark, so it
// counts as not written as given.
bool WritesAsGiven(const Camera& camera) {
    return AttributeValue(camera, names::kChecksum) == std::optional(names::kAsWrittenMark);
}

// The position request can be found both as a relative command and as a template, so its name
// decides the kind and not the path that found it.
FrameKind KindOf(std::string_view function, FrameKind otherwise) {
    return function == names::kPositionRequest ? FrameKind::kRequest : otherwise;
}

constexpr std::string_view kPresetNames[] = {"PRESETSET", "PRESETGOTO", "PRESETCLEAR"};

bool IsPreset(std::string_view function) {
    return std::find(std::begin(kPresetNames), std::end(kPresetNames), function) !=
           std::end(kPresetNames);
}

}  // namespace

// The initialiser of longest_ asks the three readers for their lengths, so they must stay declared
// before it in the class.
FrameRecogniser::FrameRecogniser(Camera& camera)
    : relative_(camera),
      templates_(camera),
      variable_(camera),
      longest_(std::max(
          {relative_.LongestLength(), templates_.LongestLength(), variable_.LongestLength()})),
      visca_(SpeaksVisca(camera) && WritesAsGiven(camera)),
      family_(FamilyOf(camera)) {
    // VISCA fields are used only where the bytes are written as given. Otherwise the family is
    // dropped, and the variable-speed lines, if there are some, supply the steps instead.
    if (family_ == ProtocolFamily::kVisca && !visca_) {
        family_ = ProtocolFamily::kNone;
    }
    if (family_ != ProtocolFamily::kNone) {
        LearnSteps(camera);
    } else if (!variable_.Empty()) {
        LearnVariableSteps(camera);
    }
}

// What the text's own frames carry in their fields: the speed byte of each move's parameters,
// its address numbering and its preset numbering.
void FrameRecogniser::LearnSteps(Camera& camera) {
    bool addressLearned = false;
    bool presetLearned = false;
    for (const FunctionInfo& function : camera.Functions()) {
        const bool move = FindMove(function.name) != nullptr;
        if (function.kind != FunctionKind::kCommand || (!move && !IsPreset(function.name))) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            // Built for address 1, so the address field read back shows directly how far the
            // text's numbering is from the protocol's.
            const std::optional<Frame> frame = camera.Command(function.name, 1, parameter);
            if (!frame || frame->IsText()) {
                continue;
            }
            const std::optional<FieldReading> read =
                ReadFields(family_, frame->data(), frame->size());
            // A frame teaches something only if the fields read all of it and name the same
            // function first. Otherwise its speed or number would be filed under the wrong
            // command.
            if (!read || read->length != frame->size() ||
                read->actions[0].function != function.name) {
                continue;
            }
            if (!addressLearned && family_ != ProtocolFamily::kVisca) {
                // If camera 1's frame carries 0, the offset is 1, and a received field of 4 is
                // later reported as address 5. The first usable frame settles it for the whole
                // definition.
                addressOffset_ = 1 - read->address;
                addressLearned = true;
            }
            // A move with parameter 0 or less adds no step, though it may already have set the
            // address offset above.
            if (move && parameter > 0) {
                const auto name = FindMove(function.name)->name;
                steps_.push_back({name, KeySpeed(name, read->speeds), parameter});
            } else if (!move && !presetLearned) {
                // If the line for preset 1 carries 0, the offset is 1, and a received number 6 is
                // reported as preset 7.
                presetOffset_ = parameter - read->actions[0].number;
                presetLearned = true;
            }
        }
    }
}

// The speeds the text's fixed lines of each move carry where its variable-speed line puts them.
void FrameRecogniser::LearnVariableSteps(Camera& camera) {
    // Only steps are learned here. The offsets stay 0, and MatchVariable does not use them because
    // its reading already holds the address.
    for (const FunctionInfo& function : camera.Functions()) {
        const MoveFunction* move = FindMove(function.name);
        if (function.kind != FunctionKind::kCommand || move == nullptr) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            const std::optional<Frame> frame = camera.Command(function.name, 1, parameter);
            if (parameter <= 0 || !frame || frame->IsText()) {
                continue;
            }
            if (const std::optional<FieldSpeeds> speeds =
                    variable_.SpeedsAt(move->name, frame->data(), frame->size())) {
                steps_.push_back({move->name, KeySpeed(move->name, *speeds), parameter});
            }
        }
    }
}

// A linear search over the steps of this function. With speed 16 for parameter 1 and 48 for
// parameter 2, a received 40 gives 2. A received 32 is equally far from both and gives 1, since
// only a strictly smaller distance replaces the step found first. A function without steps gives
// 1.
int32_t FrameRecogniser::NearestStep(std::string_view function, const FieldSpeeds& speeds) const {
    const int32_t speed = KeySpeed(function, speeds);
    const SpeedStep* nearest = nullptr;
    for (const SpeedStep& step : steps_) {
        if (step.function != function) {
            continue;
        }
        if (nearest == nullptr || std::abs(step.speed - speed) < std::abs(nearest->speed - speed)) {
            nearest = &step;
        }
    }
    return nearest != nullptr ? nearest->parameter : 1;
}

FrameOrigin FrameRecogniser::OriginOf(const FieldAction& action,
                                      const FieldReading& reading) const {
    FrameOrigin origin{action.function, 0, reading.address};
    // LearnSteps sets no address offset for VISCA, whose address is taken as the fields read it.
    if (family_ != ProtocolFamily::kVisca) {
        origin.address = reading.address + addressOffset_;
    }
    if (FindMove(action.function) != nullptr) {
        origin.parameter = NearestStep(action.function, reading.speeds);
    } else if (IsPreset(action.function)) {
        origin.parameter = action.number + presetOffset_;
    } else {
        origin.parameter = action.number;
    }
    return origin;
}

std::optional<Recognition> FrameRecogniser::MatchFields(const uint8_t* data,
                                                        std::size_t count) const {
    std::optional<FieldReading> fields = ReadFields(family_, data, count);
    if (!fields) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = fields->length;
    recognition.textLine = false;
    // One origin for each action, so a frame that asks for several moves at once names them all,
    // each with its own nearest step.
    for (std::size_t i = 0; i < fields->actionCount; ++i) {
        recognition.origins.push_back(OriginOf(fields->actions[i], *fields));
    }
    // Moved only now, because the loop above still reads the actions and speeds.
    recognition.fields = std::move(fields);
    return recognition;
}

std::optional<Recognition> FrameRecogniser::MatchVariable(const uint8_t* data,
                                                          std::size_t count) const {
    std::optional<VariableReading> reading = variable_.Match(data, count);
    if (!reading) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = reading->fields.length;
    recognition.textLine = false;
    const std::string_view function = reading->fields.actions[0].function;
    recognition.origins.push_back(
        FrameOrigin{function, NearestStep(function, reading->fields.speeds), reading->address});
    // A second action takes its parameter from the reading itself, not from the learned speeds.
    if (reading->fields.actionCount > 1) {
        recognition.origins.push_back(FrameOrigin{reading->fields.actions[1].function,
                                                  reading->zoomParameter, reading->address});
    }
    recognition.fields = reading->fields;
    return recognition;
}

// Needs at least one byte, as data[0] is read without a look at `count`. Relative commands are
// judged by their first byte and the longest length alone, so the answer may be yes for bytes that
// no command continues. The VISCA test adds headers of other cameras, which the definition's own
// frames may not contain.
bool FrameRecogniser::CouldBegin(const uint8_t* data, std::size_t count) const {
    const bool relative =
        count < relative_.LongestLength() &&
        (relative_.Begins(data[0]) || (visca_ && visca::IsCommandHeader(data[0])));
    return relative || templates_.CouldBegin(data, count) ||
           CouldBeginFields(family_, data, count) || variable_.CouldBegin(data, count);
}

// The first source that finds a frame wins, whatever its length: a line's frame is kept even if
// the fields would read a longer one.
std::optional<Recognition> FrameRecogniser::Match(const uint8_t* data, std::size_t count) const {
    if (std::optional<Recognition> found = MatchLines(data, count)) {
        return found;
    }
    if (std::optional<Recognition> found = MatchFields(data, count)) {
        return found;
    }
    return MatchVariable(data, count);
}

std::optional<FieldReading> FrameRecogniser::FieldsOf(const uint8_t* data,
                                                      std::size_t length) const {
    std::optional<FieldReading> fields = ReadFields(family_, data, length);
    if (!fields || fields->length != length) {
        return std::nullopt;
    }
    return fields;
}

std::optional<Recognition> FrameRecogniser::MatchLines(const uint8_t* data,
                                                       std::size_t count) const {
    std::optional<Recognition> relative = MatchRelative(data, count);
    std::optional<Recognition> absolute = MatchTemplate(data, count);
    // A relative frame of 7 bytes beats a template of 5, and a template wins when it is longer.
    // With neither found, `relative` is empty and serves as the answer.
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
        // The input may be longer than the array, so the copy is cut to fit, and the second lookup
        // gets the copied count so that it stays within the array.
        const std::size_t copied = std::min(count, asCameraOne.size());
        std::memcpy(asCameraOne.data(), data, copied);
        // A packet that starts 83 01 is looked up as 81 01. The received data stays untouched, so
        // its header can still give address 3 below.
        asCameraOne[0] = visca::CommandHeader(visca::kFirstCamera);
        length = relative_.Match(asCameraOne.data(), copied, origins);
    }
    if (length == 0) {
        return std::nullopt;
    }
    Recognition recognition;
    recognition.length = length;
    recognition.origins = *origins;
    // front() is there whenever a length was found, because FrameIdentifier::Add puts an origin
    // into each entry it makes.
    recognition.kind = KindOf(recognition.origins.front().function, FrameKind::kCommand);
    if (visca_) {
        for (FrameOrigin& origin : recognition.origins) {
            // Origins that hold for any address get the one in the received header; those with an
            // address of their own keep it.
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
    // The function name is a view into templates_, so a Recognition must not outlive its
    // recogniser. The origin is filled before the reading is moved away below.
    recognition.origins.push_back(
        FrameOrigin{reading->function, reading->parameter, reading->address});
    recognition.absolute = std::move(reading);
    return recognition;
}

}  // namespace velandrix
