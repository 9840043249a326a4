// Handles on many threads at once: sixteen threads, each with its own handle, load different
// definitions (built in and from files) and build commands, conversions and reply decodes in a
// loop. Every answer must equal the one a single thread gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interface/camera.h"

namespace {

using velandrix::Camera;
using Answers = std::vector<uint8_t>;

// Both loaders have the same signature, so a member pointer lets built-in names and file paths
// share one table. The string owns its text, as a path is put together at run time.
struct Workload {
    bool (Camera::*load)(std::string_view, int32_t);
    std::string nameOrPath;
};

std::string DefinitionFile(const char* name) {
    return std::string(VELANDRIX_DEFINITIONS_DIR) + "/" + name + ".txt";
}

// Sixteen definitions, so that every thread starts on one of its own: every check-byte rule,
// pass-through texts, command type 1, text commands, absolute templates and reply frames.
std::vector<Workload> Workloads() {
    // The number of entries matches the number of threads below. DYNACOLOR_DYNACOLOR appears
    // twice, built in and from its file, so both ways of loading it run side by side.
    return {
        {&Camera::LoadBuiltIn, "PELCO_PELCO-D"},
        {&Camera::LoadBuiltIn, "pelco_pelco-p-v2"},
        {&Camera::LoadBuiltIn, "DYNACOLOR_DYNACOLOR"},
        {&Camera::LoadBuiltIn, "DM-4404_DYNACOLOR"},
        {&Camera::LoadBuiltIn, "SONY_VISCA"},
        {&Camera::LoadBuiltIn, "GE_KALATEL"},
        {&Camera::LoadBuiltIn, "EYEVIEW_EYEVIEW-V1"},
        {&Camera::LoadBuiltIn, "TOA_TOA"},
        {&Camera::LoadBuiltIn, "VIDEOTEC_MACRO"},
        {&Camera::LoadBuiltIn, "PANASONIC_PANASONIC"},
        {&Camera::LoadBuiltIn, "NICECAM_NICECAM"},
        {&Camera::LoadBuiltIn, "LILIN_LILIN"},
        {&Camera::LoadBuiltIn, "VCL_VCL"},
        {&Camera::LoadFile, DefinitionFile("DYNACOLOR_DYNACOLOR")},
        {&Camera::LoadFile, DefinitionFile("KAMPRO_V2")},
        {&Camera::LoadFile, DefinitionFile("SAMSUNG_SAMSUNG")},
    };
}

// Received bytes: the three DynaColor reply frames after a noise byte, then noise.
const uint8_t kReply[] = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                          0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32, 0x81,
                          0x01, 0x06, 0x12, 0xFF, 0x90, 0x50, 0x00, 0x01, 0x02, 0xFF};

// Flattens answers of every kind into one byte sequence, so that a whole run is compared with a
// single `!=`.
class Recorder {
  public:
    void Result(bool done) { answers_.push_back(done ? 1 : 0); }
    // A refusal is a single 0. A frame of 7 bytes takes 12: a 1, four for the length and the frame
    // itself. The length keeps neighbouring answers apart, so bytes cannot move from one to the
    // next unnoticed.
    void Frame(const std::optional<velandrix::Frame>& frame) {
        Result(frame.has_value());
        if (frame) {
            Integer(static_cast<int32_t>(frame->size()));
            answers_.insert(answers_.end(), frame->begin(), frame->end());
        }
    }
    void Text(const std::string& text) {
        Integer(static_cast<int32_t>(text.size()));
        answers_.insert(answers_.end(), text.begin(), text.end());
    }
    void Integer(int32_t value) { Raw(&value, sizeof value); }
    void Float(float value) { Raw(&value, sizeof value); }
    Answers Take() { return std::move(answers_); }

  private:
    // Copies the value as it lies in memory. Byte order does not matter, since both sides come
    // from the same process, and floats are compared bit for bit, with no tolerance.
    void Raw(const void* value, std::size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        answers_.insert(answers_.end(), bytes, bytes + size);
    }
    Answers answers_;
};

// 39 ids with 4 parameters and 2 addresses make 312 questions. Ids that a definition lacks are
// asked as well, because a refusal is an answer that must not vary either.
void AskCommands(Camera& h, Recorder& out) {
    for (int32_t id = 2; id <= 40; ++id) {
        for (int32_t parameter = 0; parameter <= 3; ++parameter) {
            for (int32_t address : {1, 5}) {
                out.Frame(h.Command(id, address, parameter));
            }
        }
    }
    for (const char* name : {"ZOOMSPEED", "FOCUSAUTO", "SETABSOLUTEZ"}) {
        out.Frame(h.Command(name, 3, 1));
    }
}

