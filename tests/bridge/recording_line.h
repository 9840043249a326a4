// A camera line for the bridge's tests that keeps every frame written and answers nothing.
#ifndef VELANDRIX_TESTS_BRIDGE_RECORDING_LINE_H
#define VELANDRIX_TESTS_BRIDGE_RECORDING_LINE_H

#include <optional>
#include <string>
#include <vector>

#include "actions/frame_line.h"

namespace velandrix::bridge {

class RecordingLine : public actions::FrameLine {
  public:
    explicit RecordingLine(std::vector<actions::Bytes>& written) : written_(written) {}
    common::Result<void, std::string> Write(const actions::Bytes& bytes) override {
        written_.push_back(bytes);
        return {};
    }
    actions::Bytes Read(actions::Milliseconds) override { return {}; }

  private:
    std::vector<actions::Bytes>& written_;
};

}  // namespace velandrix::bridge

#endif
