// The MQTT face's parts in-process: the [mqtt] table, the command payloads (what each gives and
// the one line each bad one gets), the state's JSON and the discovery topics of a camera that
// leaves. The face itself meets a real broker in mqtt_test.py.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/config.h"
#include "mqtt_discovery.h"
#include "mqtt_payloads.h"
#include "support/temp_file.h"

namespace velandrix::bridge {
namespace {

using nlohmann::json;

// A complete camera that follows the text under test. Its [[camera]] header ends the [mqtt] table,
// and as it is valid, a failed load comes from the [mqtt] part.
const char* const kCamera =
    "[[camera]]\nname = \"lobby\"\ndefinition = \"Pelco_Pelco-D\"\nport = \"/dev/ttyUSB0\"\n"
    "onvif_port = 8080\n[[camera.user]]\nname = \"u\"\npassword = \"p\"\n";

// LoadConfig reads a path, so the text goes through a temporary file that lives until the load is
// done. The lambda takes the place of the environment: BROKER_PW is set and every other name is
// unset, whatever the machine running the tests has.
Checked<BridgeConfig> Load(const std::string& mqtt) {
    const test::TempFile file(mqtt + kCamera);
    return LoadConfig(file.Path(), [](const std::string& name) -> std::optional<std::string> {
        return name == "BROKER_PW" ? std::optional<std::string>("Broker-Secret") : std::nullopt;
    });
}

TEST(MqttConfig, AGoodTableGivesEveryKeyAndItsDefaults) {
    // The file ends in a newline and the password is expected without it. The object must outlive
    // the load, which opens the file by its path.
    const test::TempFile secret("From-File\n");
    const auto full = Load(
        "[mqtt]\nurl = \"mqtts://broker.example:8884\"\nca_file = \"/etc/ca.pem\"\n"
        "client_id = \"cid\"\nusername = \"bridge\"\npassword_file = \"" +
        secret.Path() +
        "\"\nbase_topic = \"site/cams\"\nnode = \"north\"\ndiscovery_prefix = \"\"\n");
    ASSERT_TRUE(full) << full.GetError();
    // The reference points into full, which must stay alive while it is used. The table is
    // optional, so it is dereferenced only after the load is known to have succeeded.
    const MqttConfig& mqtt = *full.Value().mqtt;
    EXPECT_EQ(mqtt.host, "broker.example");
    EXPECT_EQ(mqtt.port, 8884);
    EXPECT_TRUE(mqtt.tls);
    EXPECT_EQ(mqtt.caFile, "/etc/ca.pem");
    EXPECT_EQ(mqtt.clientId, "cid");
    EXPECT_EQ(mqtt.username, "bridge");
    EXPECT_EQ(mqtt.password, "From-File");
    EXPECT_EQ(mqtt.baseTopic, "site/cams");
    EXPECT_EQ(mqtt.node, "north");
    // An empty prefix that was given stays empty; it is not replaced by the default that a missing
    // key gets below.
    EXPECT_EQ(mqtt.discoveryPrefix, "");

    const auto plain = Load(
        "[mqtt]\nurl = \"mqtt://[::1]\"\nusername = \"b\"\npassword_env = \"BROKER_PW\"\n"
        "node = \"n1\"\n");
    ASSERT_TRUE(plain) << plain.GetError();
    const MqttConfig& defaults = *plain.Value().mqtt;
    // The brackets of an IPv6 host belong to the URL and are dropped. With no port after them, the
    // port falls back to 1883.
    EXPECT_EQ(defaults.host, "::1");
    EXPECT_EQ(defaults.port, 1883);
    EXPECT_FALSE(defaults.tls);
    EXPECT_EQ(defaults.password, "Broker-Secret");
    EXPECT_EQ(defaults.clientId, "");  // the connection makes one of the node and process
    EXPECT_EQ(defaults.baseTopic, "velandrix");
    EXPECT_EQ(defaults.discoveryPrefix, "homeassistant");
    // Without an [mqtt] table the config still loads and simply has no MQTT part.
    EXPECT_FALSE(Load("").Value().mqtt.has_value());
}

TEST(MqttConfig, EachMistakeIsOneLineAndNoSecretIsShown) {
    // Each message is a fragment that the error must contain, not the whole line. Rows hold only
    // the keys, as the loop adds the table header. Some put the secret in the text itself, in the
    // URL or as a plain password, and others reach it through BROKER_PW.
    const struct {
        std::string table;
        const char* message;
    } cases[] = {
        {"node = \"n\"\n", "[mqtt]: key \"url\" is missing"},
        {"url = \"http://h\"\n", "key \"url\" must be mqtt://HOST:PORT"},
        {"url = \"mqtt://user:Broker-Secret@h\"\n", "key \"url\" must be mqtt://HOST:PORT"},
        {"url = \"mqtt://h:99999\"\n", "key \"url\" must be mqtt://HOST:PORT"},
        {"url = \"mqtt://h/path\"\n", "key \"url\" must be mqtt://HOST:PORT"},
        {"url = \"mqtts://h\"\n", "an mqtts:// url needs key \"ca_file\""},
        {"url = \"mqtt://h\"\nca_file = \"ca.pem\"\n", "key \"ca_file\" is for an mqtts:// url"},
        {"url = \"mqtt://h\"\nusername = \"u\"\npassword = \"Broker-Secret\"\n",
         "key \"password\": give password_env or password_file"},
        {"url = \"mqtt://h\"\npassword_env = \"BROKER_PW\"\n", "a password needs key \"username\""},
        {"url = \"mqtt://h\"\nusername = \"u\"\npassword_env = \"UNSET\"\n",
         "the environment variable UNSET is not set or empty"},
        {"url = \"mqtt://h\"\nusername = \"u\"\npassword_env = \"BROKER_PW\"\n"
         "password_file = \"f\"\n",
         "give exactly one of \"password_env\", \"password_file\""},
        {"url = \"mqtt://h\"\nbase_topic = \"a/+/b\"\n", "key \"base_topic\" must be topic levels"},
        {"url = \"mqtt://h\"\nbase_topic = \"a//b\"\n", "key \"base_topic\" must be topic levels"},
        {"url = \"mqtt://h\"\ndiscovery_prefix = \"#\"\n", "key \"discovery_prefix\" must be"},
        {"url = \"mqtt://h\"\nnode = \"a/b\"\n", "key \"node\" must be letters, digits"},
        {"url = \"mqtt://h\"\nport = 1883\n", "[mqtt]: unknown key \"port\""},
    };
    for (const auto& c : cases) {
        const auto config = Load("[mqtt]\n" + c.table);
        ASSERT_FALSE(config) << c.message;
        EXPECT_NE(config.GetError().find(c.message), std::string::npos) << config.GetError();
        // One mistake is one line, so an error can be logged as it is.
        EXPECT_EQ(config.GetError().find('\n'), std::string::npos) << config.GetError();
        // Checked for every row, so an error that quoted the offending URL or password value would
        // fail here.
        EXPECT_EQ(config.GetError().find("Broker-Secret"), std::string::npos) << config.GetError();
    }
}

// The upper limits for absolute positions: pan and tilt in degrees, zoom in percent. A pan of 360
// is accepted and 361 is refused.
const Degrees kSpans{360, 90, 100};

TEST(MqttPayloads, GoodCommandsGiveTheirFields) {
    // Zoom is given as 0, which is not the same as leaving it out: zoomGiven must still be true.
    // The value -0.5 has an exact float form, so it can be compared for equality.
    const auto move = ReadMqttCommand(MqttAction::kMove, R"({"pan":-0.5,"zoom":0})", kSpans);
    ASSERT_TRUE(move) << move.GetError();
    EXPECT_EQ(move.Value().velocity.pan, -0.5f);
    EXPECT_TRUE(move.Value().panTiltGiven);
    EXPECT_TRUE(move.Value().zoomGiven);
    EXPECT_EQ(move.Value().timeout, kDefaultMqttMoveTimeout);  // a lost client stops it
    // A timeout in the payload replaces the default and is counted in milliseconds.
    EXPECT_EQ(ReadMqttCommand(MqttAction::kMove, R"({"tilt":1,"timeout_ms":250})", kSpans)
                  .Value()
                  .timeout.count(),
              250);
    // Going to a preset takes a bare number, while setting one takes an object, because it can
    // carry a name too.
    EXPECT_EQ(ReadMqttCommand(MqttAction::kPresetGoto, "7", kSpans).Value().preset, 7);
    const auto named =
        ReadMqttCommand(MqttAction::kPresetSet, R"({"number":3,"name":"door"})", kSpans);
    ASSERT_TRUE(named) << named.GetError();
    EXPECT_EQ(named.Value().preset, 3);
    EXPECT_EQ(named.Value().presetName, "door");
    // Pan sits at the top of its range and tilt at the bottom, so both ends are shown to be
    // allowed.
    const auto absolute =
        ReadMqttCommand(MqttAction::kAbsolute, R"({"pan":360,"tilt":0,"zoom":50})", kSpans);
    ASSERT_TRUE(absolute) << absolute.GetError();
    // The target's axes are optional, since a command may give only some of them, so they are
    // dereferenced here.
    EXPECT_EQ(*absolute.Value().target.pan, 360);
    EXPECT_EQ(*absolute.Value().target.zoom, 50);
    EXPECT_EQ(ReadMqttCommand(MqttAction::kFocus, R"({"velocity":-1})", kSpans).Value().lens, -1);
    // Stop ignores its payload altogether: empty, an object, plain text and a byte that is not
    // valid UTF-8 all work.
    for (const char* anything : {"", "{}", "STOP", "\xff"}) {
        EXPECT_TRUE(ReadMqttCommand(MqttAction::kStop, anything, kSpans))
            << "a stop is never refused";
    }
    // Home accepts an empty payload but, unlike stop, not just any text: the next test has it
    // refuse "now".
    EXPECT_TRUE(ReadMqttCommand(MqttAction::kHome, "", kSpans));
}

TEST(MqttPayloads, EachBadPayloadGetsOneLine) {
    // In the raw strings, \n is a JSON escape, so the key "a\nb" holds a real newline once parsed.
    // It is shown as "a?b", which keeps the error on one line. Several rows sit just past a limit:
    // timeouts of 0 and 600001 against a range of 1 to 600000, or a pan of 361 against 360. Others
    // have the wrong type, such as "0.5" in quotes or true, which are not taken as numbers.
    const struct {
        MqttAction action;
        std::string payload;
        const char* message;
    } cases[] = {
        {MqttAction::kMove, "", "give a JSON object"},
        {MqttAction::kMove, "[1]", "give a JSON object"},
        {MqttAction::kMove, "{\"pan\":", "give a JSON object"},
        {MqttAction::kMove, "{}", "give pan, tilt or zoom"},
        {MqttAction::kMove, R"({"pan":1.5})", "pan, tilt and zoom are numbers from -1 to 1"},
        {MqttAction::kMove, R"({"pan":"0.5"})", "pan, tilt and zoom are numbers from -1 to 1"},
        {MqttAction::kMove, R"({"pan":true})", "pan, tilt and zoom are numbers from -1 to 1"},
        {MqttAction::kMove, R"({"pan":0.5,"speed":1})", "unknown key \"speed\""},
        {MqttAction::kMove, R"({"pan":0.5,"a\nb":1})", "unknown key \"a?b\""},
        {MqttAction::kMove, R"({"pan":0.5,"timeout_ms":0})", "timeout_ms must be a whole number"},
        {MqttAction::kMove, R"({"pan":0.5,"timeout_ms":1.5})", "timeout_ms must be a whole"},
        {MqttAction::kMove, R"({"pan":0.5,"timeout_ms":600001})", "from 1 to 600000"},
        {MqttAction::kMove, "{\"pan\":0.5,\"x\":\"" + std::string(5000, 'a') + "\"}",
         "larger than 4 KiB"},
        {MqttAction::kPresetGoto, "", "give a preset number"},
        {MqttAction::kPresetGoto, "3.5", "give a preset number"},
        {MqttAction::kPresetGoto, "-1", "give a preset number"},
        {MqttAction::kPresetGoto, "\"3\"", "give a preset number"},
        {MqttAction::kPresetClear, R"({"number":3})", "give a preset number"},
        {MqttAction::kPresetSet, R"({"number":3,"name":4})", "name is a string"},
        {MqttAction::kPresetSet, R"({"name":"door"})", "give a preset number"},
        {MqttAction::kAbsolute, R"({"pan":10})", "give pan and tilt together"},
        {MqttAction::kAbsolute, R"({"pan":361,"tilt":0})", "pan must be a number from 0 to 360"},
        {MqttAction::kAbsolute, R"({"zoom":-1})", "zoom must be a number from 0 to 100"},
        {MqttAction::kAbsolute, "{}", "give pan and tilt (degrees), zoom (percent) or both"},
        {MqttAction::kFocus, R"({"velocity":2})", "velocity is a number from -1 to 1"},
        {MqttAction::kIris, "0.5", "give a JSON object"},
        {MqttAction::kHome, "now", "give an empty payload or {}"},
    };
    for (const auto& c : cases) {
        const auto command = ReadMqttCommand(c.action, c.payload, kSpans);
        // Stops before GetError is read from a command that was accepted.
        ASSERT_FALSE(command) << c.payload;
        EXPECT_NE(command.GetError().find(c.message), std::string::npos) << command.GetError();
        EXPECT_EQ(command.GetError().find('\n'), std::string::npos) << command.GetError();
    }
}

TEST(MqttPayloads, TheStateSaysWhereThePositionComesFrom) {
    // A fresh state knows no position, so those fields are null rather than 0, which would be a
    // real position. Both sides are parsed first, so key order and spacing do not matter, but an
    // extra or missing key fails.
    MqttState state;
    EXPECT_EQ(json::parse(MqttStateJson(state)),
              json::parse(R"({"pan":null,"tilt":null,"zoom":null,"units":null,"source":null,
                  "moving":{"pan_tilt":false,"zoom":false,"focus":false,"iris":false},
                  "preset":null,"line":"ok","error":null})"));
    // With no reply from the camera, the position comes from the target, and the source says so.
    state.target.zoom = 40;
    state.error = "no preset 9 in the definition";
    const json target = json::parse(MqttStateJson(state));
    EXPECT_EQ(target["source"], "target");
    EXPECT_EQ(target["zoom"], 40);
    EXPECT_EQ(target["error"], "no preset 9 in the definition");
    // The reply has a pan but no zoom, while the target's zoom of 40 is still set. Once there is a
    // reply, the whole position is taken from it, so zoom becomes null and the two sources are
    // never mixed.
    actions::Position reply;
    reply.units.pan = 401;
    reply.pan = 90.5f;
    state.reply = reply;
    state.panTiltMoving = true;
    const json read = json::parse(MqttStateJson(state));
    EXPECT_EQ(read["source"], "reply");
    // 90.5 is exact both as a float and as a double, so the comparison holds without a tolerance.
    EXPECT_EQ(read["pan"], 90.5);
    EXPECT_EQ(read["units"]["pan"], 401);
    // Units the reply did not give are null one by one, beside the pan units that it did give.
    EXPECT_EQ(read["units"]["tilt"], nullptr);
    EXPECT_EQ(read["zoom"], nullptr);  // the reply's, not the target's
    EXPECT_EQ(read["moving"]["pan_tilt"], true);
}

TEST(MqttDiscovery, ACameraThatLeftHasEveryEntityRemoved) {
    MqttConfig config;
    config.node = "north";
    // No camera is passed, only its name, which is enough to build every topic it could have had.
    // An empty retained payload makes an MQTT broker delete what it kept under that topic.
    const std::vector<RetainedMessage> gone = DiscoveryMessages(config, "gate.2", std::nullopt);
    // The count is fixed on purpose: an entity that is added but left out of the removal would
    // otherwise stay on the broker. A change to the entities has to change this number too.
    ASSERT_EQ(gone.size(), 17u);  // 12 buttons, a select, 3 sensors, a binary sensor
    for (const RetainedMessage& message : gone) {
        EXPECT_TRUE(message.payload.empty()) << message.topic;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. It is the default one, as config does not set it.
        EXPECT_EQ(message.topic.rfind("homeassistant/", 0), 0u) << message.topic;
        // The dot in "gate.2" becomes an underscore in the topic.
        EXPECT_NE(message.topic.find("/velandrix_gate_2/"), std::string::npos) << message.topic;
    }
    // Only zoom is switched on, so anything offered beyond the zoom buttons does not depend on the
    // other abilities.
    AnnouncedCamera camera;
    camera.name = "gate.2";
    camera.zoom = true;
    const std::vector<RetainedMessage> some = DiscoveryMessages(config, "gate.2", camera);
    std::vector<std::string> offered;
    for (const RetainedMessage& message : some) {
        // Messages with an empty payload remove an entity, so they are left out and only what is
        // offered remains.
        if (!message.payload.empty()) {
            offered.push_back(message.topic);
        }
    }
    // Comparing whole vectors fixes the order as well as the set of topics.
    EXPECT_EQ(offered, (std::vector<std::string>{
                           "homeassistant/button/velandrix_gate_2/zoom_in/config",
                           "homeassistant/button/velandrix_gate_2/zoom_out/config",
                           "homeassistant/binary_sensor/velandrix_gate_2/moving/config"}));
}

TEST(MqttPayloads, TheBridgeRecordReadsBack) {
    // Writing and reading must agree, including the order of the names.
    EXPECT_EQ(ReadBridgeRecord(BridgeRecordJson({"a", "b"})), (std::vector<std::string>{"a", "b"}));
    // Text that is not JSON, and a "cameras" that is no list, both give no record instead of an
    // empty one, so the caller can tell them from a bridge without cameras.
    EXPECT_FALSE(ReadBridgeRecord("offline"));
    EXPECT_FALSE(ReadBridgeRecord(R"({"cameras":3})"));
}

}  // namespace
}  // namespace velandrix::bridge
