// The configuration file: what a good one gives, and the one line each mistake gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "bridge/bridge.h"
#include "bridge/config.h"
#include "common/move_rates.h"
#include "preset_store.h"
#include "ptz_spaces.h"

namespace velandrix::bridge {
namespace {

// A file in the test's temporary folder, removed afterwards.
class TempPath {
  public:
    // The process id keeps test processes that run at the same time out of each other's files.
    // Without text no file is made, which gives a test a path where nothing exists yet.
    explicit TempPath(const std::string& name, const std::string& text = "")
        : path_(testing::TempDir() + "velandrix_bridge_" + std::to_string(getpid()) + "_" + name) {
        if (!text.empty()) {
            // The stream is a temporary: it is flushed and closed at the end of this statement, so
            // the text is on disk before the path is handed on.
            std::ofstream(path_) << text;
        }
    }
    ~TempPath() {
        std::remove(path_.c_str());
        // Also takes away a file of the same name with ".new" added, if one was left; removing a
        // file that does not exist just fails.
        std::remove((path_ + ".new").c_str());
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Complete except for a user. Keys appended right after it still belong to this camera, since a
// TOML table runs to the next header, so tests add extra keys first and [[camera.user]] last, and
// put [web] and [limits] in front.
const char* const kCamera =
    "[[camera]]\n"
    "name = \"lobby\"\n"
    "definition = \"Pelco_Pelco-D\"\n"
    "address = 3\n"
    "port = \"/dev/ttyUSB0\"\n"
    "baud = 2400\n"
    "parity = \"even\"\n"
    "onvif_port = 8080\n";

// Stands in for the process environment, so that a variable set on the machine cannot change a
// result.
std::optional<std::string> NoEnvironment(const std::string&) {
    return std::nullopt;
}

Checked<BridgeConfig> Load(const std::string& text,
                           const Environment& environment = NoEnvironment) {
    // The file is gone when Load returns, so the configuration must hold everything it read,
    // passwords included, by value.
    TempPath file("config.toml", text);
    return LoadConfig(file.Path(), environment);
}

TEST(Config, LimitsHoldForEveryListener) {
    const auto config = Load(
        "[web]\nport = 8000\n[limits]\nconnections = 32\nconnections_per_address = 4\n"
        "request_seconds = 2\nkeep_alive_seconds = 3\n" +
        std::string(kCamera) + "[[camera.user]]\nname = \"u\"\npassword = \"p\"\n");
    ASSERT_TRUE(config) << config.GetError();
    // One [limits] table serves both the camera's listener and the web listener, so both are held
    // to the same four values.
    for (const ListenerLimits& limits :
         {config.Value().cameras[0].limits, config.Value().web->limits}) {
        EXPECT_EQ(limits.connections, 32u);
        EXPECT_EQ(limits.perAddress, 4u);
        EXPECT_EQ(limits.requestTime, std::chrono::seconds(2));
        EXPECT_EQ(limits.keepAlive, std::chrono::seconds(3));
    }
}

TEST(Config, AGoodFileGivesEveryKeyAndResolvesPasswords) {
    // The file ends in a newline, as an editor would leave it, and the password read from it below
    // has none.
    TempPath secret("secret", "from-file\n");
    const auto config =
        Load("[web]\nport = 8000\n" + std::string(kCamera) +
                 "stream_uri = \"rtsp://127.0.0.5/1\"\nhome_preset = 32\n"
                 "[[camera.user]]\nname = \"a\"\npassword_env = \"LOBBY_PW\"\n"
                 "[[camera.user]]\nname = \"b\"\npassword_file = \"" +
                 secret.Path() +
                 "\"\n"
                 "[[camera]]\nname = \"gate\"\nfile = \"gate.txt\"\nudp = \"127.0.0.9:52381\"\n"
                 "visca_ip = true\nonvif_port = 8081\nlisten = \"0.0.0.0\"\n"
                 "[[camera.user]]\nname = \"c\"\npassword = \"inline\"\n",
             [](const std::string& name) {
                 // Knows a single variable, so a lookup under another name would fail the load
                 // instead of passing unnoticed.
                 return name == "LOBBY_PW" ? std::optional<std::string>("from-env") : std::nullopt;
             });
    ASSERT_TRUE(config) << config.GetError();
    ASSERT_EQ(config.Value().cameras.size(), 2u);
    const CameraConfig& lobby = config.Value().cameras[0];
    EXPECT_EQ(lobby.address, 3);
    EXPECT_EQ(lobby.line.kind, LineConfig::Kind::kSerial);
    EXPECT_EQ(lobby.line.serial.baud, 2400);
    EXPECT_EQ(lobby.line.serial.parity, 'e');
    EXPECT_EQ(lobby.listen, "127.0.0.1");
    EXPECT_EQ(*lobby.homePreset, 32);
    EXPECT_EQ(lobby.users[0].password, "from-env");
    EXPECT_EQ(lobby.users[1].password, "from-file");
    // No state file is given in the text; its name is made from the camera's name.
    EXPECT_NE(lobby.stateFile.find("lobby.presets"), std::string::npos);
    const CameraConfig& gate = config.Value().cameras[1];
    EXPECT_EQ(gate.line.kind, LineConfig::Kind::kUdp);
    EXPECT_TRUE(gate.line.viscaIp);
    EXPECT_EQ(gate.file.front(), '/');  // relative to the configuration's folder
    ASSERT_TRUE(config.Value().web);
    EXPECT_EQ(config.Value().web->port, 8000);
    EXPECT_EQ(config.Value().web->listen, "127.0.0.1");
}

TEST(Config, EachMistakeIsOneLineNamingTheCameraAndTheKey) {
    // The password is a text that occurs nowhere else, so that finding it in an error message
    // would prove that the message gave a secret away.
    const std::string user = "[[camera.user]]\nname = \"u\"\npassword = \"Secret-99\"\n";
    // Each text has one mistake and is otherwise complete, so that the message can come from that
    // mistake alone. The taken port, for instance, arises because [web] is given 8080, the
    // onvif_port of kCamera, and both listen on the default address.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"[[camera]\n", "not valid TOML"},
        {"title = 1\n", "give at least one [[camera]]"},
        {std::string(kCamera), "camera \"lobby\": give at least one [[camera.user]]"},
        {std::string(kCamera) + "adress = 1\n" + user, "camera \"lobby\": unknown key \"adress\""},
        {std::string(kCamera) + "tcp = \"h:1\"\n" + user,
         "camera \"lobby\": give exactly one of \"port\", \"tcp\", \"udp\""},
        {"[[camera]]\nname = \"x\"\nport = \"/dev/ttyS0\"\nonvif_port = 1\n" + user,
         "camera \"x\": give exactly one of \"definition\", \"file\""},
        {"[[camera]]\nname = \"x\"\ndefinition = \"Nope\"\nport = \"/dev/ttyS0\"\nonvif_port = "
         "1\n" +
             user,
         "key \"definition\": no built-in definition \"Nope\""},
        {"[[camera]]\nname = \"x\"\ndefinition = \"Sony_Visca\"\nport = \"/dev/ttyS0\"\n" + user,
         "camera \"x\": key \"onvif_port\" is missing"},
        {"[[camera]]\nname = \"x\"\ndefinition = \"Sony_Visca\"\nport = \"p\"\nonvif_port = "
         "70000\n" +
             user,
         "camera \"x\": key \"onvif_port\" must be an integer from 0 to 65535"},
        {"[[camera]]\nname = \"x\"\ndefinition = \"Sony_Visca\"\nport = \"p\"\nbaud = 1234\n"
         "onvif_port = 1\n" +
             user,
         "key \"baud\" must be one of"},
        {"[[camera]]\nname = \"x\"\ndefinition = \"Sony_Visca\"\ntcp = \"h:1\"\nbaud = 9600\n"
         "onvif_port = 1\n" +
             user,
         "key \"baud\" is for a serial port"},
        {"[[camera]]\nname = \"a/b\"\ndefinition = \"Sony_Visca\"\nport = \"p\"\nonvif_port = 1\n" +
             user,
         "key \"name\" must be letters, digits"},
        {std::string(kCamera) + "[[camera.user]]\nname = \"u\"\n",
         "give exactly one of \"password\", \"password_env\", \"password_file\""},
        {std::string(kCamera) + "[[camera.user]]\nname = \"u\"\npassword_env = \"UNSET_PW\"\n",
         "the environment variable UNSET_PW is not set or empty"},
        {std::string(kCamera) + "[[camera.user]]\nname = \"u\"\npassword = \"\"\n",
         "user \"u\" has an empty password"},
        {std::string(kCamera) + user + kCamera + user,
         "camera \"lobby\": the name is given to two cameras"},
        {std::string(kCamera) + user + user, "camera \"lobby\": user \"u\" is given twice"},
        {"[web]\nport = 1\nlisten = \"h\"\nextra = 1\n" + std::string(kCamera) + user,
         "[web]: unknown key \"extra\""},
        {"[web]\nlisten = \"h\"\n" + std::string(kCamera) + user, "[web]: key \"port\" is missing"},
        {"[web]\nport = 8080\n" + std::string(kCamera) + user,
         "camera \"lobby\": key \"onvif_port\" 8080 on 127.0.0.1 is taken"},
        {std::string(kCamera) + "fov = [60, 34, 6]\n" + user,
         "camera \"lobby\": key \"fov\" must be an array of 4 numbers above 0 and at most 179"},
        {std::string(kCamera) + "fov = [60, 34, 6, \"3\"]\n" + user, "key \"fov\" must be"},
        {std::string(kCamera) + "fov = [180, 34, 6, 3]\n" + user, "key \"fov\" must be"},
        {std::string(kCamera) + "fov = [60, 0, 6, 3]\n" + user, "key \"fov\" must be"},
        {std::string(kCamera) + "fov = [6, 3, 60, 34]\n" + user,
         "the tele field of view (the last two) must be no wider"},
        {"[limits]\nconnections = 2\n" + std::string(kCamera) + user,
         "[limits]: key \"connections\" must be an integer from 8 to 4096"},
        {"[limits]\nthreads = 2\n" + std::string(kCamera) + user,
         "[limits]: unknown key \"threads\""},
    };
    for (const auto& c : cases) {
        const auto config = Load(c.text);
        ASSERT_FALSE(config) << c.message;
        // Looks for a part of the message, since what stands around it, such as the file's path,
        // differs from run to run.
        EXPECT_NE(config.GetError().find(c.message), std::string::npos) << config.GetError();
        // An error is printed as one line, so even the parser's own report of broken TOML must not
        // bring a line break along.
        EXPECT_EQ(config.GetError().find('\n'), std::string::npos) << config.GetError();
        EXPECT_EQ(config.GetError().find("Secret-99"), std::string::npos) << config.GetError();
    }
}

TEST(PresetStore, NumbersNamesAndTheStateFile) {
    TempPath state("presets");
    {
        // The arguments are the state file, the preset numbers the camera has and the number kept
        // for home. The block ends this store before a second one reads the same file.
        PresetStore store(state.Path(), {1, 2, 3}, 1);
        // The state file does not exist yet: a first start counts as an empty store, not as an
        // error.
        ASSERT_TRUE(store.Load());
        EXPECT_EQ(store.Store(std::nullopt, "door").Value(), 2);  // 1 is reserved for home
        // An empty name is accepted and replaced: the reloaded store below shows it as "Preset 3".
        EXPECT_EQ(store.Store(std::nullopt, "").Value(), 3);
        // 2 and 3 are taken and 1, though free, is not handed out unasked, so a new preset finds
        // no number.
        EXPECT_FALSE(store.Store(std::nullopt, "gate"));  // no number left
        EXPECT_FALSE(store.Store(3, "door"));             // another preset's name
        // The state file holds one preset a line, so a line break inside a name would be read back
        // as a second entry.
        EXPECT_FALSE(store.Store(1, "a\nb"));             // a name that could forge a line
        EXPECT_TRUE(store.Store(1, "home"));              // asked for by number
        EXPECT_TRUE(store.Remove(1).Value());
        // Removing an absent preset is no error: the call succeeds and its value tells that
        // nothing was there.
        EXPECT_FALSE(store.Remove(1).Value());
    }
    // A second store on the same file sees what the first one left, without a separate save: the
    // two presets are there and the removed home is not.
    PresetStore reloaded(state.Path(), {1, 2, 3}, 1);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.Presets(), (std::map<int32_t, std::string>{{2, "door"}, {3, "Preset 3"}}));

