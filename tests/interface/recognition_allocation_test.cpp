// Recognising the frames of variable-speed lines takes no memory from the heap once the reader
// is built: a simulator or a watcher reads a line at any rate. The frames of Samsung's and
// Panasonic's velocities and bytes that make no frame (a wrong check byte, noise) are read in
// turn. The process's global operator new counts every allocation, so this test is a program of
// its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/allocation_counter.h"
#include "interface/camera.h"
#include "interface/variable_lines.h"

namespace velandrix {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(NoAllocation, VariableSpeedFramesRecognised) {
    for (const char* name : {"SAMSUNG_SAMSUNG", "PANASONIC_PANASONIC"}) {
        SCOPED_TRACE(name);
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        const VariableLineReader reader(camera);
        std::vector<Bytes> frames;
        for (const Velocity& velocity :
             {Velocity{-0.37f, 0, 0}, Velocity{0.5f, 0.25f, 0}, Velocity{0, -0.9f, 0}}) {
            frames.push_back(camera.VelocityFrames(3, velocity)->frames[0].ToVector());
        }
        Bytes wrong = frames[0];
        wrong.back() ^= 0x40;
        const Bytes noise(32, 0x55);
        const std::size_t before = test::Allocations();
        std::size_t found = 0;
        for (int i = 0; i < 100; ++i) {
            for (const Bytes& frame : frames) {
                found += reader.Match(frame.data(), frame.size()).has_value();
            }
            found += reader.Match(wrong.data(), wrong.size()).has_value();
            found += reader.Match(noise.data(), noise.size()).has_value();
            found += reader.CouldBegin(frames[1].data(), frames[1].size() - 1);
        }
        EXPECT_EQ(test::Allocations() - before, 0u);
        EXPECT_EQ(found, 100 * (frames.size() + 1)) << "every frame and start found, none else";
    }
}

}  // namespace
}  // namespace velandrix
