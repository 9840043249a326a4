/*
 * Answers one camera's ONVIF requests and ends its timed moves. Answer reads the SOAP body, checks
 * the user unless the operation is open to all, finds the handler by namespace and name, and wraps
 * the handler's element or fault in an envelope. Apart from requests, the timer calls
 * StopExpiredMoves, which stops the axes whose time is up and starts the next leg. That work
 * shares actions_ and legs_ with the other moves and is done with motion_ held. The address
 * functions build the URLs that clients are told to use.
 */
#include "onvif_camera.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "identifiers.h"

namespace velandrix::bridge {
namespace {

// The namespaces are compared as exact strings and form the first half of each key in
// Operations(), so a request has to carry precisely this text to reach a handler.
constexpr const char* kDeviceNamespace = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kMediaNamespace = "http://www.onvif.org/ver10/media/wsdl";
// Media2 is a service of its own beside Media: both have a GetProfiles, and only the namespace
// tells which handler answers.
constexpr const char* kMedia2Namespace = "http://www.onvif.org/ver20/media/wsdl";
constexpr const char* kPtzNamespace = "http://www.onvif.org/ver20/ptz/wsdl";
constexpr const char* kImagingNamespace = "http://www.onvif.org/ver20/imaging/wsdl";

// A Host header that can stand in a URL as it is: a name or address and an optional port.
bool IsPlainHost(const std::string& host) {
    // The empty test is needed because all_of is true for an empty range. The character set leaves
    // out slashes, spaces, quotes and angle brackets, which would change the URL or the XML around
    // it, yet lets "[::1]:8080" through. The cast is needed since isalnum is undefined for
    // negative char values.
    return !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
               c == '[' || c == ']';
    });
}

// The operations that ONVIF answers before authentication: what a client reads to learn how
// to talk to the device (its clock for WS-Security, its services and their capabilities).
bool IsPreAuthentication(const SoapRequest& request) {
    // An operation added to Operations() needs a user unless its name is added here as well.
    // GetDeviceInformation and GetScopes, for example, are not in the set and need one.
    static const std::set<std::string> device = {
        "GetSystemDateAndTime", "GetCapabilities", "GetServices",         "GetServiceCapabilities",
        "GetWsdlUrl",           "GetHostname",     "GetEndpointReference"};
    if (request.operationNamespace == kDeviceNamespace) {
        return device.count(request.operationName) != 0;
    }
    // Outside the device service this one name is open under any namespace. With an unknown
    // namespace it still finds no handler and ends as ActionNotSupported.
    return request.operationName == "GetServiceCapabilities";
}

// The last subcode is the most specific one. The empty test guards back(), which is undefined on
// an empty vector.
std::string InnermostSubcode(const SoapFault& fault) {
    return fault.subcodes.empty() ? fault.code : fault.subcodes.back();
}

}  // namespace

// A bad argument is the client's mistake and becomes a Sender fault; the other kinds are Receiver
// faults, as the request itself was in order. The action's own message is passed on as the reason.
SoapFault ActionFault(const actions::ActionError& error) {
    switch (error.kind) {
        case actions::ActionErrorKind::kBadArgument:
            return SenderFault({"ter:InvalidArgVal"}, error.message);
        case actions::ActionErrorKind::kUnsupported:
            return ReceiverFault({"ter:ActionNotSupported"}, error.message);
        case actions::ActionErrorKind::kLine:
        // The two line failures share the general fault after the switch. With each kind listed
        // and no default, a compiler can warn when a new kind is added.
        case actions::ActionErrorKind::kNoReply:
            break;
    }
    return ReceiverFault({"ter:Action"}, error.message);
}

