// The reverse of the relative commands: which function, parameter and camera address give a
// frame. Used to name the frames of a capture and to recognise the frames a camera receives.
#ifndef VELANDRIX_INTERFACE_FRAME_IDENTIFIER_H
#define VELANDRIX_INTERFACE_FRAME_IDENTIFIER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interface/camera.h"

namespace velandrix {

// One way to get a frame: function, first parameter and camera address (none: any address
// gives the same bytes).
struct FrameOrigin {
    std::string_view function;  // valid as long as the identifier
    int32_t parameter = 0;
    std::optional<int32_t> address;
};

class FrameIdentifier {
  public:
    // Every frame the relative commands of the camera's definition give: for each function name
    // and first parameter, at every camera address 1..256 whose byte can differ.
    explicit FrameIdentifier(Camera& camera);

    // The longest frame that starts at `data` within its `count` bytes, with every way to get
    // it; 0 and no origins when none does.
    std::size_t Match(const uint8_t* data, std::size_t count,
                      const std::vector<FrameOrigin>*& origins) const;
    bool Empty() const { return frames_.empty(); }
    // The longest frame; 0 when there is none.
    std::size_t LongestLength() const { return lengths_.empty() ? 0 : *lengths_.rbegin(); }
    // Whether some frame begins with `byte`, at some address.
    bool Begins(uint8_t byte) const { return firstBytes_[byte]; }

  private:
    void AddFunction(Camera& camera, std::string_view name, int32_t parameter);
    void Add(const Frame& frame, FrameOrigin origin);

    std::vector<std::string> names_;  // the function names the origins point into
    std::unordered_map<std::string, std::vector<FrameOrigin>> frames_;
    std::set<std::size_t> lengths_;
    std::array<bool, 256> firstBytes_{};
};

}  // namespace velandrix

#endif
