// One camera's ONVIF operations in-process, over a line that records frames: what the PTZ node
// states for definitions that support different things, and the frames and answers of moves
// where the definitions differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include "identifiers.h"
#include "onvif_camera.h"
#include "recording_line.h"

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
    explicit Device(const char* definition, std::optional<int32_t> homePreset = std::nullopt,
                    bool lost = false, std::string snapshotUri = "") {
        CameraConfig config;
        config.name = "test";
        config.snapshotUri = std::move(snapshotUri);
        config.definition = definition;
        config.homePreset = homePreset;
        config.stateFile =
            testing::TempDir() + "velandrix_onvif_camera_" + std::to_string(getpid()) + ".presets";
        config.users = {{"operator", "pw"}};
        auto camera = std::make_unique<Camera>();
        EXPECT_TRUE(camera->LoadBuiltIn(definition, 1));
        actions::ActionOptions options;
        options.homePreset = homePreset;
        options.replyTimeout = actions::Milliseconds(20);
        auto actions = std::make_unique<actions::CameraActions>(
            std::move(camera), 1,
            std::make_shared<actions::SharedLine>(
                lost ? std::unique_ptr<actions::FrameLine>(std::make_unique<LostLine>())
                     : std::make_unique<RecordingLine>(written)),
            options);
        camera_ = std::make_unique<OnvifCamera>(config, std::move(actions), definition);
    }

    // The answer to `operation` (namespace prefix d: device, m: media, r: media2, p: PTZ), signed
    // by the user, or with `headers` in place of the signature. Nonces differ across devices: the
    // bridge keeps one store of them for every camera.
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
            " xmlns:t='http://www.onvif.org/ver10/schema'><s:Header>" +
            headers + "</s:Header><s:Body>" + operation + "</s:Body></s:Envelope>";
        return camera_->Answer(body, "127.0.0.1:80", std::chrono::system_clock::now());
    }

    std::vector<actions::Bytes> written;

  private:
    std::unique_ptr<OnvifCamera> camera_;
};

const char* const kProfile = "<p:ProfileToken>profile_1</p:ProfileToken>";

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
        {"Pelco_Pelco-D", std::nullopt, false, true, "32", "false"},
        {"Pelco_Pelco-D", 32, false, true, "32", "true"},
        {"DynaColor_DynaColor", std::nullopt, true, true, "32", "false"},
        {"Sony_Visca", std::nullopt, true, true, "64", "true"},
    };
    for (const auto& c : cases) {
        Device device(c.definition, c.homePreset);
        const OnvifAnswer nodes = device.Ask("<p:GetNodes/>");
        ASSERT_EQ(nodes.status, 200) << c.definition << nodes.body;
        EXPECT_TRUE(Has(nodes, "<tt:ContinuousPanTiltVelocitySpace>")) << c.definition;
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
              (std::vector<actions::Bytes>{{0xFF, 0x01, 0x00, 0x04, 0x3F, 0x00, 0x44}}));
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
    Device pelco("Pelco_Pelco-D");
    EXPECT_TRUE(Has(pelco.Ask(std::string("<p:AbsoluteMove>") + kProfile +
                              "<p:Position><t:PanTilt x='0' y='0'/></p:Position></p:AbsoluteMove>"),
                    "ter:SpaceNotSupported"));
    EXPECT_TRUE(pelco.written.empty());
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
        {"zoom without pan-tilt positions moves zoom alone", "Pelco_Pelco-D", "AbsoluteMove",
         "<t:PanTilt x='0.5' y='0.5'/><t:Zoom x='1'/>", 200, 1},
        {"pan-tilt alone on a camera without positions", "Pelco_Pelco-D", "AbsoluteMove",
         "<t:PanTilt x='0.5' y='0.5'/>", 400, 0},
        {"a relative move of nothing is done at once", "Pelco_Pelco-D", "RelativeMove",
         "<t:PanTilt x='0' y='0'/><t:Zoom x='0'/>", 200, 0},
        {"a relative pan-tilt on a camera without positions", "Pelco_Pelco-D", "RelativeMove",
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
