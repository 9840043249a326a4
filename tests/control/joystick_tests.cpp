// The joystick against real definitions over a fake line, with a clock of the test's own: the
// velocity its records give, the frames it sends for them (only when they change, at most once a
// frame interval), the stops of the dead zone and of its button, and a device that goes away
// (a FIFO that its writer closes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "control/joystick.h"
#include "fake_line.h"
#include "support/simulated_state.h"

namespace velandrix::control {
namespace {

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

js_event Axis(uint8_t number, int16_t value, uint8_t flags = 0) {
    return js_event{0, value, static_cast<uint8_t>(JS_EVENT_AXIS | flags), number};
}
js_event Button(uint8_t number, int16_t value, uint8_t flags = 0) {
    return js_event{0, value, static_cast<uint8_t>(JS_EVENT_BUTTON | flags), number};
}

struct JoystickFixture : SessionFixture {
    explicit JoystickFixture(const char* definition = "PELCO_PELCO-D", JoystickLayout layout = {})
        : SessionFixture(definition), joystick(*session, layout) {}

    void Take(const js_event& event) { joystick.Take(event, now); }
    void Wait(milliseconds time) {
        now += time;
        joystick.Tick(now);
    }
    // The bytes of the frames written since the last call.
    std::vector<Bytes> Written() {
        std::vector<Bytes> written(state->written.begin() + taken, state->written.end());
        taken = state->written.size();
        return written;
    }

