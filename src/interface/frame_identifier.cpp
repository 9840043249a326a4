/*
 * Builds a reverse index from frame bytes to the function, parameter and address that give them.
 * The constructor runs the camera's commands through Camera::Command, and Add files each result
 * under its bytes and notes its length and first byte. Match then needs no camera: it looks up
 * prefixes of the input in that index.
 */
#include "interface/frame_identifier.h"

namespace velandrix {
namespace {

// Every value of an address byte: camera addresses 1..256.
constexpr int32_t kFirstAddress = 1;
constexpr int32_t kLastAddress = 256;

std::string KeyOf(const uint8_t* data, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(data), count);
}

}  // namespace

FrameIdentifier::FrameIdentifier(Camera& camera) {
    const std::vector<FunctionInfo> functions = camera.Functions();
    names_.reserve(functions.size());
    for (const FunctionInfo& function : functions) {
        names_.push_back(function.name);
    }
    // The names are all in place before the first origin is made: origins hold views into names_,
    // and a vector that grew later could move its strings.
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i].kind != FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : functions[i].parameters) {
            AddFunction(camera, names_[i], parameter);
        }
    }
}

void FrameIdentifier::AddFunction(Camera& camera, std::string_view name, int32_t parameter) {
    const std::optional<Frame> first = camera.Command(name, kFirstAddress, parameter);
    if (!first) {
        return;
    }
    const std::optional<Frame> second = camera.Command(name, kFirstAddress + 1, parameter);
    // Equal text at addresses 1 and 2 is taken to mean that the address does not matter, so one
    // origin without an address stands for all 256.
    if (second && first->Text() == second->Text()) {
        Add(*first, FrameOrigin{name, parameter, std::nullopt});
        return;
    }
    for (int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
        if (const std::optional<Frame> frame = camera.Command(name, address, parameter)) {
            Add(*frame, FrameOrigin{name, parameter, address});
        }
    }
}

void FrameIdentifier::Add(const Frame& frame, FrameOrigin origin) {
    frames_[KeyOf(frame.data(), frame.size())].push_back(origin);
    lengths_.insert(frame.size());
    if (frame.size() > 0) {
        firstBytes_[frame[0]] = true;
    }
}

std::size_t FrameIdentifier::Match(const uint8_t* data, std::size_t count,
                                   const std::vector<FrameOrigin>*& origins) const {
    // Going from the longest length down lets a frame win over a shorter one that is its prefix.
    for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
        if (*length > count) {
            continue;
        }
        const auto found = frames_.find(KeyOf(data, *length));
        if (found != frames_.end()) {
            origins = &found->second;
            return *length;
        }
    }
    origins = nullptr;
    return 0;
}

}  // namespace velandrix
