// A frame written into a caller's buffer as the C exports write it, for tests that compare
// frames with what the layers below the camera write into buffers.
#ifndef VELANDRIX_TESTS_SUPPORT_FRAME_BUFFER_H
#define VELANDRIX_TESTS_SUPPORT_FRAME_BUFFER_H

#include <algorithm>
#include <cstdint>
#include <optional>

#include "interface/camera.h"

namespace velandrix::test {

// The frame's bytes, for a text command the NUL after them, into `buffer` and its size into
// `*length`; false with nothing written for no frame.
inline bool WriteFrame(const std::optional<Frame>& frame, uint8_t* buffer, int32_t* length) {
    if (!frame) {
        return false;
    }
    std::copy(frame->data(), frame->data() + frame->size() + (frame->IsText() ? 1 : 0), buffer);
    *length = static_cast<int32_t>(frame->size());
    return true;
}

}  // namespace velandrix::test

#endif