    JoystickControl joystick;
    TimePoint now{};
    std::size_t taken = 0;
};

// Pelco-D: byte 3 the directions (02 right, 04 left, 08 up, 10 down, 20 zoom in, 40 out), byte 4
// the pan speed, byte 5 the tilt speed, 00 to 3F (FF: the turbo pan, at full velocity only).
Bytes PelcoD(uint8_t directions, uint8_t pan, uint8_t tilt) {
    const uint8_t sum = static_cast<uint8_t>(1 + directions + pan + tilt);
    return Bytes{0xFF, 0x01, 0x00, directions, pan, tilt, sum};
}

// Whether a simulated camera is still after the frames.
bool LeftStill(const char* definition, const std::vector<Bytes>& frames) {
    const std::array<bool, 3> moving = testing::SimulatedAfter(definition, frames).moving;
    return !moving[0] && !moving[1] && !moving[2];
}

TEST(JoystickMapping, AxisPositionsBecomeVelocitiesWithADeadZoneAroundTheCentre) {
    const struct {
        int16_t position;
        float velocity;
    } cases[] = {
        {0, 0},
        {3276, 0},  // within a tenth of the travel
        {-3276, 0},
        {32767, 1},
        {-32767, -1},
        {-32768, -1},
        {16384, 0.4445f},  // (0.5 - 0.1) / 0.9: the rest of the travel scaled to 0..1
        {-6554, -0.1111f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(AxisVelocity(c.position), c.velocity, 1e-4) << c.position;
    }
}

TEST(JoystickMapping, EachAxisMovesItsWayWithASpeedByteInProportion) {
    const struct {
        js_event event;
        Bytes frame;
        const char* state;
    } cases[] = {
        {Axis(0, 16384), PelcoD(0x02, 0x1C, 0), "joystick: pan 0.44 tilt 0.00 zoom 0.00"},
        {Axis(0, -32767), PelcoD(0x04, 0xFF, 0), "joystick: pan -1.00 tilt 0.00 zoom 0.00"},
        // Pushed forward is up.
        {Axis(1, -16384), PelcoD(0x08, 0, 0x1C), "joystick: pan 0.00 tilt 0.44 zoom 0.00"},
        {Axis(1, 32767), PelcoD(0x10, 0, 0x3F), "joystick: pan 0.00 tilt -1.00 zoom 0.00"},
        {Axis(2, 20000), PelcoD(0x20, 0, 0), "joystick: pan 0.00 tilt 0.00 zoom 0.57"},
        // The state at opening is the state.
        {Axis(0, 32767, JS_EVENT_INIT), PelcoD(0x02, 0xFF, 0),
         "joystick: pan 1.00 tilt 0.00 zoom 0.00"},
        // Axes and buttons the mapping does not use move nothing.
        {Axis(3, 32767), Bytes{}, "joystick: pan 0.00 tilt 0.00 zoom 0.00"},
        {Button(1, 1), Bytes{}, "joystick: pan 0.00 tilt 0.00 zoom 0.00"},
    };
    for (const auto& c : cases) {
        JoystickFixture fixture;
        fixture.Take(c.event);
        EXPECT_EQ(fixture.Written(),
                  c.frame.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.frame})
            << c.state;
        EXPECT_EQ(fixture.joystick.State(), c.state);
    }
}

TEST(JoystickMapping, ADiagonalKeepsTheRatioOfItsAxes) {
    JoystickFixture fixture;
    fixture.Take(Axis(0, 29491));
    fixture.Wait(kJoystickFrameInterval);
    fixture.Take(Axis(1, -16384));
    // 0.89 right and 0.44 up: the tilt byte half the pan byte.
    EXPECT_EQ(fixture.Written(),
              (std::vector<Bytes>{PelcoD(0x02, 0x38, 0), PelcoD(0x0A, 0x38, 0x1C)}));
}

TEST(JoystickMapping, AnotherAxisSetsZoomAndNoneLeavesZoomAlone) {
    JoystickLayout twist;
    twist.zoom = 3;
    JoystickFixture third("PELCO_PELCO-D", twist);
    third.Take(Axis(2, 32767));
    third.Take(Axis(3, -32767));
    EXPECT_EQ(third.Written(), std::vector<Bytes>{PelcoD(0x40, 0, 0)});

    JoystickLayout none;
    none.zoom.reset();
    JoystickFixture without("PELCO_PELCO-D", none);
    without.Take(Axis(2, 32767));
    EXPECT_EQ(without.Written(), std::vector<Bytes>{});
    EXPECT_EQ(without.joystick.State(), "joystick: pan 0.00 tilt 0.00");
}

TEST(JoystickFrames, ANewFrameOnlyWhenTheFramesChangeAndAtMostOnceAnInterval) {
    JoystickFixture fixture;
    fixture.Take(Axis(0, 16384));
    EXPECT_EQ(fixture.Sent(), Strings{"VPANRIGHT 0"});
    // A position that gives the same speed byte sends nothing, also after the interval.
    fixture.Wait(kJoystickFrameInterval);
    fixture.Take(Axis(0, 16400));
    fixture.Take(Axis(1, 1000));  // tilt within the dead zone
    EXPECT_EQ(fixture.Sent(), Strings{});
    // Changes within the interval wait for its end, and then only the last one goes.
    fixture.Take(Axis(0, 20000));  // sent: the interval has passed
    fixture.Wait(milliseconds(10));
    fixture.Take(Axis(0, 24000));
    fixture.Take(Axis(0, 28000));
    ASSERT_TRUE(fixture.joystick.Due().has_value());
    EXPECT_EQ(*fixture.joystick.Due(), fixture.now + kJoystickFrameInterval - milliseconds(10));
    fixture.Wait(kJoystickFrameInterval - milliseconds(20));
    EXPECT_EQ(fixture.Written(),
              (std::vector<Bytes>{PelcoD(0x02, 0x1C, 0), PelcoD(0x02, 0x24, 0)}));
    fixture.Wait(milliseconds(10));
    EXPECT_EQ(fixture.Written(), std::vector<Bytes>{PelcoD(0x02, 0x35, 0)});
    EXPECT_FALSE(fixture.joystick.Due().has_value());
    // Another frame (a key's stop) sent since: the same position is the joystick's move again.
    ASSERT_TRUE(fixture.session->Stop(true, false));
    fixture.Wait(kJoystickFrameInterval);
    fixture.Take(Axis(0, 28000));
    EXPECT_EQ(fixture.Written(), (std::vector<Bytes>{PelcoD(0, 0, 0), PelcoD(0x02, 0x35, 0)}));
}

TEST(JoystickStops, AxesBackInTheDeadZoneStopAtOnceThroughTheTableOfMoves) {
    // Pelco-D: one stop ends every axis, so the zoom that goes on is sent again after it.
    JoystickFixture pelco;
    pelco.Take(Axis(0, 16384));
    pelco.Take(Axis(2, 32767));  // within the interval: it waits
    pelco.Wait(kJoystickFrameInterval);
    pelco.Take(Axis(0, 100));
    pelco.Wait(kJoystickFrameInterval);
    pelco.Take(Axis(2, -200));
    EXPECT_EQ(pelco.Sent(), (Strings{"VPANRIGHT 0", "VPANRIGHT+VZOOMIN 0", "PANTILTSTOP 0",
                                     "ZOOMIN 1", "ZOOMSTOP 0"}));
    EXPECT_FALSE(pelco.joystick.PanTiltMoving() || pelco.joystick.ZoomMoving());

    // VISCA: pan-tilt and zoom stop apart; a stop does not wait for the frame interval.
    JoystickFixture visca("SONY_VISCA");
    visca.Take(Axis(1, 32767));
    visca.Take(Axis(2, -32767));
    visca.Wait(kJoystickFrameInterval);
    visca.Take(Axis(1, 0));
    visca.Take(Axis(2, 0));
    EXPECT_EQ(visca.Sent(),
              (Strings{"TILTDOWN 5", "TILTDOWN 5", "ZOOMOUT 6", "PANTILTSTOP 0", "ZOOMSTOP 0"}));
    EXPECT_TRUE(LeftStill("SONY_VISCA", visca.state->written));
}

TEST(JoystickStops, TheButtonStopsEverythingUntilTheSticksAreCentred) {
    JoystickFixture fixture;
    fixture.Take(Button(0, 1, JS_EVENT_INIT));  // held at opening: no press
    fixture.Take(Axis(0, -32767));
    fixture.Take(Button(0, 1));
    EXPECT_EQ(fixture.Sent(), (Strings{"VPANLEFT 0", "PANTILTSTOP 0"}));
    EXPECT_NE(fixture.joystick.State().find("stopped by its button"), std::string::npos);
    // The stick held off the centre, or pushed again, moves nothing until every axis is centred.
    fixture.Wait(kJoystickFrameInterval);
    fixture.Take(Button(0, 0));
    fixture.Take(Axis(0, -20000));
    fixture.Take(Axis(2, 20000));
    fixture.Take(Axis(0, 0));
    EXPECT_EQ(fixture.Sent(), Strings{});
    fixture.Take(Axis(2, 0));
    fixture.Take(Axis(0, 20000));
    EXPECT_EQ(fixture.Sent(), Strings{"PANRIGHT 3"});
}

TEST(JoystickStops, AStopTheLineDidNotTakeIsSentAgainOnceTheLineIsBack) {
    JoystickFixture fixture;
    fixture.Take(Axis(0, 16384));
    fixture.state->unplugged = true;
    fixture.Take(Axis(0, 0));
    EXPECT_EQ(fixture.joystick.State(),
              "joystick: pan 0.00 tilt 0.00 zoom 0.00 (stop: line lost: fake: unplugged)");
    EXPECT_TRUE(fixture.joystick.PanTiltMoving());
    // Nothing is tried while the line is lost (the session opens it again once a second), not
    // even for a record; once it is back, the stop goes without one.
    fixture.state->unplugged = false;
    fixture.Take(Axis(0, 10));
    fixture.Wait(milliseconds(20));
    EXPECT_EQ(fixture.state->opened, 0);
    EXPECT_EQ(fixture.joystick.State(), "joystick: pan 0.00 tilt 0.00 zoom 0.00 (line lost)");
    fixture.session->Tick(fixture.now);
    fixture.now += Session::kRetryInterval;
    EXPECT_EQ(fixture.session->Tick(fixture.now), "line back: fake");
    fixture.Wait(milliseconds(20));
    EXPECT_EQ(fixture.Sent(), (Strings{"VPANRIGHT 0", "PANTILTSTOP 0"}));
    EXPECT_FALSE(fixture.joystick.PanTiltMoving());
    EXPECT_EQ(fixture.joystick.State(), "joystick: pan 0.00 tilt 0.00 zoom 0.00");
}

// A FIFO as the device: the test writes records into it, and closing it is the device going away.
struct FifoJoystick : JoystickFixture {
    FifoJoystick() {
        path = ::testing::TempDir() + "/joystick-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::unlink(path.c_str());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // never waits for a reader
        auto opened = JoystickDevice::Open(path);
        EXPECT_TRUE(opened) << path;
        device = std::make_unique<Joystick>(std::move(opened).Value(), *session, JoystickLayout{});
    }
    ~FifoJoystick() {
        if (writer >= 0) {
            ::close(writer);
        }
        ::unlink(path.c_str());
    }
    void Write(const void* bytes, std::size_t size) {
        EXPECT_EQ(::write(writer, bytes, size), static_cast<ssize_t>(size));
    }