// Members are set up in the order the class declares them, so config_ and actions_ are filled
// before endpoint_, spans_ and presets_ read them; the parameters are moved from by then and must
// not be used. `actions` must not be null, since Spans() is called on it at once. timer_ is
// declared last because its callback uses motion_, legs_ and actions_: it is made after them and
// destroyed before them.
OnvifCamera::OnvifCamera(CameraConfig config, std::unique_ptr<actions::CameraActions> actions,
                         std::string model)
    : config_(std::move(config)),
      actions_(std::move(actions)),
      model_(std::move(model)),
      endpoint_(NameUuid(config_.name)),
      spans_(actions_->Spans()),
      authenticator_(config_.users),
      presets_(config_.stateFile, actions_->PresetNumbers(), config_.homePreset),
      timer_([this] { StopExpiredMoves(); }) {}

// A timed move's next leg starts once the last one has stopped.
void OnvifCamera::StopExpiredMoves() {
    // Locked before TakeExpired, so that a move setting its deadline under motion_ cannot come
    // between taking the expired axes and stopping them, which would stop the new move.
    // StartNextLeg needs the lock too.
    std::lock_guard<std::mutex> hold(motion_);
    const MoveTimer::Axes expired = timer_.TakeExpired();
    // With no axis expired, nothing is sent and no leg is started, so a leg still running is left
    // to finish.
    if (expired.panTilt || expired.zoom) {
        if (!actions_->Stop(expired.panTilt, expired.zoom)) {
            // After a failed stop the axis may still be turning, so the remaining legs would start
            // from an unknown position. Emptying the queue drops them. The result of the next leg
            // is ignored, as a timer callback has no caller to report it to.
            legs_.clear();
        }
        (void)StartNextLeg();
    }
}

