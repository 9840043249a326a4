// One camera as an ONVIF device: the Device, Media, Media2, PTZ and Imaging operations of a SOAP
// request, each answered from the camera actions and the definition, behind WS-Security.
//
// The device has one media profile (kProfileToken) with a video source configuration, a
// video encoder configuration that describes the stream at stream_uri, and the PTZ
// configuration of its one PTZ node. The node states only the spaces the definition supports:
//   continuous pan-tilt / zoom velocity (generic -1..1)  where it has the direction functions
//   absolute pan-tilt position (generic -1..1)            where it has SETABSOLUTEPT(Z) and
//                                                         pan and tilt ranges
//   absolute zoom position (generic 0..1)                 where it has SETABSOLUTEZ or
//                                                         SETABSOLUTEPTZ and a zoom range
//   relative translations (generic)                       where the absolute ones are stated
//   relative pan-tilt translation in the field of view    with a `fov`, where pan and tilt
//                                                         move absolutely or continuously
// Generic positions map linearly onto the definition's ranges: x = -1 is the lower end of the
// pan range (0 degrees), x = 1 the upper end (PMAXDEGREE); y likewise for tilt; zoom 0..1 is
// 0..100 percent. A relative move without a known position, or without absolute pan-tilt, is
// timed by the nominal rates of the speed steps (ptz_spaces.h); MoveStatus follows it, and an
// absolute move until its target is reached.
#ifndef VELANDRIX_BRIDGE_ONVIF_CAMERA_H
#define VELANDRIX_BRIDGE_ONVIF_CAMERA_H

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "actions/camera_actions.h"
#include "bridge/config.h"
#include "move_timer.h"
#include "preset_store.h"
#include "ptz_spaces.h"
#include "soap.h"
#include "ws_security.h"

namespace velandrix::bridge {

constexpr const char* kProfileToken = "profile_1";
constexpr const char* kVideoSourceToken = "video_source_1";
constexpr std::chrono::seconds kDefaultMoveTimeout{10};
constexpr std::chrono::seconds kMaxMoveTimeout{600};
// An absolute move counts as moving for the time the fastest nominal rate gives and this
// margin; where the definition has position replies, until they show the target, but at most
// kReplySafety longer.
constexpr std::chrono::milliseconds kSettleMargin{500};
constexpr std::chrono::seconds kReplySafety{5};

// What answering a request gives: the HTTP status and body, and for the log the operation,
// the user and the result ("ok" or the fault's innermost subcode).
struct OnvifAnswer {
    int status = 200;
    std::string body;
    std::string contentType = kSoap12Type;
    std::string operation;
    std::string user;
    std::string result;
};

// A response body element, or the fault that answers instead.
using OperationResult = actions::Outcome<std::string, SoapFault>;

class OnvifCamera {
  public:
    OnvifCamera(CameraConfig config, std::unique_ptr<actions::CameraActions> actions,
                std::string model);

    // Reads the preset names of the state file.
    Checked<bool> LoadPresets() { return presets_.Load(); }

    // `host` is the request's Host header, for the service addresses the answers give; `client`
    // the address the request came from.
    OnvifAnswer Answer(std::string_view body, const std::string& host, SystemTime now,
                       const std::string& client = "-");

    // Continuous moves and stops from either door, the ONVIF service or the page. Axes given
    // with a zero velocity that move are stopped first; the moved axes stop at `deadline` unless
    // a later move or stop of theirs comes first (no deadline: they move until stopped).
    actions::Done Drive(const actions::Velocity& move, bool panTiltGiven, bool zoomGiven,
                        std::optional<MoveTimer::Clock::time_point> deadline);
    // Stops the axes asked for that the definition can stop (an axis without a stop is not
    // moving either).
    actions::Done Halt(bool panTilt, bool zoom);

    // Presets by number with their names; storing one sends PRESETSET (without a number, under
    // the lowest free one), removing one sends PRESETCLEAR where the definition has it.
    std::map<int32_t, std::string> Presets() const { return presets_.Presets(); }
    bool IsPresetNumber(int32_t number) const { return presets_.IsNumber(number); }
    actions::Outcome<int32_t> StorePreset(std::optional<int32_t> number, const std::string& name);
    actions::Done RemovePreset(int32_t number);
    // A preset or home recalled from any door: it ends a continuous or timed pan-tilt move.
    actions::Done RecallPreset(int32_t number);
    actions::Done RecallHome();
    // An absolute move in degrees (zoom percent) from any door: it ends a continuous or timed
    // move of its axes, whose stop would cut it short.
    actions::Done MoveAbsolutely(const actions::AbsoluteTarget& degrees);

