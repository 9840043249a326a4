// One camera's ONVIF operations in-process, over a line that records frames: what the PTZ node
// states for definitions that support different things, and the frames and answers of moves
// where the definitions differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "identifiers.h"
#include "onvif_camera.h"
#include "recording_line.h"
#include "simulator/virtual_camera.h"

namespace velandrix::bridge {
namespace {

// A line whose device has gone: every write fails.
class LostLine : public actions::FrameLine {
  public:
    common::Result<void, std::string> Write(const actions::Bytes&) override {
        return std::string("the device is gone");
    }
    actions::Bytes Read(actions::Milliseconds) override { return {}; }
};

class Device {
  public:
    // `line`, where given, takes the place of the recording one.
    explicit Device(const char* definition, std::optional<int32_t> homePreset = std::nullopt,
                    bool lost = false, std::string snapshotUri = "",
                    std::optional<FieldOfView> fov = std::nullopt, std::string stateFile = "",
                    std::unique_ptr<actions::FrameLine> line = nullptr) {
        CameraConfig config;
        config.fov = fov;
        config.name = "test";
        config.snapshotUri = std::move(snapshotUri);
        config.definition = definition;
        config.homePreset = homePreset;
        config.stateFile = !stateFile.empty() ? stateFile
                                              : testing::TempDir() + "velandrix_onvif_camera_" +
                                                    std::to_string(getpid()) + ".presets";
        config.users = {{"operator", "pw"}};
        auto camera = std::make_unique<Camera>();
        EXPECT_TRUE(camera->LoadBuiltIn(definition, 1));
        actions::ActionOptions options;
        options.homePreset = homePreset;
        options.replyTimeout = actions::Milliseconds(20);
        auto actions = std::make_unique<actions::CameraActions>(
            std::move(camera), 1,
            std::make_shared<actions::SharedLine>(
                line   ? std::move(line)
                : lost ? std::unique_ptr<actions::FrameLine>(std::make_unique<LostLine>())
                       : std::make_unique<RecordingLine>(written)),
            options);
        camera_ = std::make_unique<OnvifCamera>(config, std::move(actions), definition);
    }

    // The answer to `operation` (namespace prefix d: device, m: media, r: media2, p: PTZ, i:
    // imaging), signed by the user, or with `headers` in place of the signature. Nonces differ
    // across devices: the bridge keeps one store of them for every camera.
    OnvifAnswer Ask(const std::string& operation) {
        static int requests = 0;
        const std::string nonce = EncodeBase64("nonce-" + std::to_string(++requests));
        const std::string created = FormatDateTime(std::chrono::system_clock::now());
        return AskWith(
            "<Security xmlns='http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-wss-wssecurity-secext-1.0.xsd'><UsernameToken>"
            "<Username>operator</Username><Password Type='http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-wss-username-token-profile-1.0#PasswordDigest'>" +
                PasswordDigest(nonce, created, "pw") + "</Password><Nonce>" + nonce +
                "</Nonce><Created>" + created + "</Created></UsernameToken></Security>",
            operation);
    }
    OnvifAnswer AskWith(const std::string& headers, const std::string& operation) {
        const std::string body =
            "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'"
            " xmlns:d='http://www.onvif.org/ver10/device/wsdl'"
            " xmlns:p='http://www.onvif.org/ver20/ptz/wsdl'"
            " xmlns:m='http://www.onvif.org/ver10/media/wsdl'"
            " xmlns:r='http://www.onvif.org/ver20/media/wsdl'"
            " xmlns:i='http://www.onvif.org/ver20/imaging/wsdl'"
            " xmlns:t='http://www.onvif.org/ver10/schema'><s:Header>" +
            headers + "</s:Header><s:Body>" + operation + "</s:Body></s:Envelope>";
        return camera_->Answer(body, "127.0.0.1:80", std::chrono::system_clock::now());
    }
    OnvifCamera& Onvif() { return *camera_; }

    // The recording line writes here through a reference, so this vector has to outlive the
    // camera. It is declared before camera_ and therefore destroyed after it. Moving it elsewhere
    // in the class or moving a Device to another place would leave the line with a dangling
    // reference.
    std::vector<actions::Bytes> written;