// Maps "namespace name" to the member function that answers. The namespace has to be part of the
// key because services share names: Stop is StopOperation for PTZ and ImagingStop for imaging, and
// GetServiceCapabilities has a handler for each of the five services. Answer builds its key with
// the same single space; a different separator on either side would make each lookup fail.
const std::map<std::string, OnvifCamera::Operation>& OnvifCamera::Operations() {
    // Built at the first call and shared by all cameras, which works because the entries are
    // pointers to members and not bound to one object.
    static const std::map<std::string, Operation> operations = {
        {std::string(kDeviceNamespace) + " GetDeviceInformation",
         &OnvifCamera::GetDeviceInformation},
        {std::string(kDeviceNamespace) + " GetCapabilities", &OnvifCamera::GetCapabilities},
        {std::string(kDeviceNamespace) + " GetServices", &OnvifCamera::GetServices},
        {std::string(kDeviceNamespace) + " GetSystemDateAndTime",
         &OnvifCamera::GetSystemDateAndTime},
        {std::string(kDeviceNamespace) + " GetScopes", &OnvifCamera::GetScopes},
        {std::string(kDeviceNamespace) + " GetWsdlUrl", &OnvifCamera::GetWsdlUrl},
        {std::string(kDeviceNamespace) + " GetServiceCapabilities",
         &OnvifCamera::GetDeviceServiceCapabilities},
        {std::string(kMediaNamespace) + " GetServiceCapabilities",
         &OnvifCamera::GetMediaServiceCapabilities},
        {std::string(kPtzNamespace) + " GetServiceCapabilities",
         &OnvifCamera::GetPtzServiceCapabilities},
        {std::string(kDeviceNamespace) + " GetHostname", &OnvifCamera::GetHostname},
        {std::string(kDeviceNamespace) + " GetEndpointReference",
         &OnvifCamera::GetEndpointReference},
        {std::string(kMediaNamespace) + " GetProfiles", &OnvifCamera::GetProfiles},
        {std::string(kMediaNamespace) + " GetProfile", &OnvifCamera::GetProfile},
        {std::string(kMediaNamespace) + " GetVideoSources", &OnvifCamera::GetVideoSources},
        {std::string(kMediaNamespace) + " GetStreamUri", &OnvifCamera::GetStreamUri},
        {std::string(kMediaNamespace) + " GetSnapshotUri", &OnvifCamera::GetSnapshotUri},
        {std::string(kMediaNamespace) + " GetVideoSourceConfigurations",
         &OnvifCamera::GetVideoSourceConfigurations},
        {std::string(kMediaNamespace) + " GetVideoSourceConfiguration",
         &OnvifCamera::GetVideoSourceConfiguration},
        {std::string(kMediaNamespace) + " GetVideoEncoderConfigurations",
         &OnvifCamera::GetVideoEncoderConfigurations},
        {std::string(kMediaNamespace) + " GetVideoEncoderConfiguration",
         &OnvifCamera::GetVideoEncoderConfiguration},
        {std::string(kMediaNamespace) + " GetCompatibleVideoSourceConfigurations",
         &OnvifCamera::GetCompatibleVideoSourceConfigurations},
        {std::string(kMediaNamespace) + " GetCompatibleVideoEncoderConfigurations",
         &OnvifCamera::GetCompatibleVideoEncoderConfigurations},
        {std::string(kMedia2Namespace) + " GetServiceCapabilities",
         &OnvifCamera::GetMedia2ServiceCapabilities},
        {std::string(kMedia2Namespace) + " GetProfiles", &OnvifCamera::Media2GetProfiles},
        {std::string(kMedia2Namespace) + " GetStreamUri", &OnvifCamera::Media2GetStreamUri},
        {std::string(kMedia2Namespace) + " GetSnapshotUri", &OnvifCamera::Media2GetSnapshotUri},
        {std::string(kMedia2Namespace) + " GetVideoSourceConfigurations",
         &OnvifCamera::Media2GetVideoSourceConfigurations},
        {std::string(kMedia2Namespace) + " GetVideoEncoderConfigurations",
         &OnvifCamera::Media2GetVideoEncoderConfigurations},
        {std::string(kImagingNamespace) + " GetServiceCapabilities",
         &OnvifCamera::GetImagingServiceCapabilities},
        {std::string(kImagingNamespace) + " GetImagingSettings", &OnvifCamera::GetImagingSettings},
        {std::string(kImagingNamespace) + " SetImagingSettings", &OnvifCamera::SetImagingSettings},
        {std::string(kImagingNamespace) + " GetOptions", &OnvifCamera::GetImagingOptions},
        {std::string(kImagingNamespace) + " Move", &OnvifCamera::ImagingMove},
        {std::string(kImagingNamespace) + " Stop", &OnvifCamera::ImagingStop},
        {std::string(kImagingNamespace) + " GetMoveOptions", &OnvifCamera::GetImagingMoveOptions},
        {std::string(kImagingNamespace) + " GetStatus", &OnvifCamera::GetImagingStatus},
        {std::string(kPtzNamespace) + " GetNodes", &OnvifCamera::GetNodes},
        {std::string(kPtzNamespace) + " GetNode", &OnvifCamera::GetNode},
        {std::string(kPtzNamespace) + " GetConfigurations", &OnvifCamera::GetConfigurations},
        {std::string(kPtzNamespace) + " GetConfiguration", &OnvifCamera::GetConfiguration},
        {std::string(kPtzNamespace) + " GetConfigurationOptions",
         &OnvifCamera::GetConfigurationOptions},
        {std::string(kPtzNamespace) + " ContinuousMove", &OnvifCamera::ContinuousMove},
        {std::string(kPtzNamespace) + " Stop", &OnvifCamera::StopOperation},
        {std::string(kPtzNamespace) + " AbsoluteMove", &OnvifCamera::AbsoluteMove},
        {std::string(kPtzNamespace) + " RelativeMove", &OnvifCamera::RelativeMove},
        {std::string(kPtzNamespace) + " GetStatus", &OnvifCamera::GetStatus},
        {std::string(kPtzNamespace) + " GetPresets", &OnvifCamera::GetPresets},
        {std::string(kPtzNamespace) + " SetPreset", &OnvifCamera::SetPresetOperation},
        {std::string(kPtzNamespace) + " GotoPreset", &OnvifCamera::GotoPreset},
        {std::string(kPtzNamespace) + " RemovePreset", &OnvifCamera::RemovePresetOperation},
        {std::string(kPtzNamespace) + " GotoHomePosition", &OnvifCamera::GotoHomePosition},
        {std::string(kPtzNamespace) + " SetHomePosition", &OnvifCamera::SetHomePosition},
    };
    return operations;
}