    const CameraConfig& Config() const { return config_; }
    const std::string& Model() const { return model_; }
    // The port the service listens on, once bound (onvif_port 0 picks a free one).
    void SetPort(uint16_t port) { config_.onvifPort = port; }
    actions::CameraActions& Actions() { return *actions_; }
    // urn:uuid:..., the same for the same camera name at every start.
    const std::string& EndpointReference() const { return endpoint_; }
    std::vector<std::string> Scopes() const;
    // http://HOST/onvif/device_service for a Host header (or the listening address).
    std::string DeviceServiceAddress(const std::string& host) const;

  private:
    using Operation = OperationResult (OnvifCamera::*)(const pugi::xml_node&, const std::string&);
    static const std::map<std::string, Operation>& Operations();

    // Device service
    OperationResult GetDeviceInformation(const pugi::xml_node&, const std::string&);
    OperationResult GetCapabilities(const pugi::xml_node&, const std::string& host);
    OperationResult GetServices(const pugi::xml_node&, const std::string& host);
    OperationResult GetSystemDateAndTime(const pugi::xml_node&, const std::string&);
    OperationResult GetScopes(const pugi::xml_node&, const std::string&);
    OperationResult GetDeviceServiceCapabilities(const pugi::xml_node&, const std::string&);
    OperationResult GetWsdlUrl(const pugi::xml_node&, const std::string&);
    OperationResult GetHostname(const pugi::xml_node&, const std::string&);
    OperationResult GetEndpointReference(const pugi::xml_node&, const std::string&);
    // Media service
    OperationResult GetMediaServiceCapabilities(const pugi::xml_node&, const std::string&);
    OperationResult GetProfiles(const pugi::xml_node&, const std::string&);
    OperationResult GetProfile(const pugi::xml_node& request, const std::string&);
    OperationResult GetVideoSources(const pugi::xml_node&, const std::string&);
    OperationResult GetStreamUri(const pugi::xml_node& request, const std::string&);
    OperationResult GetSnapshotUri(const pugi::xml_node& request, const std::string&);
    OperationResult GetVideoSourceConfigurations(const pugi::xml_node&, const std::string&);
    OperationResult GetVideoSourceConfiguration(const pugi::xml_node& request, const std::string&);
    OperationResult GetVideoEncoderConfigurations(const pugi::xml_node&, const std::string&);
    OperationResult GetVideoEncoderConfiguration(const pugi::xml_node& request, const std::string&);
    OperationResult GetCompatibleVideoSourceConfigurations(const pugi::xml_node& request,
                                                           const std::string&);
    OperationResult GetCompatibleVideoEncoderConfigurations(const pugi::xml_node& request,
                                                            const std::string&);
    // Media2 service
    OperationResult GetMedia2ServiceCapabilities(const pugi::xml_node&, const std::string&);
    OperationResult Media2GetProfiles(const pugi::xml_node& request, const std::string&);
    OperationResult Media2GetStreamUri(const pugi::xml_node& request, const std::string&);
    OperationResult Media2GetSnapshotUri(const pugi::xml_node& request, const std::string&);
    OperationResult Media2GetVideoSourceConfigurations(const pugi::xml_node& request,
                                                       const std::string&);
    OperationResult Media2GetVideoEncoderConfigurations(const pugi::xml_node& request,
                                                        const std::string&);
    // Imaging service
    OperationResult GetImagingServiceCapabilities(const pugi::xml_node&, const std::string&);
    OperationResult GetImagingSettings(const pugi::xml_node& request, const std::string&);
    OperationResult SetImagingSettings(const pugi::xml_node& request, const std::string&);
    OperationResult GetImagingOptions(const pugi::xml_node& request, const std::string&);
    OperationResult ImagingMove(const pugi::xml_node& request, const std::string&);
    OperationResult ImagingStop(const pugi::xml_node& request, const std::string&);
    OperationResult GetImagingMoveOptions(const pugi::xml_node& request, const std::string&);
    OperationResult GetImagingStatus(const pugi::xml_node& request, const std::string&);
    // PTZ service
    OperationResult GetPtzServiceCapabilities(const pugi::xml_node&, const std::string&);
    OperationResult GetNodes(const pugi::xml_node&, const std::string&);
    OperationResult GetNode(const pugi::xml_node& request, const std::string&);
    OperationResult GetConfigurations(const pugi::xml_node&, const std::string&);
    OperationResult GetConfiguration(const pugi::xml_node& request, const std::string&);
    OperationResult GetConfigurationOptions(const pugi::xml_node& request, const std::string&);
    OperationResult ContinuousMove(const pugi::xml_node& request, const std::string&);
    OperationResult StopOperation(const pugi::xml_node& request, const std::string&);
    OperationResult AbsoluteMove(const pugi::xml_node& request, const std::string&);
    OperationResult RelativeMove(const pugi::xml_node& request, const std::string&);
    OperationResult GetStatus(const pugi::xml_node& request, const std::string&);
    OperationResult GetPresets(const pugi::xml_node& request, const std::string&);
    OperationResult SetPresetOperation(const pugi::xml_node& request, const std::string&);
    OperationResult GotoPreset(const pugi::xml_node& request, const std::string&);
    OperationResult RemovePresetOperation(const pugi::xml_node& request, const std::string&);
    OperationResult GotoHomePosition(const pugi::xml_node& request, const std::string&);
    OperationResult SetHomePosition(const pugi::xml_node& request, const std::string&);