    // Preset 7 is not among the numbers 1 to 3 given below, and the file is refused as a whole
    // instead of being loaded without that line.
    TempPath broken("broken", "7\tseven\n");
    EXPECT_FALSE(PresetStore(broken.Path(), {1, 2, 3}, std::nullopt).Load());
    // A token is a plain number of limited length: a sign, a fraction, eight digits or no digits
    // at all are refused.
    for (const char* token : {"", "x", "-1", "1.5", "12345678"}) {
        EXPECT_FALSE(PresetNumber(token)) << token;
    }
}

TEST(Config, TheFieldOfViewTakesIntegersAndFractions) {
    // TOML tells integers from fractions, so 60 and 3 arrive as another type than 33.75 and 6.5;
    // the loader must take both in one array. The order is wide horizontal, wide vertical, tele
    // horizontal, tele vertical.
    const auto config = Load(std::string(kCamera) + "fov = [60, 33.75, 6.5, 3]\n" +
                             "[[camera.user]]\nname = \"u\"\npassword = \"p\"\n");
    ASSERT_TRUE(config) << config.GetError();
    const std::optional<FieldOfView>& fov = config.Value().cameras.at(0).fov;
    ASSERT_TRUE(fov);
    EXPECT_FLOAT_EQ(fov->wideHorizontal, 60.0f);
    EXPECT_FLOAT_EQ(fov->wideVertical, 33.75f);
    EXPECT_FLOAT_EQ(fov->teleHorizontal, 6.5f);
    EXPECT_FLOAT_EQ(fov->teleVertical, 3.0f);
}

// The field of view between wide and tele: the focal length, 1 / tan(angle / 2), is linear in
// the zoom position; a field-of-view translation of 1 is half the picture.
TEST(PtzSpaces, TheFieldOfViewAtAZoomAndItsTranslations) {
    const FieldOfView fov{60.0f, 34.0f, 6.0f, 3.4f};
    // At zoom 0.25 the horizontal focal length is 1.732 + 0.25 x (19.081 - 1.732) = 6.069, and 2 x
    // atan(1 / 6.069) gives 18.71 degrees. An angle taken linearly would be 46.5.
    const struct {
        float zoom;
        float horizontal;
        float vertical;
    } fields[] = {
        {0.0f, 60.0f, 34.0f}, {0.25f, 18.712335f, 10.506148f}, {0.5f, 10.977732f, 6.194071f},
        {1.0f, 6.0f, 3.4f},   {-1.0f, 60.0f, 34.0f},  // held to wide and tele
        {2.0f, 6.0f, 3.4f}};
    for (const auto& f : fields) {
        const auto [horizontal, vertical] = FieldOfViewAt(fov, f.zoom);
        EXPECT_NEAR(horizontal, f.horizontal, 1e-4) << f.zoom;
        EXPECT_NEAR(vertical, f.vertical, 1e-4) << f.zoom;
    }
    // At zoom 0.5 the picture is 10.978 degrees wide, so a translation of 0.1 is 0.1 x 10.978 / 2
    // = 0.549 degrees. The same translation moves less the closer the zoom is to tele.
    const struct {
        float zoom, x, y, pan, tilt;
    } moves[] = {{0.0f, 1.0f, -1.0f, 30.0f, -17.0f},
                 {0.5f, 0.1f, -0.05f, 0.5488866f, -0.1548518f},
                 {1.0f, -0.5f, 0.25f, -1.5f, 0.425f}};
    for (const auto& m : moves) {
        const auto [pan, tilt] = FieldOfViewToDegrees(fov, m.zoom, m.x, m.y);
        EXPECT_NEAR(pan, m.pan, 1e-4) << m.zoom << " " << m.x;
        EXPECT_NEAR(tilt, m.tilt, 1e-4) << m.zoom << " " << m.y;
    }
}

// A timed move takes the fastest speed step whose move lasts at least 250 ms, at the nominal
// rates 5, 10, 25, 50, 100 degrees a second of steps 1 to 5.
TEST(PtzSpaces, TimedLegsPickTheFastestStepThatStaysExact) {
    const auto nominal = [](int32_t step) {
        return common::StepRate(common::NominalStepRates(), step);
    };
    EXPECT_DOUBLE_EQ(nominal(0), 0);
    EXPECT_DOUBLE_EQ(nominal(3), 25);
    // A parameter above 5 is held to the rate of step 5; it does not run past the end of the
    // table.
    EXPECT_DOUBLE_EQ(nominal(63), 100);
    // The sign gives the direction and does not count: 150 degrees at the fastest rate, 100 a
    // second, take 1500 ms.
    EXPECT_EQ(FastestMoveTime(-150.0f).count(), 1500);
    const std::vector<int32_t> five = {1, 2, 3, 4, 5};
    // 5 degrees take 200 ms at step 3, which is too short, and 500 ms at step 2. The velocity is
    // the step's place in the list over its length, 2 of 5 being 0.4. That is why step 3 of {1, 2,
    // 3} is 1.0 and parameter 2 of {2, 4} is 0.5.
    const struct {
        float distance;
        std::vector<int32_t> steps;
        int axis;
        float velocity;  // of the axis moved
        int64_t milliseconds;
    } legs[] = {
        {5.0f, five, 0, 0.4f, 500},     // step 2, 10 degrees a second
        {-20.0f, five, 1, -0.8f, 400},  // step 4, 50
        {100.0f, five, 0, 1.0f, 1000},  // step 5, 100
        {0.5f, five, 2, 0.2f, 100},     // even the slowest is shorter: step 1
        {12.5f, {1, 2, 3}, 0, 1.0f, 500},
        {10.0f, {2, 4}, 0, 0.5f, 1000},  // parameter 2 moves at 10, parameter 4 at 50
    };
    for (const auto& l : legs) {
        const std::optional<TimedLeg> leg = PlanLeg(l.distance, l.steps, std::nullopt, l.axis);
        ASSERT_TRUE(leg) << l.distance;
        EXPECT_TRUE(leg->inSteps);
        const float moved = l.axis == 0   ? leg->velocity.pan
                            : l.axis == 1 ? leg->velocity.tilt
                                          : leg->velocity.zoom;
        EXPECT_FLOAT_EQ(moved, l.velocity) << l.distance;
        EXPECT_EQ(leg->duration.count(), l.milliseconds) << l.distance;
        // The step the velocity sends moves the distance in that time.
        EXPECT_NEAR(nominal(actions::NearestStep(l.steps, std::fabs(moved))) *
                        static_cast<double>(leg->duration.count()) / 1000,
                    std::fabs(l.distance), 1e-3)
            << l.distance;
    }
    // No leg is given where none can arrive: no distance, no steps, or just step 0, whose rate is
    // 0.
    EXPECT_FALSE(PlanLeg(0.0f, five, std::nullopt, 0));
    EXPECT_FALSE(PlanLeg(3.0f, {}, std::nullopt, 0));
    EXPECT_FALSE(PlanLeg(3.0f, {0}, std::nullopt, 0));
}

// On an axis with a speed range a leg moves by a velocity, at its speed byte's share of the
// fastest nominal rate (100 x byte / highest; byte 0 of a range from 0 at half byte 1): the
// fastest byte whose move lasts at least 250 ms, never the turbo byte, else the slowest byte.
TEST(PtzSpaces, TimedLegsOnASpeedRangePickTheFastestByteThatStaysExact) {
    // The fields are the slowest byte, the fastest byte and the turbo byte, if there is one.
    const SpeedRange pelco{0x00, 0x3F, 0x40};  // Pelco-P pan
    const SpeedRange viscaPan{0x01, 0x18, std::nullopt};
    const SpeedRange viscaZoom{0, 7, std::nullopt};
    const std::vector<int32_t> five = {1, 2, 3, 4, 5};
    // For 3 degrees on the Pelco range byte 8 moves at 12.7 a second and takes 236 ms, so byte 7
    // is chosen: 100 x 7 / 63 = 11.1 a second, 270 ms. Durations are cut to whole milliseconds: 15
    // / 58.73 is 255.4 ms and gives 255.
    const struct {
        float distance;
        SpeedRange range;
        int axis;
        int32_t speedByte;  // what the leg's velocity sends
        int64_t milliseconds;
    } legs[] = {
        {15.0f, pelco, 0, 37, 255},       // 58.7 degrees a second; 38 would take 249 ms
        {-3.0f, pelco, 1, 7, 270},        // 11.1
        {200.0f, pelco, 0, 0x3F, 2000},   // the highest, not turbo: 100
        {0.1f, pelco, 0, 0, 126},         // even byte 0 is shorter: 0.79
        {0.5f, viscaPan, 0, 1, 120},      // the lowest, 4.17
        {-10.0f, viscaZoom, 2, 2, 350},   // 28.6 percent a second
        {100.0f, viscaZoom, 2, 7, 1000},  // 100
    };
    for (const auto& l : legs) {
        SCOPED_TRACE(testing::Message() << l.distance << " axis " << l.axis);
        const std::optional<TimedLeg> leg = PlanLeg(l.distance, five, l.range, l.axis);
        ASSERT_TRUE(leg);
        EXPECT_FALSE(leg->inSteps);
        const float moved = l.axis == 0   ? leg->velocity.pan
                            : l.axis == 1 ? leg->velocity.tilt
                                          : leg->velocity.zoom;
        EXPECT_EQ(moved < 0, l.distance < 0);
        // Must hold for byte 0 too: a velocity of exactly 0 means no motion, so the leg needs a
        // small one that still comes out as byte 0.
        EXPECT_GT(std::fabs(moved), 0.0f);
        // Turns the velocity back into a byte, which shows that it lands on the intended one and
        // not on a neighbour through rounding.
        EXPECT_EQ(l.range.SpeedOf(std::fabs(moved)), l.speedByte);
        // The leg moves its own axis and leaves the others at 0, or their motion would be timed by
        // a distance that is not theirs.
        EXPECT_EQ(leg->velocity.pan != 0, l.axis == 0);
        EXPECT_EQ(leg->velocity.zoom != 0, l.axis == 2);
        EXPECT_EQ(leg->duration.count(), l.milliseconds);
    }
    // A range moves a text without speed steps as well.
    EXPECT_TRUE(PlanLeg(3.0f, {}, pelco, 0));
    EXPECT_FALSE(PlanLeg(0.0f, five, pelco, 0));
}

TEST(PtzSpaces, DurationsAndTheGenericMap) {
    // P1DT1H is 86400 + 3600 seconds. Among the refused texts, P1Y has no fixed length, PT and PTS
    // lack a number, PT5 lacks its unit, and PT1H1D puts a day after the T, where only times may
    // stand.
    const struct {
        const char* text;
        int64_t milliseconds;  // -1: refused
    } durations[] = {{"PT5S", 5000}, {"PT0.25S", 250}, {"PT1M30S", 90000}, {"P1DT1H", 90000000},
                     {"PT", -1},     {"P1Y", -1},      {"-PT5S", -1},      {"PT5", -1},
                     {"PTS", -1},    {"5S", -1},       {"PT1H1D", -1}};
    for (const auto& d : durations) {
        const auto read = ParseDuration(d.text);
        EXPECT_EQ(read ? read->count() : -1, d.milliseconds) << d.text;
    }
    const Degrees spans{355.0f, 115.0f, 100.0f};
    // Pan and tilt run from -1 to 1 over their spans and zoom from 0 to 1: -1 is 0 degrees, a tilt
    // of 1 is the full 115, and a zoom of 0.5 is 50 percent.
    const actions::AbsoluteTarget degrees = GenericToDegrees({-1.0f, 1.0f, 0.5f}, spans);
    EXPECT_FLOAT_EQ(*degrees.pan, 0.0f);
    EXPECT_FLOAT_EQ(*degrees.tilt, 115.0f);
    EXPECT_FLOAT_EQ(*degrees.zoom, 50.0f);
    const actions::AbsoluteTarget back = DegreesToGeneric({177.5f, std::nullopt, 25.0f}, spans);
    EXPECT_FLOAT_EQ(*back.pan, 0.0f);
    // An axis that was not given stays absent on the way back; a 0 would read as the middle of the
    // range.
    EXPECT_FALSE(back.tilt);
    EXPECT_FLOAT_EQ(*back.zoom, 0.25f);
    // A span of 0 would be divided by, so the axis is left out instead of giving infinity or NaN.
    EXPECT_FALSE(DegreesToGeneric({1.0f, 1.0f, 1.0f}, Degrees{0, 0, 100}).pan);  // no range
    // Common parsers read "nan" and "inf" as floats, so they need refusing by name; "1x" and
    // "0x1p3z" begin with a number and have text left over.
    for (const char* bad : {"", "nan", "inf", "1x", "0x1p3z"}) {
        EXPECT_FALSE(ReadGenericNumber(bad)) << bad;
    }
}

// An address the definition cannot carry is found before the line is opened, as the CLI finds
// it: a configuration error that names the camera, the key and the range.
TEST(Config, AnAddressTheDefinitionCannotCarryIsAConfigurationError) {
    // Filled in by hand, without LoadConfig, so the check on trial is the one in Bridge::Start.
    CameraConfig camera;
    camera.name = "stage";
    camera.definition = "Sony_Visca";
    camera.address = 9;
    // Opening this path would fail, so a start that went to the line first would report a line
    // error instead of the address.
    camera.line.where = "/nonexistent/tty";
    camera.users = {{"operator", "pw"}};
    BridgeConfig config;
    config.cameras = {camera};
    std::ostringstream log;
    const auto started = Bridge::Start(config, BridgeOptions{false, 0, false}, log);
    ASSERT_FALSE(started);
    // Tells a mistake in the configuration from a failure while starting, so that a caller can
    // treat the two differently.
    EXPECT_TRUE(started.GetError().configuration);
    EXPECT_EQ(started.GetError().message,
              "camera \"stage\": key \"address\": 9 is outside the addresses Sony_Visca carries "
              "(1-7)");
}

}  // namespace
}  // namespace velandrix::bridge