void AskPositions(Camera& h, Recorder& out) {
    for (float degrees : {0.0f, 45.0f, 90.0f, 180.0f, 359.0f}) {
        // The divisors keep the three axes in step: 180 gives tilt 45 and zoom 50, the target also
        // used for the absolute commands below.
        const velandrix::Units units = h.ToUnits({degrees, degrees / 4, degrees / 3.6f});
        for (int32_t unit : {units.pan, units.tilt, units.zoom}) {
            out.Integer(unit);
        }
    }
    for (int32_t unit : {-8178, 0, 123, 801, 1600}) {
        // Zoom gets a smaller number by integer division: 801 / 40 is 20, and -8178 / 40 is -204.
        const velandrix::Degrees degrees = h.ToDegrees({unit, unit, unit / 40});
        for (float value : {degrees.pan, degrees.tilt, degrees.zoom}) {
            out.Float(value);
        }
    }
    for (const char* name : {"SETABSOLUTEPTZ", "SETABSOLUTEPT", "SETABSOLUTEZ"}) {
        out.Frame(h.Absolute(name, {180.0f, 45.0f, 50.0f}, {0, true, true}));
        out.Frame(h.AbsoluteByUnits(name, {801, 123, 19}, {0, false, false}));
    }
    out.Frame(h.PositionRequest(0));
    // Offset 0 starts at the noise byte, 1 at the pan frame and 7 at the tilt frame, where the pan
    // frame is already gone. A missing axis is recorded as -1.
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        const velandrix::ReplyUnits units = h.Reply(kReply + from, sizeof kReply - from);
        for (const std::optional<int32_t>& unit : {units.pan, units.tilt, units.zoom}) {
            out.Integer(unit.value_or(-1));
        }
    }
    out.Text(h.GroupListText());
}

// Everything a handle answers after loading `workload`.
Answers AnswersAfterLoading(Camera& h, const Workload& workload) {
    Recorder out;
    // The load result goes in first; the test relies on that when it reads front() to see whether
    // the definition loaded.
    out.Result((h.*workload.load)(workload.nameOrPath, 1));
    AskCommands(h, out);
    AskPositions(h, out);
    return out.Take();
}

TEST(Concurrency, HandlesOnSixteenThreadsAnswerAsOnOne) {
    const std::vector<Workload> workloads = Workloads();
    std::vector<Answers> expected;
    for (const Workload& workload : workloads) {
        // A new camera for each expected answer, while a thread keeps one camera through all its
        // rounds. Anything left over from the definition before would therefore show up as a
        // mismatch.
        Camera h;
        expected.push_back(AnswersAfterLoading(h, workload));
        ASSERT_EQ(expected.back().front(), 1) << workload.nameOrPath << " does not load";
    }

    // Each thread moves on to the next definition at every round, so that the same definition
    // is also loaded on several threads at once.
    constexpr std::size_t kThreads = 16;
    // Sixty-four rounds over sixteen definitions: each thread loads each of them four times.
    constexpr std::size_t kRounds = 64;
    // Holds the threads back until the last one exists; otherwise the first could be far ahead
    // before the others start.
    std::atomic<bool> go{false};
    // Each thread appends to its own element, and the outer vector is not resized while they run,
    // so no lock is needed. The results are read only after the joins.
    std::vector<std::vector<std::size_t>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it; everything else is shared
        // by reference and outlives the threads, which are joined before the test returns.
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            Camera h;
            for (std::size_t round = 0; round < kRounds; ++round) {
                // Thread 3 in round 14 takes (3 + 14) % 16 = 1. Threads are not kept in step after
                // the start, so they drift and meet on the same definition.
                const std::size_t w = (t + round) % workloads.size();
                if (AnswersAfterLoading(h, workloads[w]) != expected[w]) {
                    mismatches[t].push_back(w);
                }
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < kThreads; ++t) {
        // Failures are reported here, from the main thread, with the thread and the definition
        // named.
        for (std::size_t w : mismatches[t]) {
            ADD_FAILURE() << "thread " << t << " got other answers for " << workloads[w].nameOrPath;
        }
    }
}

}  // namespace