// Each way out returns an answer with a body, and the operation, user and result fields are filled
// along the way for the log.
OnvifAnswer OnvifCamera::Answer(std::string_view body, const std::string& host, SystemTime now,
                                const std::string& client) {
    OnvifAnswer answer;
    // Works on `answer` itself through the reference and also returns a copy, so it can end the
    // function in one statement or, as in the user check, be called and then added to. The content
    // type follows the SOAP version of the fault.
    const auto fail = [&answer](const SoapFault& fault) {
        answer.status = fault.HttpStatus();
        answer.body = FaultEnvelope(fault);
        answer.contentType = fault.IsSoap11() ? kSoap11Type : kSoap12Type;
        answer.result = InnermostSubcode(fault);
        return answer;
    };
    actions::Outcome<SoapRequest, SoapFault> request = ReadSoapRequest(body);
    if (!request) {
        // A body that could not be read has no operation name, so the log shows a dash.
        answer.operation = "-";
        return fail(request.GetError());
    }
    const SoapRequest& soap = request.Value();
    answer.operation = soap.operationName;
    // For an open operation a token is not checked even if one is sent, and answer.user stays
    // empty.
    if (!IsPreAuthentication(soap)) {
        const actions::Outcome<std::string, AuthFailure> user =
            authenticator_.Check(soap.token, now, client);
        if (!user) {
            // This is the name the client claimed, which has not been proven; a request without a
            // token shows a dash.
            answer.user = soap.token ? soap.token->username : "-";
            fail(SenderFault({"ter:NotAuthorized"}, "Sender not Authorized"));
            // Must follow fail(), which assigns the result. The client gets the same fault
            // whatever went wrong, while the reason, in brackets after the subcode, goes into the
            // result only.
            answer.result += " (" + user.GetError().reason + ")";
            return answer;
        }
        answer.user = user.Value();
    }
    // Comes after the user check, so a client without a valid login is told NotAuthorized and does
    // not learn whether the operation exists.
    const auto found = Operations().find(soap.operationNamespace + " " + soap.operationName);
    if (found == Operations().end()) {
        return fail(ReceiverFault({"ter:ActionNotSupported"},
                                  "the bridge does not offer " + soap.operationName));
    }
    // Each handler gets the host, though only those that give out addresses need it, so that one
    // pointer type fits them all. The operation is a pugixml node, which does not own its
    // document, so `request` has to live until the handler has returned.
    const OperationResult result = (this->*(found->second))(soap.operation, host);
    if (!result) {
        return fail(result.GetError());
    }
    // Handlers return just the body element; the envelope is added here, and status and content
    // type keep their defaults from OnvifAnswer.
    answer.body = Envelope(result.Value());
    answer.result = "ok";
    return answer;
}

// Only the name entry depends on the configuration; the others are the same for each camera.
std::vector<std::string> OnvifCamera::Scopes() const {
    return {"onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/type/video_encoder",
            "onvif://www.onvif.org/Profile/Streaming", "onvif://www.onvif.org/name/" + config_.name,
            "onvif://www.onvif.org/hardware/velandrix-bridge"};
}

std::string OnvifCamera::ServiceAddress(const std::string& host, const char* service) const {
    // A colon marks an IPv6 address, which needs brackets in a URL so that its colons are not
    // taken for the port: "::1" with port 8080 gives "[::1]:8080".
    const std::string listen =
        config_.listen.find(':') == std::string::npos ? config_.listen : "[" + config_.listen + "]";
    // The client's own Host is preferred, because it is an address and port by which that client
    // reaches the bridge. The configured address stands in when the header is empty or has other
    // characters. With onvif_port 0 that is right only once SetPort has stored the bound port.
    const std::string authority =
        IsPlainHost(host) ? host : listen + ":" + std::to_string(config_.onvifPort);
    return "http://" + authority + "/onvif/" + service;
}

std::string OnvifCamera::DeviceServiceAddress(const std::string& host) const {
    return ServiceAddress(host, "device_service");
}

}  // namespace velandrix::bridge