    std::string ServiceAddress(const std::string& host, const char* service) const;
    std::string ProfileXml(const char* element) const;
    // The Capabilities element of each service, for GetServiceCapabilities and GetServices.
    std::string MediaCapabilitiesXml() const;
    std::string Media2CapabilitiesXml() const;
    std::string PtzCapabilitiesXml() const;
    std::string ImagingCapabilitiesXml() const;
    // Whether the definition has anything the imaging service drives: focus moves, FOCUSAUTO
    // or IRISAUTO.
    bool OffersImaging() const;
    std::string NodeXml() const;
    std::string ConfigurationXml(const char* element) const;
    std::string SpacesXml() const;
    // The current position in degrees, from a position reply where the definition has one
    // (`replied`: the axes the reply held), else from the last absolute move; a fault when the
    // line is lost.
    struct PositionReading {
        actions::AbsoluteTarget degrees;
        actions::AbsoluteTarget replied;
    };
    actions::Outcome<PositionReading, SoapFault> ReadDegrees();
    // The same as generic values.
    actions::Outcome<actions::AbsoluteTarget, SoapFault> GenericPosition();
    // An absolute move to generic `generic` from generic `from` (as far as it is known).
    OperationResult MoveTo(const actions::AbsoluteTarget& generic,
                           const actions::AbsoluteTarget& from);
    // A relative move by degrees (zoom percent) from generic `from`.
    OperationResult MoveBy(const actions::AbsoluteTarget& by, const actions::AbsoluteTarget& from);
    bool OffersFieldOfViewMoves() const;
    actions::Done StartLegs(std::vector<TimedLeg> legs);
    // Only with motion_ held.
    actions::Done StartNextLeg();
    void StopExpiredMoves();
    actions::Done Recall(const std::function<actions::Done()>& go);

    // An absolute move under way: its target in degrees, and when the time of the rates ends.
    struct Awaited {
        actions::AbsoluteTarget target;
        MoveTimer::Clock::time_point until;
    };
    // A continuous move, a stop, a preset or home replaces the absolute move of these axes.
    void ForgetTargets(bool panTilt, bool zoom);
    // Only with awaiting_ held.
    bool StillMoving(std::optional<Awaited>& awaited, const actions::AbsoluteTarget& replied);

    CameraConfig config_;
    std::unique_ptr<actions::CameraActions> actions_;
    std::string model_;
    std::string endpoint_;
    Degrees spans_;
    Authenticator authenticator_;
    PresetStore presets_;
    std::mutex motion_;          // a continuous move or stop and its deadline, or a timeout's stop
    std::deque<TimedLeg> legs_;  // the legs of a timed move still to go, under motion_
    std::mutex awaiting_;
    std::optional<Awaited> awaitedPanTilt_;
    std::optional<Awaited> awaitedZoom_;
    // The focus and exposure (iris) modes last set: automatic until a client sets manual, as
    // cameras start.
    std::atomic<bool> focusAuto_{true};
    std::atomic<bool> irisAuto_{true};
    MoveTimer timer_;
};

// The fault for an action that did not happen.
SoapFault ActionFault(const actions::ActionError& error);

}  // namespace velandrix::bridge

#endif
