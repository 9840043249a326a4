// A transport line for the control tests: it records what is written, answers each write with
// the replies queued for it, and can be made to fail as a line unplugged does. The lines that
// its opener opens again share the record.
#ifndef VELANDRIX_TESTS_CONTROL_FAKE_LINE_H
#define VELANDRIX_TESTS_CONTROL_FAKE_LINE_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "actions/reopening_line.h"
#include "control/session.h"

namespace velandrix::control {

struct FakeLineState {
    std::vector<Bytes> written;
    std::deque<Bytes> replyToEachWrite;  // repeated for every write
    std::deque<Bytes> readable;
    bool unplugged = false;  // writes and reads fail
    bool opens = true;       // the opener succeeds
    int opened = 0;          // times the opener was called
};

class FakeLine final : public transport::Line {
  public:
    explicit FakeLine(std::shared_ptr<FakeLineState> state) : state_(std::move(state)) {}

    transport::Result<void> Write(const Bytes& bytes, transport::Duration) override {
        if (state_->unplugged) {
            return transport::Error{transport::ErrorKind::kSystem, "fake: unplugged"};
        }
        state_->written.push_back(bytes);
        state_->readable.insert(state_->readable.end(), state_->replyToEachWrite.begin(),
                                state_->replyToEachWrite.end());
        return {};
    }
    transport::Result<Bytes> Read(transport::Duration, const transport::StopFlag*) override {
        if (state_->unplugged) {
            return transport::Error{transport::ErrorKind::kSystem, "fake: unplugged"};
        }
        if (state_->readable.empty()) {
            return transport::Error{transport::ErrorKind::kTimeout, "fake: nothing"};
        }
        Bytes bytes = state_->readable.front();
        state_->readable.pop_front();
        return bytes;
    }
    void Close() override {}
    std::string Name() const override { return "fake"; }

  private:
    std::shared_ptr<FakeLineState> state_;
};

// A session of a built-in definition, or of a definition text, over a fake line, opened again
// every `retryInterval` once lost.
struct SessionFixture {
    explicit SessionFixture(const char* definition,
                            Milliseconds retryInterval = Session::kRetryInterval) {
        // A definition text starts with a section; anything else is a built-in name.
        Open(
            [definition](Camera& camera) {
                return definition[0] == '[' ? camera.LoadText(definition, 1)
                                            : camera.LoadBuiltIn(definition, 1);
            },
            definition, retryInterval);
    }
    SessionFixture(const std::string& text, const char* label) {
        Open([&text](Camera& camera) { return camera.LoadText(text); }, label,
             Session::kRetryInterval);
    }

    template <typename Load>
    void Open(const Load& load, const char* label, Milliseconds retryInterval) {
        auto actionsCamera = std::make_unique<Camera>();
        auto menuCamera = std::make_unique<Camera>();
        EXPECT_TRUE(load(*actionsCamera) && load(*menuCamera)) << label;
        std::shared_ptr<FakeLineState> shared = state;
        actions::LineOpener opener =
            [shared]() -> transport::Result<std::unique_ptr<transport::Line>> {
            ++shared->opened;
            if (!shared->opens) {
                return transport::Error{transport::ErrorKind::kSystem, "fake: no such device"};
            }
            shared->unplugged = false;
            return std::unique_ptr<transport::Line>(std::make_unique<FakeLine>(shared));
        };
        session = std::make_unique<Session>(
            std::move(actionsCamera), std::move(menuCamera), 1,
            std::make_unique<actions::ReopeningLine>(std::make_unique<FakeLine>(state), opener),
            label, retryInterval);
    }

    // "FUNCTION PARAMETER" of each frame sent since the last call.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const SentFrame& frame : session->Frames()) {
            if (frame.number > seen) {
                sent.push_back(frame.function + " " + std::to_string(frame.parameter));
            }
        }
        seen = session->FramesSent();
        return sent;
    }

    std::shared_ptr<FakeLineState> state = std::make_shared<FakeLineState>();
    std::unique_ptr<Session> session;
    uint64_t seen = 0;
};

}  // namespace velandrix::control

#endif