    std::string path;
    int writer = -1;
    std::unique_ptr<Joystick> device;
};

TEST(JoystickDevice, RecordsInPartsAreReadWholeAndTheEndOfTheFileStopsTheMoves) {
    FifoJoystick fifo;
    EXPECT_FALSE(fifo.device->Serve(fifo.now));  // nothing yet, without waiting
    const js_event events[] = {Axis(0, -32767), Axis(2, 32767)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(events);
    fifo.Write(bytes, sizeof(js_event) + 3);
    EXPECT_FALSE(fifo.device->Serve(fifo.now));
    EXPECT_EQ(fifo.Sent(), Strings{"VPANLEFT 0"});
    fifo.Write(bytes + sizeof(js_event) + 3, sizeof(js_event) - 3);
    fifo.now += kJoystickFrameInterval;
    EXPECT_FALSE(fifo.device->Serve(fifo.now));
    EXPECT_EQ(fifo.Sent(), Strings{"VPANLEFT+VZOOMIN 0"});

    ::close(fifo.writer);
    fifo.writer = -1;
    EXPECT_TRUE(fifo.device->Serve(fifo.now));
    EXPECT_EQ(fifo.Sent(), Strings{"PANTILTSTOP 0"});
    EXPECT_EQ(fifo.device->Fd(), -1);
    EXPECT_EQ(fifo.device->Control().State(),
              "joystick lost: " + fifo.path + ": end of file; its moves stopped");
    EXPECT_TRUE(LeftStill("PELCO_PELCO-D", fifo.state->written));
    // Gone, it is read no more; the keys' moves go on.
    EXPECT_FALSE(fifo.device->Serve(fifo.now));
    EXPECT_TRUE(fifo.session->Move(0.5f, 0, 0));
}

TEST(JoystickDevice, TheFirstDeviceByNumberAndAPathThatCannotBeOpened) {
    std::string folder = ::testing::TempDir() + "/joysticks-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    EXPECT_EQ(JoystickDevice::FirstIn(folder), std::nullopt);
    for (const char* name : {"js10", "js2", "jsx", "js", "event0", "js3"}) {
        std::ofstream(folder + "/" + name).put('\0');
    }
    EXPECT_EQ(JoystickDevice::FirstIn(folder), folder + "/js2");
    const auto missing = JoystickDevice::Open(folder + "/js9");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.GetError(), "No such file or directory");
    const auto folderItself = JoystickDevice::Open(folder);
    ASSERT_FALSE(folderItself);
    EXPECT_EQ(folderItself.GetError(), "Is a directory");
    for (const char* name : {"js10", "js2", "jsx", "js", "event0", "js3"}) {
        std::remove((folder + "/" + name).c_str());
    }
    ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace velandrix::control
