// Handles on many threads at once: sixteen threads, each with its own handle, load different
// definitions (built in and from files) and build commands, conversions and reply decodes in a
// loop. Every answer must equal the one a single thread gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "interface/ptz_interface.h"

namespace {

using Source = CPTZInterface::Source;
using Answers = std::vector<uint8_t>;

struct Workload {
    Source source;
    std::string nameOrPath;
};

std::string DefinitionFile(const char* name) {
    return std::string(VELANDRIX_DEFINITIONS_DIR) + "/" + name + ".txt";
}

// Sixteen definitions, so that every thread starts on one of its own: every check-byte rule,
// pass-through texts, command type 1, text commands, absolute templates and reply frames.
std::vector<Workload> Workloads() {
    return {
        {Source::kBuiltIn, "PELCO_PELCO-D"},
        {Source::kBuiltIn, "pelco_pelco-p-v2"},
        {Source::kBuiltIn, "DYNACOLOR_DYNACOLOR"},
        {Source::kBuiltIn, "DM-4404_DYNACOLOR"},
        {Source::kBuiltIn, "SONY_VISCA"},
        {Source::kBuiltIn, "GE_KALATEL"},
        {Source::kBuiltIn, "EYEVIEW_EYEVIEW-V1"},
        {Source::kBuiltIn, "TOA_TOA"},
        {Source::kBuiltIn, "VIDEOTEC_MACRO"},
        {Source::kBuiltIn, "PANASONIC_PANASONIC"},
        {Source::kBuiltIn, "NICECAM_NICECAM"},
        {Source::kBuiltIn, "LILIN_LILIN"},
        {Source::kBuiltIn, "VCL_VCL"},
        {Source::kFile, DefinitionFile("DYNACOLOR_DYNACOLOR")},
        {Source::kFile, DefinitionFile("KAMPRO_V2")},
        {Source::kFile, DefinitionFile("SAMSUNG_SAMSUNG")},
    };
}

// Received bytes: the three DynaColor reply frames after a noise byte, then noise.
const uint8_t kReply[] = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                          0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32, 0x81,
                          0x01, 0x06, 0x12, 0xFF, 0x90, 0x50, 0x00, 0x01, 0x02, 0xFF};

class Recorder {
  public:
    void Result(bool done) { answers_.push_back(done ? 1 : 0); }
    void Bytes(bool done, const uint8_t* bytes, int32_t length) {
        Result(done);
        if (done) {
            Integer(length);
            answers_.insert(answers_.end(), bytes, bytes + length);
        }
    }
    void Integer(int32_t value) { Raw(&value, sizeof value); }
    void Float(float value) { Raw(&value, sizeof value); }
    Answers Take() { return std::move(answers_); }

  private:
    void Raw(const void* value, std::size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        answers_.insert(answers_.end(), bytes, bytes + size);
    }
    Answers answers_;
};

void AskCommands(CPTZInterface& h, Recorder& out) {
    uint8_t buffer[1024];
    int32_t length = 0;
    for (int32_t id = 2; id <= 40; ++id) {
        for (int32_t parameter = 0; parameter <= 3; ++parameter) {
            for (int32_t address : {1, 5}) {
                out.Bytes(h.GetCommand(id, address, parameter, 0, buffer, &length), buffer, length);
            }
        }
    }
    for (const char* name : {"ZOOMSPEED", "FOCUSAUTO", "SETABSOLUTEZ"}) {
        out.Bytes(h.GetCommandByName(name, 3, 1, 0, buffer, &length), buffer, length);
    }
}

void AskPositions(CPTZInterface& h, Recorder& out) {
    for (float degrees : {0.0f, 45.0f, 90.0f, 180.0f, 359.0f}) {
        int32_t units[3] = {};
        h.DegreeToUnit(degrees, degrees / 4, degrees / 3.6f, &units[0], &units[1], &units[2]);
        for (int32_t unit : units) {
            out.Integer(unit);
        }
    }
    for (int32_t unit : {-8178, 0, 123, 801, 1600}) {
        float values[3] = {};
        h.UnitToDegree(unit, unit, unit / 40, &values[0], &values[1], &values[2]);
        for (float value : values) {
            out.Float(value);
        }
    }
    uint8_t buffer[128];
    int32_t length = 0;
    for (const char* name : {"SETABSOLUTEPTZ", "SETABSOLUTEPT", "SETABSOLUTEZ"}) {
        out.Bytes(h.GetAbsoluteCommand(name, 0, 0, 1, 180.0f, 45.0f, 50.0f, buffer, &length),
                  buffer, length);
        out.Bytes(h.GetAbsoluteCommandByUnit(name, 0, 1, 0, 801, 123, 19, buffer, &length), buffer,
                  length);
    }
    out.Bytes(h.GetRequestCommand(0, buffer, &length), buffer, length);
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        int32_t units[3] = {-1, -1, -1};
        out.Result(h.GetUnitsFromBuffer(kReply + from, static_cast<int32_t>(sizeof kReply - from),
                                        &units[0], &units[1], &units[2]));
        for (int32_t unit : units) {
            out.Integer(unit);
        }
    }
    char list[300];
    uint32_t size = sizeof list;
    out.Result(h.EnumerateFunctions(list, &size));
    out.Bytes(true, reinterpret_cast<const uint8_t*>(list), static_cast<int32_t>(size));
}

// Everything a handle answers after loading `workload`.
Answers AnswersAfterLoading(CPTZInterface& h, const Workload& workload) {
    Recorder out;
    out.Result(h.LoadDefinition(workload.source, 1, workload.nameOrPath));
    AskCommands(h, out);
    AskPositions(h, out);
    return out.Take();
}

TEST(Concurrency, HandlesOnSixteenThreadsAnswerAsOnOne) {
    const std::vector<Workload> workloads = Workloads();
    std::vector<Answers> expected;
    for (const Workload& workload : workloads) {
        CPTZInterface h;
        expected.push_back(AnswersAfterLoading(h, workload));
        ASSERT_EQ(expected.back().front(), 1) << workload.nameOrPath << " does not load";
    }

    // Each thread moves on to the next definition at every round, so that the same definition
    // is also loaded on several threads at once.
    constexpr std::size_t kThreads = 16;
    constexpr std::size_t kRounds = 64;
    std::atomic<bool> go{false};
    std::vector<std::vector<std::size_t>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            CPTZInterface h;
            for (std::size_t round = 0; round < kRounds; ++round) {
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
        for (std::size_t w : mismatches[t]) {
            ADD_FAILURE() << "thread " << t << " got other answers for " << workloads[w].nameOrPath;
        }
    }
}

}  // namespace