  private:
    std::unique_ptr<OnvifCamera> camera_;
};

// The element has the PTZ prefix, so it suits PTZ operations only. The media request further below
// spells out its own.
const char* const kProfile = "<p:ProfileToken>profile_1</p:ProfileToken>";

// A plain search in the answer's text, so the expected strings depend on the "tt" prefix and on
// how attributes are quoted.
bool Has(const OnvifAnswer& answer, const std::string& text) {
    return answer.body.find(text) != std::string::npos;
}

TEST(PtzNode, StatesOnlyWhatTheDefinitionSupports) {
    const struct {
        const char* definition;
        std::optional<int32_t> homePreset;
        bool absolutePanTilt;
        bool absoluteZoom;
        const char* presets;
        const char* home;
    } cases[] = {
        {"Pelco_Pelco-D", std::nullopt, true, true, "32", "false"},
        {"Pelco_Pelco-D", 32, true, true, "32", "true"},
        {"DynaColor_DynaColor", std::nullopt, true, true, "32", "false"},
        {"Sony_Visca", std::nullopt, true, true, "64", "true"},
    };
    for (const auto& c : cases) {
        Device device(c.definition, c.homePreset);
        const OnvifAnswer nodes = device.Ask("<p:GetNodes/>");
        ASSERT_EQ(nodes.status, 200) << c.definition << nodes.body;
        EXPECT_TRUE(Has(nodes, "<tt:ContinuousPanTiltVelocitySpace>")) << c.definition;
        EXPECT_TRUE(Has(nodes,
                        "<tt:PanTiltSpeedSpace><tt:URI>http://www.onvif.org/ver10/tptz/"
                        "PanTiltSpaces/GenericSpeedSpace</tt:URI><tt:XRange><tt:Min>0"))
            << c.definition;
        EXPECT_EQ(Has(nodes, "<tt:AbsolutePanTiltPositionSpace>"), c.absolutePanTilt)
            << c.definition;
        EXPECT_EQ(Has(nodes, "<tt:RelativePanTiltTranslationSpace>"), c.absolutePanTilt)
            << c.definition;
        EXPECT_EQ(Has(nodes, "<tt:AbsoluteZoomPositionSpace>"), c.absoluteZoom) << c.definition;
        EXPECT_TRUE(Has(nodes, std::string("<tt:MaximumNumberOfPresets>") + c.presets))
            << c.definition;
        EXPECT_TRUE(Has(nodes, std::string("<tt:HomeSupported>") + c.home)) << c.definition;
        // The configuration names the same spaces as its defaults.
        const OnvifAnswer configuration = device.Ask("<p:GetConfigurations/>");
        EXPECT_EQ(Has(configuration, "DefaultAbsolutePantTiltPositionSpace"), c.absolutePanTilt)
            << c.definition;
    }
}

TEST(ContinuousMove, ZeroVelocitiesStopOnlyAxesThatMove) {
    Device device("Pelco_Pelco-D");
    // Zoom 0 beside a pan: Pelco-D's one stop would end the pan as well, so none is sent.
    ASSERT_EQ(device
                  .Ask(std::string("<p:ContinuousMove>") + kProfile +
                       "<p:Velocity><t:PanTilt x='-1' y='0'/><t:Zoom x='0'/></p:Velocity>"
                       "</p:ContinuousMove>")
                  .status,
              200);
    EXPECT_EQ(device.written,
              (std::vector<actions::Bytes>{{0xFF, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x04}}));
    // PanTilt 0 while the pan moves stops it.
    ASSERT_EQ(device
                  .Ask(std::string("<p:ContinuousMove>") + kProfile +
                       "<p:Velocity><t:PanTilt x='0' y='0'/></p:Velocity></p:ContinuousMove>")
                  .status,
              200);
    EXPECT_EQ(device.written.back(), (actions::Bytes{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
    const OnvifAnswer status =
        device.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>");
    EXPECT_TRUE(Has(status, "<tt:PanTilt>IDLE</tt:PanTilt>")) << status.body;
    EXPECT_FALSE(Has(status, "<tt:Position>")) << status.body;  // no position without one
}

// A preset or home recalled while a continuous move waits for its Timeout ends that move: the
// timeout's stop would cut the recall short.
// A ContinuousMove whose timeout stops it after 0.1 s; its HTTP status.
int PanForATenthOfASecond(Device& device) {
    return device
        .Ask(std::string("<p:ContinuousMove>") + kProfile +
             "<p:Velocity><t:PanTilt x='-1' y='0'/></p:Velocity>"
             "<p:Timeout>PT0.1S</p:Timeout></p:ContinuousMove>")
        .status;
}

TEST(ContinuousMove, APresetOrHomeRecalledEndsItsTimeout) {
    for (const std::string& recall :
         {std::string("<p:GotoPreset>") + kProfile +
              "<p:PresetToken>1</p:PresetToken></p:GotoPreset>",
          std::string("<p:GotoHomePosition>") + kProfile + "</p:GotoHomePosition>"}) {
        Device device("Pelco_Pelco-D", 1);
        ASSERT_EQ(device
                      .Ask(std::string("<p:SetPreset>") + kProfile +
                           "<p:PresetToken>1</p:PresetToken></p:SetPreset>")
                      .status,
                  200);
        ASSERT_EQ(PanForATenthOfASecond(device), 200);
        const OnvifAnswer recalled = device.Ask(recall);
        ASSERT_EQ(recalled.status, 200) << recalled.body;
        const size_t frames = device.written.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(device.written.size(), frames) << recall;
    }
}

// The page's and MQTT's absolute moves go the same way as ONVIF's: a pending timeout's stop does
// not cut them short.
TEST(ContinuousMove, AnAbsoluteMoveFromAnyDoorEndsItsTimeout) {
    Device device("Pelco_Pelco-D", 1);
    ASSERT_EQ(PanForATenthOfASecond(device), 200);
    actions::AbsoluteTarget target;
    target.pan = 90.0f;
    target.tilt = 10.0f;
    ASSERT_TRUE(device.Onvif().MoveAbsolutely(target));
    const size_t frames = device.written.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(device.written.size(), frames);
}

TEST(AbsoluteMove, GenericPositionsAndTheirFaults) {
    Device device("DynaColor_DynaColor");
    const OnvifAnswer moved =
        device.Ask(std::string("<p:AbsoluteMove>") + kProfile +
                   "<p:Position><t:PanTilt x='0.5' y='-1'/></p:Position></p:AbsoluteMove>");
    ASSERT_EQ(moved.status, 200) << moved.body;
    // Without a reply the status states the last target.
    const OnvifAnswer status =
        device.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>");
    EXPECT_TRUE(Has(status, "<tt:PanTilt x=\"0.5\" y=\"-1\"")) << status.body;

    const struct {
        std::string position;
        const char* subcode;
    } faults[] = {
        {"<t:PanTilt x='1.5' y='0'/>", "ter:InvalidArgVal"},
        {"<t:PanTilt x='0' y='nan'/>", "ter:InvalidArgVal"},
        {"<t:Zoom x='-0.1'/>", "ter:InvalidArgVal"},
        {"<t:PanTilt x='0' y='0' space='http://example.com/degrees'/>", "ter:SpaceNotSupported"},
        {"", "ter:InvalidArgVal"},
    };
    for (const auto& fault : faults) {
        const OnvifAnswer answer =
            device.Ask(std::string("<p:AbsoluteMove>") + kProfile + "<p:Position>" +
                       fault.position + "</p:Position></p:AbsoluteMove>");
        EXPECT_EQ(answer.status, 400) << fault.position;
        EXPECT_TRUE(Has(answer, fault.subcode)) << fault.position << answer.body;
    }
    Device samsung("Samsung_Samsung");
    EXPECT_TRUE(
        Has(samsung.Ask(std::string("<p:AbsoluteMove>") + kProfile +
                        "<p:Position><t:PanTilt x='0' y='0'/></p:Position></p:AbsoluteMove>"),
            "ter:SpaceNotSupported"));
    EXPECT_TRUE(samsung.written.empty());
}

// A status from a line that is lost is a fault, never the last position read or moved to.
TEST(GetStatus, ALostLineIsAFaultRatherThanAStalePosition) {
    Device device("DynaColor_DynaColor", std::nullopt, true);
    const OnvifAnswer status =
        device.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>");
    EXPECT_EQ(status.status, 500) << status.body;
    EXPECT_TRUE(Has(status, "ter:Action")) << status.body;
    EXPECT_TRUE(Has(status, "the device is gone")) << status.body;
    EXPECT_FALSE(Has(status, "<tt:Position>"));
}

// Names go out again in XML: only well-formed UTF-8 is stored. A state file that cannot be
// written is the bridge's fault, named, never a name already taken.
TEST(SetPreset, BadNamesAreRefusedAndAnUnwritableStateFileIsTheBridgesFault) {
    Device device("DynaColor_DynaColor");
    const auto setPreset = [](const std::string& name) {
        return std::string("<p:SetPreset>") + kProfile + "<p:PresetName>" + name +
               "</p:PresetName></p:SetPreset>";
    };
    for (const char* name :
         {"\xFF\xFE", "caf\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        const OnvifAnswer refused = device.Ask(setPreset(name));
        EXPECT_EQ(refused.status, 400) << name;
        EXPECT_TRUE(Has(refused, "ter:InvalidArgVal") && Has(refused, "ter:InvalidPresetName"))
            << refused.body;
    }
    EXPECT_EQ(device.Ask(setPreset("caf\xC3\xA9")).status, 200);
    EXPECT_FALSE(
        Has(device.Ask(std::string("<p:GetPresets>") + kProfile + "</p:GetPresets>"), "\xFF"));

    const std::string unwritable = "/nonexistent-velandrix-folder/presets";
    Device readOnly("DynaColor_DynaColor", std::nullopt, false, "", std::nullopt, unwritable);
    const OnvifAnswer failed = readOnly.Ask(setPreset("door"));
    EXPECT_EQ(failed.status, 500) << failed.body;
    EXPECT_TRUE(Has(failed, "ter:Action") && Has(failed, unwritable)) << failed.body;
    EXPECT_FALSE(Has(failed, "ter:PresetExist")) << failed.body;
}

// Clients add every axis to every move (Zoom x=0 beside a pan): axes given as 0 in a relative
// move, and axes the camera lacks, are left out; a move on missing axes alone is the client's.
TEST(Moves, AxesGivenAsZeroOrMissingAreLeftOut) {
    const auto move = [](const char* operation, const std::string& vectors) {
        const char* holder = std::string(operation) == "ContinuousMove" ? "Velocity"
                             : std::string(operation) == "AbsoluteMove" ? "Position"
                                                                        : "Translation";
        return std::string("<p:") + operation + ">" + kProfile + "<p:" + holder + ">" + vectors +
               "</p:" + holder + "></p:" + operation + ">";
    };
    const struct {
        const char* rule;
        const char* definition;
        const char* operation;
        const char* vectors;
        int status;
        std::size_t frames;
    } cases[] = {
        {"Pelco-D pan-tilt positions and its zoom position are two commands", "Pelco_Pelco-D",
         "AbsoluteMove", "<t:PanTilt x='0.5' y='0.5'/><t:Zoom x='1'/>", 200, 2},
        {"pan-tilt alone on a camera without positions", "Samsung_Samsung", "AbsoluteMove",
         "<t:PanTilt x='0.5' y='0.5'/>", 400, 0},
        {"a relative move of nothing is done at once", "Pelco_Pelco-D", "RelativeMove",
         "<t:PanTilt x='0' y='0'/><t:Zoom x='0'/>", 200, 0},
        {"a relative pan-tilt on a camera without positions", "Samsung_Samsung", "RelativeMove",
         "<t:PanTilt x='0.1' y='0'/><t:Zoom x='0'/>", 400, 0},
        {"VISCA zoom has a range", "Sony_Visca", "AbsoluteMove",
         "<t:PanTilt x='0' y='0'/><t:Zoom x='0'/>", 200, 2},
        {"a continuous zoom of 0 beside a pan", "Sony_Visca", "ContinuousMove",
         "<t:PanTilt x='0.5' y='0'/><t:Zoom x='0'/>", 200, 1},
    };
    for (const auto& c : cases) {
        Device device(c.definition);
        const OnvifAnswer answer = device.Ask(move(c.operation, c.vectors));
        EXPECT_EQ(answer.status, c.status) << c.rule << answer.body;
        if (c.status == 400) {
            EXPECT_TRUE(Has(answer, "ter:SpaceNotSupported")) << c.rule << answer.body;
        }
        EXPECT_EQ(device.written.size(), c.frames) << c.rule;
    }
    // A relative move with Zoom x=0 from a known position moves pan and tilt only.
    Device visca("Sony_Visca");
    ASSERT_EQ(visca.Ask(move("AbsoluteMove", "<t:PanTilt x='0' y='0'/><t:Zoom x='0.5'/>")).status,
              200);
    const OnvifAnswer relative =
        visca.Ask(move("RelativeMove", "<t:PanTilt x='0.5' y='0'/><t:Zoom x='0'/>"));
    ASSERT_EQ(relative.status, 200) << relative.body;
    ASSERT_EQ(visca.written.size(), 4u);  // two absolute commands, the position request, one more
    EXPECT_EQ(visca.written.back()[3], 0x02);  // 81 01 06 02: pan-tilt, not zoom direct
}

TEST(Operations, FaultsForWhatTheDeviceCannotDo) {
    Device device("Pelco_Pelco-D");
    const struct {
        std::string operation;
        int status;
        const char* subcode;
    } cases[] = {
        {std::string("<p:SetHomePosition>") + kProfile + "</p:SetHomePosition>", 500,
         "ter:CannotOverwriteHome"},
        {std::string("<p:GotoHomePosition>") + kProfile + "</p:GotoHomePosition>", 500,
         "ter:NoHomePosition"},
        {std::string("<p:GotoPreset>") + kProfile +
             "<p:PresetToken>99</p:PresetToken></p:GotoPreset>",
         400, "ter:NoToken"},
        // Preset 1 is one of the definition's, but none was ever set there.
        {std::string("<p:GotoPreset>") + kProfile +
             "<p:PresetToken>1</p:PresetToken></p:GotoPreset>",
         400, "ter:NoToken"},
        {std::string("<p:RemovePreset>") + kProfile +
             "<p:PresetToken>1</p:PresetToken></p:RemovePreset>",
         400, "ter:NoToken"},
        {"<m:GetNodes/>", 500, "ter:ActionNotSupported"},  // a PTZ operation in the media namespace
        {"<m:GetStreamUri><m:ProfileToken>profile_1</m:ProfileToken></m:GetStreamUri>", 500,
         "ter:NoSource"},
        {"<p:GetNode><p:NodeToken>other</p:NodeToken></p:GetNode>", 400, "ter:NoEntity"},
        {std::string("<p:ContinuousMove>") + kProfile + "</p:ContinuousMove>", 400,
         "ter:InvalidArgVal"},
    };
    for (const auto& c : cases) {
        const OnvifAnswer answer = device.Ask(c.operation);
        EXPECT_EQ(answer.status, c.status) << c.operation;
        EXPECT_TRUE(Has(answer, c.subcode)) << c.operation << answer.body;
    }
    EXPECT_TRUE(device.written.empty());
}

// What a client reads before it logs in is answered without a token; whatever reads the
// configuration or moves the camera is not.
TEST(Authentication, OnlyPreAuthenticationOperationsAnswerWithoutAToken) {
    Device device("Sony_Visca");
    const struct {
        std::string operation;
        bool open;
    } cases[] = {
        {"<d:GetSystemDateAndTime/>", true},
        {"<d:GetCapabilities><d:Category>All</d:Category></d:GetCapabilities>", true},
        {"<d:GetServices><d:IncludeCapability>false</d:IncludeCapability></d:GetServices>", true},
        {"<d:GetWsdlUrl/>", true},
        {"<d:GetServiceCapabilities/>", true},
        {"<m:GetServiceCapabilities/>", true},
        {"<p:GetServiceCapabilities/>", true},
        {"<d:GetHostname/>", true},
        {"<d:GetEndpointReference/>", true},
        {"<d:GetDeviceInformation/>", false},
        {"<d:GetScopes/>", false},
        {"<m:GetProfiles/>", false},
        {std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>", false},
        {std::string("<p:ContinuousMove>") + kProfile +
             "<p:Velocity><t:PanTilt x='1' y='0'/></p:Velocity></p:ContinuousMove>",
         false},
    };
    for (const auto& c : cases) {
        const OnvifAnswer answer = device.AskWith("", c.operation);
        EXPECT_EQ(answer.status, c.open ? 200 : 400) << c.operation << answer.body;
        EXPECT_EQ(Has(answer, "ter:NotAuthorized"), !c.open) << c.operation;
    }
    EXPECT_TRUE(device.written.empty());
    EXPECT_TRUE(Has(device.AskWith("", "<d:GetEndpointReference/>"),
                    "<tds:GUID>" + NameUuid("test") + "</tds:GUID>"));
}

// What a client reads to learn the device: each service's capabilities, in GetServices when
// asked, and GetCapabilities by category.
TEST(Capabilities, EachServiceStatesItsOwnAndCategoriesAreKept) {
    Device device("Pelco_Pelco-D");
    const struct {
        std::string operation;
        int status;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"<d:GetServiceCapabilities/>",
         200,
         {"<tds:Capabilities><tds:Network ", "UsernameToken=\"true\"", "<tds:System "},
         {}},
        {"<m:GetServiceCapabilities/>",
         200,
         {"<trt:Capabilities SnapshotUri=\"false\"", "MaximumNumberOfProfiles=\"1\""},
         {}},
        // Pelco-D has a zoom position space, so its status has a position.
        {"<p:GetServiceCapabilities/>",
         200,
         {"MoveStatus=\"true\"", "StatusPosition=\"true\"", "Reverse=\"false\""},
         {}},
        {"<d:GetServices><d:IncludeCapability>true</d:IncludeCapability></d:GetServices>",
         200,
         {"</tds:XAddr><tds:Capabilities><tds:Capabilities>",
          "<tds:Capabilities><tptz:Capabilities "},
         {}},
        {"<d:GetServices><d:IncludeCapability>false</d:IncludeCapability></d:GetServices>",
         200,
         {"<tds:Namespace>http://www.onvif.org/ver20/ptz/wsdl</tds:Namespace>"},
         {"<tds:Capabilities>"}},
        {"<d:GetCapabilities><d:Category>PTZ</d:Category></d:GetCapabilities>",
         200,
         {"<tt:PTZ><tt:XAddr>http://127.0.0.1:80/onvif/ptz_service</tt:XAddr>"},
         {"<tt:Device>", "<tt:Media>"}},
        {"<d:GetCapabilities><d:Category>Media</d:Category><d:Category>Device</d:Category>"
         "</d:GetCapabilities>",
         200,
         {"<tt:Device>", "<tt:Media>"},
         {"<tt:PTZ>"}},
        {"<d:GetCapabilities><d:Category>All</d:Category></d:GetCapabilities>",
         200,
         {"<tt:Device>", "<tt:Media>", "<tt:PTZ>"},
         {}},
        {"<d:GetCapabilities><d:Category>Events</d:Category></d:GetCapabilities>",
         500,
         {"ter:ActionNotSupported", "ter:NoSuchService"},
         {}},
        {"<d:GetCapabilities><d:Category>Teleport</d:Category></d:GetCapabilities>",
         400,
         {"ter:InvalidArgVal"},
         {}},
    };
    for (const auto& c : cases) {
        const OnvifAnswer answer = device.Ask(c.operation);
        EXPECT_EQ(answer.status, c.status) << c.operation << answer.body;
        for (const std::string& text : c.present) {
            EXPECT_TRUE(Has(answer, text)) << c.operation << " lacks " << text << answer.body;
        }
        for (const std::string& text : c.absent) {
            EXPECT_FALSE(Has(answer, text)) << c.operation << " has " << text;
        }
    }
}

// Both media services describe the one profile and its configurations; snapshots come from
// snapshot_uri, and without one GetSnapshotUri is a fault as GetStreamUri is without stream_uri.
TEST(Media, BothServicesDescribeTheOneProfile) {
    Device device("Sony_Visca", std::nullopt, false, "http://127.0.0.1/stage.jpg");
    Device bare("Sony_Visca");
    const std::string profile = "<m:ProfileToken>profile_1</m:ProfileToken>";
    const std::string profile2 = "<r:ProfileToken>profile_1</r:ProfileToken>";
    const struct {
        Device& device;
        std::string operation;
        int status;
        std::string present;
    } cases[] = {
        {device, "<m:GetSnapshotUri>" + profile + "</m:GetSnapshotUri>", 200,
         "<tt:Uri>http://127.0.0.1/stage.jpg</tt:Uri>"},
        {bare, "<m:GetSnapshotUri>" + profile + "</m:GetSnapshotUri>", 500, "ter:NoSource"},
        {device, "<m:GetSnapshotUri><m:ProfileToken>x</m:ProfileToken></m:GetSnapshotUri>", 400,
         "ter:NoProfile"},
        {device, "<m:GetVideoSourceConfigurations/>", 200,
         "<trt:Configurations token=\"video_source_config_1\">"},
        {device,
         "<m:GetVideoSourceConfiguration><m:ConfigurationToken>video_source_config_1"
         "</m:ConfigurationToken></m:GetVideoSourceConfiguration>",
         200, "<tt:SourceToken>video_source_1</tt:SourceToken>"},
        {device,
         "<m:GetVideoEncoderConfiguration><m:ConfigurationToken>other</m:ConfigurationToken>"
         "</m:GetVideoEncoderConfiguration>",
         400, "ter:NoConfig"},
        {device, "<m:GetVideoEncoderConfigurations/>", 200, "<tt:Encoding>H264</tt:Encoding>"},
        {device,
         "<m:GetCompatibleVideoEncoderConfigurations>" + profile +
             "</m:GetCompatibleVideoEncoderConfigurations>",
         200, "<trt:Configurations token=\"video_encoder_config_1\">"},
        {device,
         "<m:GetCompatibleVideoSourceConfigurations>" + profile +
             "</m:GetCompatibleVideoSourceConfigurations>",
         200, "<trt:Configurations token=\"video_source_config_1\">"},
        {device, "<m:GetServiceCapabilities/>", 200, "SnapshotUri=\"true\""},
        {bare, "<r:GetServiceCapabilities/>", 200, "<tr2:Capabilities SnapshotUri=\"false\""},
        {device, "<r:GetProfiles><r:Type>All</r:Type></r:GetProfiles>", 200,
         "<tr2:PTZ token=\"ptz_config_1\">"},
        {device, "<r:GetProfiles><r:Token>other</r:Token></r:GetProfiles>", 400, "ter:NoProfile"},
        {device, "<r:GetStreamUri><r:Protocol>RTSP</r:Protocol>" + profile2 + "</r:GetStreamUri>",
         500, "ter:NoSource"},
        {device, "<r:GetSnapshotUri>" + profile2 + "</r:GetSnapshotUri>", 200,
         "<tr2:Uri>http://127.0.0.1/stage.jpg</tr2:Uri>"},
        {device, "<r:GetVideoSourceConfigurations/>", 200,
         "<tr2:Configurations token=\"video_source_config_1\">"},
        {device,
         "<r:GetVideoEncoderConfigurations>" + profile2 + "</r:GetVideoEncoderConfigurations>", 200,
         "<tt:Quality>5</tt:Quality></tr2:Configurations>"},
        {device, "<d:GetServices><d:IncludeCapability>false</d:IncludeCapability></d:GetServices>",
         200, "<tds:XAddr>http://127.0.0.1:80/onvif/media2_service</tds:XAddr>"},
    };
    for (const auto& c : cases) {
        const OnvifAnswer answer = c.device.Ask(c.operation);
        EXPECT_EQ(answer.status, c.status) << c.operation << answer.body;
        EXPECT_TRUE(Has(answer, c.present)) << c.operation << " lacks " << c.present << answer.body;
    }
}

}  // namespace
}  // namespace velandrix::bridge

namespace velandrix::bridge {
namespace {

const char* const kSource = "<i:VideoSourceToken>video_source_1</i:VideoSourceToken>";

std::string Imaging(const std::string& operation, const std::string& inner = "") {
    return "<i:" + operation + ">" + kSource + inner + "</i:" + operation + ">";
}

std::string FocusMode(const char* mode) {
    return Imaging("SetImagingSettings",
                   std::string("<i:ImagingSettings><t:Focus><t:AutoFocusMode>") + mode +
                       "</t:AutoFocusMode></t:Focus></i:ImagingSettings>");
}

// Focus modes by FOCUSAUTO, the exposure mode by IRISAUTO, and continuous focus moves, each
// as the definition has them.
TEST(Imaging, FocusAndIrisModesAsTheDefinitionHasThem) {
    Device visca("Sony_Visca");
    EXPECT_TRUE(Has(visca.Ask(Imaging("GetImagingSettings")),
                    "<tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode></tt:Focus>"));
    ASSERT_EQ(visca.Ask(FocusMode("MANUAL")).status, 200);
    EXPECT_EQ(visca.written.back(), (actions::Bytes{0x81, 0x01, 0x04, 0x38, 0x03, 0xFF}));
    EXPECT_TRUE(Has(visca.Ask(Imaging("GetImagingSettings")), "MANUAL</tt:AutoFocusMode>"));
    ASSERT_EQ(visca.Ask(FocusMode("AUTO")).status, 200);
    EXPECT_EQ(visca.written.back(), (actions::Bytes{0x81, 0x01, 0x04, 0x38, 0x02, 0xFF}));
    // VISCA's text has no IRISAUTO: no exposure setting, and setting one is refused.
    EXPECT_FALSE(Has(visca.Ask(Imaging("GetOptions")), "<tt:Exposure>"));
    const std::size_t sent = visca.written.size();
    const struct {
        std::string settings;
        const char* why;
    } refused[] = {
        {"<t:Exposure><t:Mode>AUTO</t:Mode></t:Exposure>", "IRISAUTO"},
        {"<t:Brightness>50</t:Brightness>", "Brightness"},
        {"<t:Focus><t:AutoFocusMode>SOMETIMES</t:AutoFocusMode></t:Focus>", "AUTO or MANUAL"},
        {"<t:Focus><t:AutoFocusMode>AUTO</t:AutoFocusMode><t:NearLimit>1</t:NearLimit></t:Focus>",
         "NearLimit"},
    };
    for (const auto& c : refused) {
        const OnvifAnswer answer = visca.Ask(Imaging(
            "SetImagingSettings", "<i:ImagingSettings>" + c.settings + "</i:ImagingSettings>"));
        EXPECT_EQ(answer.status, 400) << c.settings;
        EXPECT_TRUE(Has(answer, "ter:SettingsInvalid")) << answer.body;
        EXPECT_TRUE(Has(answer, c.why)) << answer.body;
    }
    EXPECT_EQ(visca.written.size(), sent);

    // DynaColor: IRISAUTO 1 (automatic exposure) and no manual one.
    Device dynacolor("DynaColor_DynaColor");
    EXPECT_TRUE(Has(dynacolor.Ask(Imaging("GetOptions")), "<tt:Mode>AUTO</tt:Mode>"));
    ASSERT_EQ(dynacolor
                  .Ask(Imaging("SetImagingSettings",
                               "<i:ImagingSettings><t:Exposure><t:Mode>AUTO</t:Mode></t:Exposure>"
                               "</i:ImagingSettings>"))
                  .status,
              200);
    EXPECT_EQ(dynacolor.written.back(), (actions::Bytes{0x01, 0x00, 0x1D, 0x01, 0x00, 0x1D}));
    EXPECT_TRUE(Has(dynacolor.Ask(Imaging("SetImagingSettings",
                                          "<i:ImagingSettings><t:Exposure><t:Mode>MANUAL</t:Mode>"
                                          "</t:Exposure></i:ImagingSettings>")),
                    "IRISAUTO 0"));

    // Pelco-D: focus moves without FOCUSAUTO, so manual focus only, and nothing to send for it.
    Device pelco("Pelco_Pelco-D");
    EXPECT_TRUE(Has(pelco.Ask(Imaging("GetImagingSettings")), "MANUAL</tt:AutoFocusMode>"));
    EXPECT_FALSE(Has(pelco.Ask(Imaging("GetOptions")), "<tt:AutoFocusModes>AUTO"));
    EXPECT_EQ(pelco.Ask(FocusMode("MANUAL")).status, 200);
    EXPECT_TRUE(Has(pelco.Ask(FocusMode("AUTO")), "FOCUSAUTO"));
    EXPECT_TRUE(pelco.written.empty());
}

TEST(Imaging, ContinuousFocusMovesStopsAndTheirFaults) {
    Device device("Sony_Visca");
    EXPECT_TRUE(Has(device.Ask(Imaging("GetMoveOptions")),
                    "<tt:Continuous><tt:Speed><tt:Min>-1</tt:Min><tt:Max>1</tt:Max>"));
    ASSERT_EQ(device
                  .Ask(Imaging("Move",
                               "<i:Focus><t:Continuous><t:Speed>0.5</t:Speed></t:Continuous>"
                               "</i:Focus>"))
                  .status,
              200);
    EXPECT_EQ(device.written.back(), (actions::Bytes{0x81, 0x01, 0x04, 0x08, 0x02, 0xFF}));
    EXPECT_TRUE(Has(device.Ask(Imaging("GetStatus")), "<tt:MoveStatus>MOVING</tt:MoveStatus>"));
    ASSERT_EQ(device.Ask(Imaging("Stop")).status, 200);
    EXPECT_EQ(device.written.back(), (actions::Bytes{0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}));
    EXPECT_TRUE(Has(device.Ask(Imaging("GetStatus")), "<tt:MoveStatus>IDLE</tt:MoveStatus>"));

    const std::size_t sent = device.written.size();
    const struct {
        std::string request;
        const char* subcode;
    } faults[] = {
        {"<i:Move><i:VideoSourceToken>other</i:VideoSourceToken></i:Move>", "ter:NoSource"},
        {Imaging("Move", "<i:Focus><t:Absolute><t:Position>1</t:Position></t:Absolute></i:Focus>"),
         "ter:SettingsInvalid"},
        {Imaging("Move", "<i:Focus><t:Continuous><t:Speed>2</t:Speed></t:Continuous></i:Focus>"),
         "ter:SettingsInvalid"},
        {Imaging("Move"), "ter:SettingsInvalid"},
        {"<i:GetImagingSettings/>", "ter:NoSource"},
    };
    for (const auto& fault : faults) {
        const OnvifAnswer answer = device.Ask(fault.request);
        EXPECT_EQ(answer.status, 400) << fault.request;
        EXPECT_TRUE(Has(answer, fault.subcode)) << fault.request << answer.body;
    }
    EXPECT_EQ(device.written.size(), sent);
    // The service is advertised with its capabilities, and answered before authentication.
    EXPECT_TRUE(Has(device.Ask("<d:GetServices><d:IncludeCapability>true</d:IncludeCapability>"
                               "</d:GetServices>"),
                    "<timg:Capabilities ImageStabilization=\"false\""));
    EXPECT_TRUE(Has(device.Ask("<d:GetCapabilities><d:Category>Imaging</d:Category>"
                               "</d:GetCapabilities>"),
                    "/onvif/imaging_service</tt:XAddr>"));
    EXPECT_EQ(device.AskWith("", "<i:GetServiceCapabilities/>").status, 200);
}

const FieldOfView kFieldOfView{60.0f, 34.0f, 6.0f, 3.4f};

std::string FovMove(float x, float y) {
    return std::string("<p:RelativeMove>") + kProfile + "<p:Translation><t:PanTilt x='" +
           std::to_string(x) + "' y='" + std::to_string(y) +
           "' space='http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov'/>"
           "<t:Zoom x='0'/></p:Translation></p:RelativeMove>";
}

// The status until `done` holds of it, for at most 3 s.
OnvifAnswer StatusUntil(Device& device, const std::function<bool(const OnvifAnswer&)>& done) {
    OnvifAnswer status;
    for (int waited = 0; waited < 3000; waited += 10) {
        status = device.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>");
        if (done(status)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// A fraction of the picture at the current zoom: VISCA moves there absolutely, and is MOVING
// until the time of the fastest rate has passed (the recording line gives no replies).
TEST(FieldOfView, AFractionOfThePictureBecomesAnAbsoluteMoveAtTheZoom) {
    Device device("Sony_Visca", std::nullopt, false, "", kFieldOfView);
    const std::string fovSpace = "TranslationSpaceFov";
    EXPECT_TRUE(Has(device.Ask("<p:GetConfigurationOptions><p:ConfigurationToken>ptz_config_1"
                               "</p:ConfigurationToken></p:GetConfigurationOptions>"),
                    fovSpace));
    EXPECT_FALSE(Has(Device("Sony_Visca")
                         .Ask("<p:GetConfigurationOptions><p:ConfigurationToken>ptz_config_1"
                              "</p:ConfigurationToken></p:GetConfigurationOptions>"),
                     fovSpace));
    ASSERT_EQ(device
                  .Ask(std::string("<p:AbsoluteMove>") + kProfile +
                       "<p:Position><t:PanTilt x='0' y='0'/><t:Zoom x='0.5'/></p:Position>"
                       "</p:AbsoluteMove>")
                  .status,
              200);
    ASSERT_EQ(device.Ask(FovMove(0.1f, -0.05f)).status, 200);
    // At zoom 0.5 the picture is 10.978 by 6.194 degrees: 0.549 degrees right and 0.155 down,
    // of spans of 355 and 115 degrees.
    const OnvifAnswer moving =
        device.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>");
    const std::size_t at = moving.body.find("<tt:PanTilt x=\"");
    ASSERT_NE(at, std::string::npos) << moving.body;
    float x = 0;
    float y = 0;
    ASSERT_EQ(std::sscanf(moving.body.c_str() + at, "<tt:PanTilt x=\"%f\" y=\"%f\"", &x, &y), 2);
    EXPECT_NEAR(x, 0.5488866f / 177.5f, 1e-6);
    EXPECT_NEAR(y, -0.1548518f / 57.5f, 1e-6);
    EXPECT_TRUE(Has(moving, "<tt:PanTilt>MOVING</tt:PanTilt>")) << moving.body;
    // The zoom came from an unknown position: the whole range, 1 s at 100 percent a second.
    const std::string bothIdle = "<tt:PanTilt>IDLE</tt:PanTilt><tt:Zoom>IDLE</tt:Zoom>";
    const OnvifAnswer idle =
        StatusUntil(device, [&](const OnvifAnswer& status) { return Has(status, bothIdle); });
    EXPECT_TRUE(Has(idle, bothIdle)) << idle.body;
    // The field-of-view space is there only with a `fov`.
    EXPECT_TRUE(Has(Device("Sony_Visca").Ask(FovMove(0.1f, 0)), "ter:SpaceNotSupported"));
}

// Without pan-tilt positions, or before any position is known (Pelco-D here), a relative move
// is timed: the speed whose nominal rate takes at least 250 ms, then the stop.
TEST(FieldOfView, WithoutAPositionTheMoveIsTimedByTheNominalRates) {
    Device pelco("Pelco_Pelco-D", std::nullopt, false, "", kFieldOfView);
    EXPECT_TRUE(Has(pelco.Ask("<p:GetNodes/>"), "TranslationSpaceFov"));
    // At zoom wide half the picture is 15 degrees: pan byte 25 hex of 00-3F (100 x 37 / 63 =
    // 58.7 degrees a second), 255 ms.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(pelco.Ask(FovMove(0.5f, 0)).status, 200);
    EXPECT_EQ(pelco.written.back()[3], 0x02);  // pan right
    EXPECT_EQ(pelco.written.back()[4], 0x25);
    EXPECT_TRUE(Has(pelco.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>"),
                    "<tt:PanTilt>MOVING</tt:PanTilt>"));
    const OnvifAnswer idle = StatusUntil(
        pelco, [](const OnvifAnswer& status) { return Has(status, "<tt:PanTilt>IDLE"); });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(Has(idle, "<tt:PanTilt>IDLE")) << idle.body;
    EXPECT_GE(took, std::chrono::milliseconds(255));
    EXPECT_EQ(pelco.written.back(), (actions::Bytes{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));

    // Pan and tilt one after the other, each stopped; a stop of the client ends the rest.
    ASSERT_EQ(pelco.Ask(FovMove(0.1f, 0.1f)).status, 200);
    ASSERT_EQ(pelco.Ask(std::string("<p:Stop>") + kProfile + "</p:Stop>").status, 200);
    const std::size_t stopped = pelco.written.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(pelco.written.size(), stopped);

    // A generic translation with no position known yet moves for a time too.
    Device dynacolor("DynaColor_DynaColor");
    const OnvifAnswer moved =
        dynacolor.Ask(std::string("<p:RelativeMove>") + kProfile +
                      "<p:Translation><t:PanTilt x='0.1' y='0'/></p:Translation></p:RelativeMove>");
    EXPECT_EQ(moved.status, 200) << moved.body;
    EXPECT_TRUE(Has(dynacolor.Ask(std::string("<p:GetStatus>") + kProfile + "</p:GetStatus>"),
                    "<tt:PanTilt>MOVING</tt:PanTilt>"));
}

// A simulated camera on the steady clock behind a line that answers nothing, as a camera without
// position replies: it moves as the frames come, at the rates of their speed bytes.
class SimulatorLine : public actions::FrameLine {
  public:
    explicit SimulatorLine(const char* definition)
        : camera_(LoadedCamera(definition), {}, [] {
              return std::chrono::duration<double>(
                         std::chrono::steady_clock::now().time_since_epoch())
                  .count();
          }) {}
    common::Result<void, std::string> Write(const actions::Bytes& bytes) override {
        std::lock_guard<std::mutex> hold(mutex_);
        camera_.Receive(bytes.data(), bytes.size(), [](simulator::FrameEvent&&) {});
        return {};
    }
    actions::Bytes Read(actions::Milliseconds) override { return {}; }
    simulator::CameraState State() {
        std::lock_guard<std::mutex> hold(mutex_);
        return camera_.State();
    }

  private:
    static std::unique_ptr<Camera> LoadedCamera(const char* definition) {
        auto camera = std::make_unique<Camera>();
        EXPECT_TRUE(camera->LoadBuiltIn(definition, 1));
        return camera;
    }

    std::mutex mutex_;
    simulator::VirtualCamera camera_;
};

// Pelco-P has pan and tilt speed ranges but no positions: a field-of-view move is timed by the
// rate of the speed byte its velocity sends, so that the simulated camera, which moves at that
// rate, ends the distance away. Pan and tilt have no unit range, so the simulator counts 65536
// units to 360 degrees of pan and to 180 of tilt.
TEST(FieldOfView, ATimedMoveOnSpeedRangesMovesTheDistanceAsked) {
    const struct {
        float x, y;
        float pan, tilt;  // degrees at zoom wide, half the picture 30 by 17 degrees
    } moves[] = {
        {0.1f, -0.2f, 3.0f, -3.4f},   // bytes 07 and 08, each about 270 ms
        {-0.05f, 0.1f, -1.5f, 1.7f},  // back left of pan 0, where a pan without a range ends
    };
    auto owned = std::make_unique<SimulatorLine>("Pelco_Pelco-P");
    SimulatorLine& simulated = *owned;
    Device pelco("Pelco_Pelco-P", std::nullopt, false, "", kFieldOfView, "", std::move(owned));
    for (const auto& move : moves) {
        SCOPED_TRACE(testing::Message() << move.x << ", " << move.y);
        const Units from = simulated.State().position;
        ASSERT_EQ(pelco.Ask(FovMove(move.x, move.y)).status, 200);
        const OnvifAnswer idle = StatusUntil(
            pelco, [](const OnvifAnswer& status) { return Has(status, "<tt:PanTilt>IDLE"); });
        ASSERT_TRUE(Has(idle, "<tt:PanTilt>IDLE")) << idle.body;
        const simulator::CameraState to = simulated.State();
        EXPECT_FALSE(to.moving[0] || to.moving[1]);
        // Within half a degree, as a Pelco-D camera tracked by timed moves ended.
        EXPECT_NEAR((to.position.pan - from.pan) * 360.0 / 65536, move.pan, 0.5);
        EXPECT_NEAR((to.position.tilt - from.tilt) * 180.0 / 65536, move.tilt, 0.5);
    }
}

}  // namespace
}  // namespace velandrix::bridge
