// The PTZ operations of OnvifCamera.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "onvif_camera.h"
#include "ptz_spaces.h"

namespace velandrix::bridge {
namespace {

using actions::Action;

// Half a device unit, and a little for the rounding of degrees.
constexpr float kHalfUnitAndRounding = 0.55f;

// A camera has one PTZ node and one configuration, so fixed tokens are enough. The same constants
// are written into the XML and compared with what clients send back.
constexpr const char* kNodeToken = "ptz_node_1";
constexpr const char* kConfigurationToken = "ptz_config_1";

// These URIs are both announced to clients and compared in ReadVector, so a space offered in
// SpacesXml is recognised when a move names it.
const char* const kPanTiltPosition =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
const char* const kZoomPosition = "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace";
const char* const kPanTiltTranslation =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationGenericSpace";
const char* const kZoomTranslation =
    "http://www.onvif.org/ver10/tptz/ZoomSpaces/TranslationGenericSpace";
const char* const kPanTiltFov = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov";
const char* const kPanTiltVelocity =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace";
const char* const kZoomVelocity = "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace";
const char* const kPanTiltSpeed = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace";
const char* const kZoomSpeed = "http://www.onvif.org/ver10/tptz/ZoomSpaces/ZoomGenericSpeedSpace";

// Six significant digits without trailing zeros: 0.5 gives "0.5", a third gives "0.333333" and -1
// gives "-1". The longest such text is far shorter than the buffer.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

std::string Range(const char* axis, float low, float high) {
    return std::string("<tt:") + axis + "><tt:Min>" + Number(low) + "</tt:Min><tt:Max>" +
           Number(high) + "</tt:Max></tt:" + axis + ">";
}

// The upper end is 1 in every space and Y runs from -1 to 1, so low is the lower end of X alone: 0
// for speeds and the zoom position, -1 where the sign gives a direction.
std::string Space(const char* element, const char* uri, float low, bool twoAxes) {
    return std::string("<tt:") + element + "><tt:URI>" + uri + "</tt:URI>" +
           Range("XRange", low, 1) + (twoAxes ? Range("YRange", -1, 1) : "") + "</tt:" + element +
           ">";
}

// Holds the fault when the request names another profile, and nothing when it may go on. The
// operations that act on the camera or tell its state call it first, before they read anything
// else.
std::optional<SoapFault> CheckProfile(const pugi::xml_node& request) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoProfile"}, "no such profile");
    }
    return std::nullopt;
}

SoapFault BadValue(const std::string& reason) {
    return SenderFault({"ter:InvalidArgVal"}, reason);
}

// A vector element's x (and y) attributes, each in `low`..1; a missing attribute reads 0.
// `alternative`, where given, is a second space the vector may name; `inAlternative` says so.
struct VectorValue {
    // Tells a vector that was left out from one that is all zeros. In a continuous move a zero
    // vector stops its axis, while a missing one leaves the axis alone.
    bool given = false;
    bool inAlternative = false;
    float x = 0;
    float y = 0;
};
// A missing element is no fault here: the value comes back with given false and the caller decides
// whether it was needed. Where low is 0, as for the zoom position, negative numbers are refused.
actions::Outcome<VectorValue, SoapFault> ReadVector(const pugi::xml_node& parent, const char* name,
                                                    float low, const char* space,
                                                    const char* alternative = nullptr) {
    const pugi::xml_node element = Child(parent, name);
    VectorValue value;
    if (!element) {
        return value;
    }
    value.given = true;
    const pugi::xml_attribute spaceAttribute = element.attribute("space");
    // The null test comes before the comparison because a std::string must not be compared with a
    // null pointer. A vector without a space attribute is taken to be in the default space.
    value.inAlternative = spaceAttribute && alternative != nullptr &&
                          std::string(spaceAttribute.value()) == alternative;
    if (spaceAttribute && std::string(spaceAttribute.value()) != space && !value.inAlternative) {
        return SenderFault({"ter:InvalidArgVal", "ter:SpaceNotSupported"},
                           std::string(name) + " space " + spaceAttribute.value() +
                               " is not supported; use " + space);
    }
    // Both attributes go through the same check and are written through the pointer beside their
    // name. PanTilt with x="0.5" and no y gives 0.5 and 0.
    for (const auto& [attribute, target] : {std::pair<const char*, float*>{"x", &value.x},
                                            std::pair<const char*, float*>{"y", &value.y}}) {
        const pugi::xml_attribute given = element.attribute(attribute);
        const std::optional<float> read = given ? ReadGenericNumber(given.value()) : 0.0f;
        // A value out of range is refused and not clamped, so x="1.2" is a fault. An empty result
        // means the text could not be read as a number.
        if (!read || *read < low || *read > 1) {
            return BadValue(std::string(name) + " " + attribute + " must be a number from " +
                            Number(low) + " to 1");
        }
        *target = *read;
    }
    return value;
}

// The axes of a move that are carried out: those asked for that the camera has. A move asked
// only on axes the camera lacks is the client's fault; one that asks nothing is done at once.
struct MoveAxes {
    bool panTilt = false;
    bool zoom = false;
};
// Asked for both axes on a camera that has zoom only, the result is zoom alone. Asked for pan and
// tilt only on that camera, it is a fault. With nothing asked, both flags are false and the result
// still counts as success.
actions::Outcome<MoveAxes, SoapFault> AxesToMove(bool panTiltAsked, bool hasPanTilt, bool zoomAsked,
                                                 bool hasZoom) {
    const MoveAxes axes{panTiltAsked && hasPanTilt, zoomAsked && hasZoom};
    if ((panTiltAsked || zoomAsked) && !axes.panTilt && !axes.zoom) {
        return SenderFault({"ter:InvalidArgVal", "ter:SpaceNotSupported"},
                           std::string("the camera cannot move ") +
                               (panTiltAsked ? "pan and tilt" : "zoom") + " this way");
    }
    return axes;
}

bool IsZero(const VectorValue& value) {
    return value.x == 0 && value.y == 0;
}

// A flag without text counts as true, so a Stop that names neither axis stops both. Text other
// than "true" or "1" counts as false.
bool ReadFlag(const pugi::xml_node& parent, const char* name) {
    const std::string text = ChildText(parent, name);
    return text.empty() || text == "true" || text == "1";
}

std::string MoveState(bool moving) {
    return moving ? "MOVING" : "IDLE";
}

}  // namespace

// The blocks follow the element order of the ONVIF schema, which is why the same action is asked
// about more than once instead of being grouped. GetNodes, GetNode and GetConfigurationOptions all
// use this list, so they agree on what the camera can do.
std::string OnvifCamera::SpacesXml() const {
    std::string spaces;
    const bool absolutePanTilt = actions_->Supports(Action::kAbsolutePanTilt);
    const bool absoluteZoom = actions_->Supports(Action::kAbsoluteZoom);
    if (absolutePanTilt) {
        spaces += Space("AbsolutePanTiltPositionSpace", kPanTiltPosition, -1, true);
    }
    if (absoluteZoom) {
        spaces += Space("AbsoluteZoomPositionSpace", kZoomPosition, 0, false);
    }
    if (absolutePanTilt) {
        spaces += Space("RelativePanTiltTranslationSpace", kPanTiltTranslation, -1, true);
    }
    // This repeats the element name of the generic translation with another URI. A client picks
    // one of the two through the space attribute of its Translation.
    if (OffersFieldOfViewMoves()) {
        spaces += Space("RelativePanTiltTranslationSpace", kPanTiltFov, -1, true);
    }
    if (absoluteZoom) {
        spaces += Space("RelativeZoomTranslationSpace", kZoomTranslation, -1, false);
    }
    if (actions_->Supports(Action::kPanTiltMove)) {
        spaces += Space("ContinuousPanTiltVelocitySpace", kPanTiltVelocity, -1, true);
    }
    if (actions_->Supports(Action::kZoomMove)) {
        spaces += Space("ContinuousZoomVelocitySpace", kZoomVelocity, -1, false);
    }
    // A velocity moves at any fraction of full speed: the core writes the camera's own speed byte.
    if (actions_->Supports(Action::kPanTiltMove)) {
        spaces += Space("PanTiltSpeedSpace", kPanTiltSpeed, 0, false);
    }
    if (actions_->Supports(Action::kZoomMove)) {
        spaces += Space("ZoomSpeedSpace", kZoomSpeed, 0, false);
    }
    return spaces;
}

// Field-of-view moves need the configured angles and some way to carry them out, absolute or
// timed. RelativeMove accepts the field-of-view space only when this holds, and that is what lets
// it dereference config_.fov there.
bool OnvifCamera::OffersFieldOfViewMoves() const {
    return config_.fov && (actions_->Supports(Action::kAbsolutePanTilt) ||
                           actions_->Supports(Action::kPanTiltMove));
}

// FixedHomePosition is the reverse of being able to set home: a camera without that action reports
// "true". The preset maximum is 0 when the camera has no preset action, whatever numbers are
// listed. The name comes from the configuration and is escaped for XML.
std::string OnvifCamera::NodeXml() const {
    return std::string("<tptz:PTZNode token=\"") + kNodeToken + "\" FixedHomePosition=\"" +
           (actions_->Supports(Action::kSetHome) ? "false" : "true") + "\"><tt:Name>" +
           XmlEscape(config_.name) + "</tt:Name><tt:SupportedPTZSpaces>" + SpacesXml() +
           "</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>" +
           std::to_string(actions_->Supports(Action::kPreset) ? actions_->PresetNumbers().size()
                                                              : 0) +
           "</tt:MaximumNumberOfPresets><tt:HomeSupported>" +
           (actions_->Supports(Action::kHome) ? "true" : "false") +
           "</tt:HomeSupported></tptz:PTZNode>";
}

// The caller passes the outer element name because the same content can stand under different
// names. The default spaces follow the conditions of SpacesXml, so no default names a space that
// is not offered.
std::string OnvifCamera::ConfigurationXml(const char* element) const {
    std::string xml = std::string("<") + element + " token=\"" + kConfigurationToken +
                      "\"><tt:Name>ptz</tt:Name><tt:UseCount>1</tt:UseCount><tt:NodeToken>" +
                      kNodeToken + "</tt:NodeToken>";
    const auto space = [&xml](const char* name, const char* uri) {
        xml += std::string("<tt:") + name + ">" + uri + "</tt:" + name + ">";
    };
    if (actions_->Supports(Action::kAbsolutePanTilt)) {
        // The ONVIF schema itself spells this element "Pant". Correcting it would produce an
        // element that clients do not know.
        space("DefaultAbsolutePantTiltPositionSpace", kPanTiltPosition);
    }
    if (actions_->Supports(Action::kAbsoluteZoom)) {
        space("DefaultAbsoluteZoomPositionSpace", kZoomPosition);
    }
    if (actions_->Supports(Action::kAbsolutePanTilt)) {
        space("DefaultRelativePanTiltTranslationSpace", kPanTiltTranslation);
    }
    if (actions_->Supports(Action::kAbsoluteZoom)) {
        space("DefaultRelativeZoomTranslationSpace", kZoomTranslation);
    }
    if (actions_->Supports(Action::kPanTiltMove)) {
        space("DefaultContinuousPanTiltVelocitySpace", kPanTiltVelocity);
    }
    if (actions_->Supports(Action::kZoomMove)) {
        space("DefaultContinuousZoomVelocitySpace", kZoomVelocity);
    }
    // The bare count is followed by "S", so kDefaultMoveTimeout has to be in whole seconds. It is
    // the same constant ContinuousMove falls back on.
    xml += "<tt:DefaultPTZTimeout>PT" + std::to_string(kDefaultMoveTimeout.count()) +
           "S</tt:DefaultPTZTimeout>";
    // The limits announced are the whole generic range; the camera's real range in degrees is
    // hidden behind the conversion with spans_.
    if (actions_->Supports(Action::kAbsolutePanTilt)) {
        xml += std::string("<tt:PanTiltLimits><tt:Range><tt:URI>") + kPanTiltPosition +
               "</tt:URI>" + Range("XRange", -1, 1) + Range("YRange", -1, 1) +
               "</tt:Range></tt:PanTiltLimits>";
    }
    if (actions_->Supports(Action::kAbsoluteZoom)) {
        xml += std::string("<tt:ZoomLimits><tt:Range><tt:URI>") + kZoomPosition + "</tt:URI>" +
               Range("XRange", 0, 1) + "</tt:Range></tt:ZoomLimits>";
    }
    return xml + "</" + element + ">";
}

// MoveStatus in every status; a Position where the node has a position space.
std::string OnvifCamera::PtzCapabilitiesXml() const {
    const bool position =
        actions_->Supports(Action::kAbsolutePanTilt) || actions_->Supports(Action::kAbsoluteZoom);
    return std::string(
               "<tptz:Capabilities EFlip=\"false\" Reverse=\"false\""
               " GetCompatibleConfigurations=\"false\" MoveStatus=\"true\""
               " StatusPosition=\"") +
           (position ? "true" : "false") + "\"/>";
}

OperationResult OnvifCamera::GetPtzServiceCapabilities(const pugi::xml_node&, const std::string&) {
    return "<tptz:GetServiceCapabilitiesResponse>" + PtzCapabilitiesXml() +
           "</tptz:GetServiceCapabilitiesResponse>";
}

OperationResult OnvifCamera::GetNodes(const pugi::xml_node&, const std::string&) {
    return "<tptz:GetNodesResponse>" + NodeXml() + "</tptz:GetNodesResponse>";
}

OperationResult OnvifCamera::GetNode(const pugi::xml_node& request, const std::string&) {
    if (ChildText(request, "NodeToken") != kNodeToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoEntity"}, "no such PTZ node");
    }
    return "<tptz:GetNodeResponse>" + NodeXml() + "</tptz:GetNodeResponse>";
}

OperationResult OnvifCamera::GetConfigurations(const pugi::xml_node&, const std::string&) {
    return "<tptz:GetConfigurationsResponse>" + ConfigurationXml("tptz:PTZConfiguration") +
           "</tptz:GetConfigurationsResponse>";
}

OperationResult OnvifCamera::GetConfiguration(const pugi::xml_node& request, const std::string&) {
    if (ChildText(request, "PTZConfigurationToken") != kConfigurationToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoConfig"}, "no such PTZ configuration");
    }
    return "<tptz:GetConfigurationResponse>" + ConfigurationXml("tptz:PTZConfiguration") +
           "</tptz:GetConfigurationResponse>";
}

OperationResult OnvifCamera::GetConfigurationOptions(const pugi::xml_node& request,
                                                     const std::string&) {
    // The schema names this element ConfigurationToken here but PTZConfigurationToken in
    // GetConfiguration, so the two checks cannot share one name.
    if (ChildText(request, "ConfigurationToken") != kConfigurationToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoConfig"}, "no such PTZ configuration");
    }
    return "<tptz:GetConfigurationOptionsResponse><tptz:PTZConfigurationOptions><tt:Spaces>" +
           SpacesXml() + "</tt:Spaces><tt:PTZTimeout><tt:Min>PT1S</tt:Min><tt:Max>PT" +
           std::to_string(kMaxMoveTimeout.count()) +
           "S</tt:Max></tt:PTZTimeout></tptz:PTZConfigurationOptions>"
           "</tptz:GetConfigurationOptionsResponse>";
}

// Validates everything before the camera gets a command, so a request with one bad vector moves
// nothing. The work of stopping, moving and setting the deadline is left to Drive.
OperationResult OnvifCamera::ContinuousMove(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    const pugi::xml_node velocity = Child(request, "Velocity");
    if (!velocity) {
        return BadValue("ContinuousMove needs a Velocity");
    }
    const auto panTilt = ReadVector(velocity, "PanTilt", -1, kPanTiltVelocity);
    const auto zoom = ReadVector(velocity, "Zoom", -1, kZoomVelocity);
    // Both vectors are read first; when both are wrong the client is told about PanTilt.
    if (!panTilt || !zoom) {
        return panTilt ? zoom.GetError() : panTilt.GetError();
    }
    std::chrono::milliseconds timeout = kDefaultMoveTimeout;
    const std::string timeoutText = ChildText(request, "Timeout");
    if (!timeoutText.empty()) {
        const std::optional<std::chrono::milliseconds> read = ParseDuration(timeoutText);
        // Zero and negative durations are refused, while one above kMaxMoveTimeout is quietly
        // shortened to it. A missing Timeout gives the default, so a move from here has a deadline
        // in each case.
        if (!read || read->count() <= 0) {
            return BadValue("Timeout must be a positive xs:duration such as PT5S");
        }
        timeout = std::min<std::chrono::milliseconds>(*read, kMaxMoveTimeout);
    }
    // A zero velocity asks for no move (it stops its axis where that moves).
    const auto axes = AxesToMove(
        panTilt.Value().given && !IsZero(panTilt.Value()), actions_->Supports(Action::kPanTiltMove),
        zoom.Value().given && zoom.Value().x != 0, actions_->Supports(Action::kZoomMove));
    if (!axes) {
        return axes.GetError();
    }
    // Unlike axes, these flags stay true for a zero velocity. Drive needs that to know that the
    // axis was named and has to be stopped.
    const bool panTiltGiven = panTilt.Value().given && actions_->Supports(Action::kPanTiltMove);
    const bool zoomGiven = zoom.Value().given && actions_->Supports(Action::kZoomMove);
    // An axis the camera lacks is passed as 0, so a request for both axes still carries out the
    // one that exists.
    const actions::Velocity move{panTiltGiven ? panTilt.Value().x : 0,
                                 panTiltGiven ? panTilt.Value().y : 0,
                                 zoomGiven ? zoom.Value().x : 0};
    if (const actions::Done driven =
            Drive(move, panTiltGiven, zoomGiven, MoveTimer::Clock::now() + timeout);
        !driven) {
        return ActionFault(driven.GetError());
    }
    return std::string("<tptz:ContinuousMoveResponse/>");
}

// Turns one velocity into stops and moves per axis. The given flags separate an axis set to 0 from
// one not mentioned. With pan 0.5, tilt 0 and zoom 0 while the zoom runs, the zoom is stopped
// first and then the pan starts. Pan and tilt count as one axis: it is stopped when both are 0.
actions::Done OnvifCamera::Drive(const actions::Velocity& move, bool panTiltGiven, bool zoomGiven,
                                 std::optional<MoveTimer::Clock::time_point> deadline) {
    // A zero velocity stops its axis if it moves; stops go first, since on some protocols
    // (Pelco-D) one stop ends every axis.
    const bool movePanTilt = move.pan != 0 || move.tilt != 0;
    const bool moveZoom = move.zoom != 0;
    const bool stopPanTilt = panTiltGiven && !movePanTilt && actions_->PanTiltMoving();
    const bool stopZoom = zoomGiven && !moveZoom && actions_->ZoomMoving();
    // Done before motion_ is taken: ForgetTargets locks awaiting_ by itself, and these operations
    // hold the two mutexes one after the other, not nested. Keep it so, since nesting them in
    // different orders could deadlock.
    ForgetTargets(panTiltGiven, zoomGiven);
    std::lock_guard<std::mutex> hold(motion_);
    if (panTiltGiven || zoomGiven) {
        // Waiting legs of an earlier timed move would otherwise start after this command. The
        // queue is emptied as a whole, even if just one axis was named.
        legs_.clear();
    }
    if (stopPanTilt || stopZoom) {
        // Only the axes being stopped lose their deadline; another axis that is still moving keeps
        // its own.
        timer_.Disarm(stopPanTilt, stopZoom);
        if (actions::Done stopped = actions_->Stop(stopPanTilt, stopZoom); !stopped) {
            return stopped;
        }
    }
    if (movePanTilt || moveZoom) {
        if (actions::Done moved = actions_->Move(move); !moved) {
            return moved;
        }
        // Armed after the move succeeded, so a refused move sets no deadline. Without a deadline
        // the move is open-ended, and an older one left armed would cut it off.
        if (deadline) {
            timer_.Arm(movePanTilt, moveZoom, *deadline);
        } else {
            timer_.Disarm(movePanTilt, moveZoom);
        }
    }
    return actions::Done();
}

// Stops the named axes and drops what could move them again: awaited targets, queued legs and
// deadlines. An axis without a stop command is left out of the call to the camera, so stopping
// both axes also works where one of them has no such command.
actions::Done OnvifCamera::Halt(bool panTilt, bool zoom) {
    ForgetTargets(panTilt, zoom);
    std::lock_guard<std::mutex> hold(motion_);
    if (panTilt || zoom) {
        legs_.clear();
    }
    timer_.Disarm(panTilt, zoom);
    return actions_->Stop(panTilt && actions_->Supports(Action::kPanTiltStop),
                          zoom && actions_->Supports(Action::kZoomStop));
}

OperationResult OnvifCamera::StopOperation(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    // Absent flags read as true, so a bare Stop halts pan, tilt and zoom together.
    if (const actions::Done stopped = Halt(ReadFlag(request, "PanTilt"), ReadFlag(request, "Zoom"));
        !stopped) {
        return ActionFault(stopped.GetError());
    }
    return std::string("<tptz:StopResponse/>");
}

// An absolute move ends a continuous or timed move of its axes, whose stop would cut it short.
OperationResult OnvifCamera::MoveTo(const actions::AbsoluteTarget& generic,
                                    const actions::AbsoluteTarget& from) {
    // The target comes in generic units and is sent in degrees. from, also generic, is where the
    // camera was before the move and serves only to estimate how long it takes. Success gives an
    // empty string, which the callers replace with their own response.
    const actions::AbsoluteTarget degrees = GenericToDegrees(generic, spans_);
    const bool panTilt = degrees.pan || degrees.tilt;
    const bool zoom = degrees.zoom.has_value();
    if (const actions::Done moved = MoveAbsolutely(degrees); !moved) {
        return ActionFault(moved.GetError());
    }
    // Until the position reaches the target, or the time the fastest rate gives has passed.
    const auto distance = [](const std::optional<float>& to, const std::optional<float>& at,
                             float span) { return to ? (at ? std::fabs(*to - *at) : span) : 0.0f; };
    // An axis with a target but no known start counts with its whole span, the longest way it
    // could have to go. An axis without a target counts 0. With a pan span of 360 degrees, going
    // from generic 0 to 0.5 is 90 degrees.
    const actions::AbsoluteTarget start = GenericToDegrees(from, spans_);
    const auto now = MoveTimer::Clock::now();
    std::lock_guard<std::mutex> hold(awaiting_);
    // Pan and tilt travel at the same time, so the longer distance sets the time: 90 degrees of
    // pan with 20 of tilt is timed as 90. Storing it replaces the target of an earlier move.
    if (panTilt) {
        awaitedPanTilt_ =
            Awaited{{degrees.pan, degrees.tilt, std::nullopt},
                    now + kSettleMargin +
                        FastestMoveTime(std::max(distance(degrees.pan, start.pan, spans_.pan),
                                                 distance(degrees.tilt, start.tilt, spans_.tilt)))};
    }
    // Zoom is awaited apart from pan and tilt, so that GetStatus can report one as IDLE while the
    // other is still MOVING.
    if (zoom) {
        awaitedZoom_ = Awaited{
            {std::nullopt, std::nullopt, degrees.zoom},
            now + kSettleMargin + FastestMoveTime(distance(degrees.zoom, start.zoom, spans_.zoom))};
    }
    return std::string();
}

// Called when a stop, a continuous move or a recall makes an absolute target meaningless.
// Otherwise GetStatus would go on comparing the position with a place the camera is no longer
// heading for. An axis passed as false keeps its target.
void OnvifCamera::ForgetTargets(bool panTilt, bool zoom) {
    std::lock_guard<std::mutex> hold(awaiting_);
    if (panTilt) {
        awaitedPanTilt_.reset();
    }
    if (zoom) {
        awaitedZoom_.reset();
    }
}

// Whether an absolute move of these axes still goes on: until a position reply shows the
// target (to within half a device unit) where the definition has replies, at most kReplySafety
// beyond the time of the rates; else until that time. An arrived move is forgotten.
bool OnvifCamera::StillMoving(std::optional<Awaited>& awaited,
                              const actions::AbsoluteTarget& replied) {
    // awaited is one of the members guarded by awaiting_, and it may be reset below, so the caller
    // must hold that mutex.
    if (!awaited) {
        return false;
    }
    const auto now = MoveTimer::Clock::now();
    const Degrees unit = actions_->DegreesPerUnit();
    const auto near = [](const std::optional<float>& target, const std::optional<float>& at,
                         float tolerance) {
        // An axis without a target counts as reached, while one with a target but no reply does
        // not. The floor of 1e-3 keeps a unit size of 0 from demanding exact equality of floats.
        return !target || (at && std::fabs(*target - *at) <= std::max(tolerance, 1e-3f));
    };
    // The target rounds to the nearest unit, so the camera is there within half a unit; a camera
    // one unit short is still on its way.
    const auto half = [](float perUnit) { return perUnit * kHalfUnitAndRounding; };
    // With 0.1 degrees per unit the tolerance is 0.055. A reply 0.05 off the target counts as
    // arrived, and one a whole unit off, 0.1, does not.
    const actions::AbsoluteTarget& target = awaited->target;
    // Replies decide only if they cover every axis that has a target: with targets for pan and
    // tilt, a reply with pan alone falls back on the time. The last condition keeps an empty
    // target from counting as reached at once.
    const bool byReply = (!target.pan || replied.pan) && (!target.tilt || replied.tilt) &&
                         (!target.zoom || replied.zoom) &&
                         (target.pan || target.tilt || target.zoom);
    // The upper limit on the reply case matters when the camera stops short of its target, for
    // instance at a mechanical end: without it the status would stay MOVING for good.
    const bool moving = byReply ? !(near(target.pan, replied.pan, half(unit.pan)) &&
                                    near(target.tilt, replied.tilt, half(unit.tilt)) &&
                                    near(target.zoom, replied.zoom, half(unit.zoom))) &&
                                      now < awaited->until + kReplySafety
                                : now < awaited->until;
    // Forgetting the target makes the answer final. A later reply that differs a little does not
    // turn the status back to MOVING.
    if (!moving) {
        awaited.reset();
    }
    return moving;
}

OperationResult OnvifCamera::AbsoluteMove(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    const pugi::xml_node position = Child(request, "Position");
    const auto panTilt = ReadVector(position, "PanTilt", -1, kPanTiltPosition);
    const auto zoom = ReadVector(position, "Zoom", 0, kZoomPosition);
    if (!panTilt || !zoom) {
        // As in ContinuousMove, the PanTilt fault goes first when both vectors are wrong.
        return panTilt ? zoom.GetError() : panTilt.GetError();
    }
    if (!panTilt.Value().given && !zoom.Value().given) {
        return BadValue("Position holds neither PanTilt nor Zoom");
    }
    // Every position is a target, 0 as well (the middle of pan and tilt, zoom wide).
    const auto axes =
        AxesToMove(panTilt.Value().given, actions_->Supports(Action::kAbsolutePanTilt),
                   zoom.Value().given, actions_->Supports(Action::kAbsoluteZoom));
    if (!axes) {
        return axes.GetError();
    }
    // An axis that was asked for but that the camera lacks stays empty here, so it is neither sent
    // nor awaited.
    actions::AbsoluteTarget target;
    if (axes.Value().panTilt) {
        target.pan = panTilt.Value().x;
        target.tilt = panTilt.Value().y;
    }
    if (axes.Value().zoom) {
        target.zoom = zoom.Value().x;
    }
    // The last target is enough as a starting point because it only feeds the time estimate, and
    // it spares a position query to the camera before the move.
    const OperationResult moved = MoveTo(target, DegreesToGeneric(actions_->LastTarget(), spans_));
    // The empty string of a successful MoveTo becomes the response element; a fault is passed on
    // unchanged.
    return moved ? OperationResult("<tptz:AbsoluteMoveResponse/>") : moved;
}

// Starts from the last absolute target and overwrites each axis the camera replies for. If a reply
// holds pan and tilt but no zoom, zoom keeps the last target. replied holds the camera's own
// values alone, because StillMoving must not mistake the target for proof of arrival.
actions::Outcome<OnvifCamera::PositionReading, SoapFault> OnvifCamera::ReadDegrees() {
    PositionReading reading{actions_->LastTarget(), {}};
    if (actions_->Supports(Action::kPosition)) {
        const actions::Outcome<actions::Position> read = actions_->ReadPosition();
        if (read) {
            reading.replied = {read.Value().pan, read.Value().tilt, read.Value().zoom};
            actions::AbsoluteTarget& degrees = reading.degrees;
            degrees.pan = read.Value().pan ? read.Value().pan : degrees.pan;
            degrees.tilt = read.Value().tilt ? read.Value().tilt : degrees.tilt;
            // Other read errors fall through: the reading then carries the last target and an
            // empty replied, and it counts as success.
            degrees.zoom = read.Value().zoom ? read.Value().zoom : degrees.zoom;
        } else if (read.GetError().kind == actions::ActionErrorKind::kLine) {
            // A lost line knows no position: the last one would be stale.
            return ActionFault(read.GetError());
        }
    }
    return reading;
}

// An axis that neither a reply nor an earlier target covers has no value here, and MoveBy then has
// to time the move.
actions::Outcome<actions::AbsoluteTarget, SoapFault> OnvifCamera::GenericPosition() {
    const auto read = ReadDegrees();
    if (!read) {
        return read.GetError();
    }
    return DegreesToGeneric(read.Value().degrees, spans_);
}

// A translation in the generic space (2 is the whole range) or, with a `fov`, in the
// field-of-view space, from the current position: an absolute move where the definition has
// one and the position is known, else a move timed by the nominal rates of its speed steps.
OperationResult OnvifCamera::RelativeMove(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    const pugi::xml_node translation = Child(request, "Translation");
    const auto panTilt = ReadVector(translation, "PanTilt", -1, kPanTiltTranslation,
                                    OffersFieldOfViewMoves() ? kPanTiltFov : nullptr);
    const auto zoom = ReadVector(translation, "Zoom", -1, kZoomTranslation);
    if (!panTilt || !zoom) {
        return panTilt ? zoom.GetError() : panTilt.GetError();
    }
    if (!panTilt.Value().given && !zoom.Value().given) {
        return BadValue("Translation holds neither PanTilt nor Zoom");
    }
    // True only if the client named the field-of-view space, and ReadVector allows that only when
    // OffersFieldOfViewMoves holds. Such a move does not need absolute pan and tilt, since MoveBy
    // can time it.
    const bool inFieldOfView = panTilt.Value().inAlternative;
    // A zero translation asks for no move.
    const auto axes = AxesToMove(panTilt.Value().given && !IsZero(panTilt.Value()),
                                 inFieldOfView || actions_->Supports(Action::kAbsolutePanTilt),
                                 zoom.Value().given && zoom.Value().x != 0,
                                 actions_->Supports(Action::kAbsoluteZoom));
    if (!axes) {
        return axes.GetError();
    }
    // Answered before the position is read, so a zero translation sends nothing to the camera.
    if (!axes.Value().panTilt && !axes.Value().zoom) {
        return std::string("<tptz:RelativeMoveResponse/>");
    }
    const auto position = GenericPosition();
    if (!position) {
        return position.GetError();
    }
    const actions::AbsoluteTarget& from = position.Value();
    // The move in degrees (zoom percent).
    actions::AbsoluteTarget by;
    // Generic translations run over 2 units for the whole range, hence the division by 2: with a
    // pan span of 340 degrees, x 0.5 is 85 degrees. In the field-of-view space the angle depends
    // on the zoom, and an unknown zoom is taken as 0, the wide end. Pan and tilt are set together,
    // which MoveBy relies on.
    if (axes.Value().panTilt) {
        const auto [pan, tilt] = inFieldOfView
                                     ? FieldOfViewToDegrees(*config_.fov, from.zoom.value_or(0),
                                                            panTilt.Value().x, panTilt.Value().y)
                                     : std::pair<float, float>{panTilt.Value().x * spans_.pan / 2,
                                                               panTilt.Value().y * spans_.tilt / 2};
        by.pan = pan;
        by.tilt = tilt;
    }
    // The generic zoom position runs from 0 to 1, so one unit is the whole span and nothing is
    // halved. With a span of 100, a translation of 0.25 is 25.
    if (axes.Value().zoom) {
        by.zoom = zoom.Value().x * spans_.zoom;
    }
    // The units differ on purpose: by is in degrees, from in generic units.
    const OperationResult moved = MoveBy(by, from);
    return moved ? OperationResult("<tptz:RelativeMoveResponse/>") : moved;
}

OperationResult OnvifCamera::MoveBy(const actions::AbsoluteTarget& by,
                                    const actions::AbsoluteTarget& from) {
    // Each axis group goes one of two ways. With a known position it becomes part of an absolute
    // target, otherwise legs that run for a computed time. One request can use both, such as an
    // absolute zoom with timed pan and tilt. Nothing is sent until both groups are planned, so a
    // fault in the zoom does not leave the pan moving.
    actions::AbsoluteTarget target;
    std::vector<TimedLeg> legs;
    const auto timed = [&](float distance, int axis) -> std::optional<SoapFault> {
        // The velocity carries the direction alone, one axis at plus or minus 1. It is used to
        // look up the speed steps for that way, and PlanLeg works out speed and duration from the
        // distance.
        actions::Velocity direction;
        (axis == 0   ? direction.pan
         : axis == 1 ? direction.tilt
                     : direction.zoom) = distance < 0 ? -1.0f : 1.0f;
        const std::optional<TimedLeg> leg =
            PlanLeg(distance, actions_->SpeedSteps(direction),
                    actions_->Speeds(axis == 0   ? SpeedAxis::kPan
                                     : axis == 1 ? SpeedAxis::kTilt
                                                 : SpeedAxis::kZoom),
                    axis);
        // A distance of 0 needs no leg and is no fault, so a pure pan move passes with a tilt of
        // 0.
        if (distance != 0 && !leg) {
            return ReceiverFault({"ter:Action"}, std::string("the ") +
                                                     (axis == 2 ? "zoom" : "pan-tilt") +
                                                     " position is not known and the camera "
                                                     "cannot move it for a time");
        }
        if (leg) {
            legs.push_back(*leg);
        }
        return std::nullopt;
    };
    if (by.pan) {
        // Both pan and tilt must be known, because the absolute target carries both. by is in
        // degrees and is divided by half the span to become generic: 85 degrees of a 340 degree
        // span add 0.5. The sum is clamped, so 0.9 plus 0.5 goes to the end at 1 and is not
        // refused.
        if (actions_->Supports(Action::kAbsolutePanTilt) && from.pan && from.tilt) {
            target.pan = std::clamp(*from.pan + *by.pan / (spans_.pan / 2), -1.0f, 1.0f);
            target.tilt = std::clamp(*from.tilt + *by.tilt / (spans_.tilt / 2), -1.0f, 1.0f);
        } else if (!actions_->Supports(Action::kPanTiltMove)) {
            return ReceiverFault({"ter:Action"},
                                 "the pan-tilt position is not known: move absolutely first");
        } else {
            // Pan is planned before tilt and zoom last, and the legs run in that order.
            for (const auto& [distance, axis] : {std::pair(*by.pan, 0), {*by.tilt, 1}}) {
                if (std::optional<SoapFault> fault = timed(distance, axis)) {
                    return *fault;
                }
            }
        }
    }
    if (by.zoom) {
        // Absolute zoom is not tested here because RelativeMove sets by.zoom only where the camera
        // supports it.
        if (from.zoom) {
            target.zoom = std::clamp(*from.zoom + *by.zoom / spans_.zoom, 0.0f, 1.0f);
        } else if (!actions_->Supports(Action::kZoomMove)) {
            return ReceiverFault({"ter:Action"},
                                 "the zoom position is not known: move absolutely first");
        } else if (std::optional<SoapFault> fault = timed(*by.zoom, 2)) {
            return *fault;
        }
    }
    // The absolute move has to go before the legs: MoveAbsolutely empties the leg queue, so the
    // other order would throw away the legs just started. Testing pan is enough for pan and tilt,
    // as they are set together.
    if (target.pan || target.zoom) {
        if (const OperationResult moved = MoveTo(target, from); !moved) {
            return moved;
        }
    }
    if (!legs.empty()) {
        if (const actions::Done moved = StartLegs(std::move(legs)); !moved) {
            return ActionFault(moved.GetError());
        }
    }
    return std::string();
}

// The legs go one after the other, each axis stopped before the next starts; a later move or
// stop of either door ends them.
actions::Done OnvifCamera::StartLegs(std::vector<TimedLeg> legs) {
    // Replaces what was left of an earlier timed move. Only the first leg starts here; the others
    // wait in legs_ until StartNextLeg is called again.
    std::lock_guard<std::mutex> hold(motion_);
    legs_.assign(legs.begin(), legs.end());
    return StartNextLeg();
}

// The caller must hold motion_. This method cannot lock it itself, as StartLegs already has it and
// a std::mutex cannot be taken twice by one thread. An empty queue is a success with nothing to
// do.
actions::Done OnvifCamera::StartNextLeg() {
    if (legs_.empty()) {
        return actions::Done();
    }
    // Copied and not referenced, because pop_front destroys the element.
    const TimedLeg leg = legs_.front();
    legs_.pop_front();
    // A leg moves one axis, so a zoom velocity of 0 means that it is a pan or tilt leg. The same
    // test tells the legs apart in GetStatus.
    const bool zoom = leg.velocity.zoom != 0;
    if (actions::Done moved =
            leg.inSteps ? actions_->MoveInSteps(leg.velocity) : actions_->Move(leg.velocity);
        !moved) {
        // The remaining legs are dropped with the failed one: the client gets a fault, and a tilt
        // should not follow a pan that did not happen.
        legs_.clear();
        return moved;
    }
    // The duration counts from when the move command has returned, so time spent sending it is not
    // taken off the movement.
    timer_.Arm(!zoom, zoom, MoveTimer::Clock::now() + leg.duration);
    return actions::Done();
}

OperationResult OnvifCamera::GetStatus(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    const auto read = ReadDegrees();
    if (!read) {
        return read.GetError();
    }
    // ReadDegrees notices a lost line only if the camera can be asked for its position. This
    // covers cameras without replies, whose last target would otherwise be reported as if the line
    // were up.
    if (const std::optional<std::string> lost = actions_->LineLost()) {
        return ActionFault({actions::ActionErrorKind::kLine, *lost});
    }
    const actions::AbsoluteTarget position = DegreesToGeneric(read.Value().degrees, spans_);
    std::string xml = "<tptz:GetStatusResponse><tptz:PTZStatus>";
    // PanTilt is written only with both values known, and the Position element is left out
    // entirely when neither it nor Zoom can be filled.
    if ((position.pan && position.tilt) || position.zoom) {
        xml += "<tt:Position>";
        if (position.pan && position.tilt) {
            xml += "<tt:PanTilt x=\"" + Number(*position.pan) + "\" y=\"" + Number(*position.tilt) +
                   "\" space=\"" + kPanTiltPosition + "\"/>";
        }
        if (position.zoom) {
            xml +=
                "<tt:Zoom x=\"" + Number(*position.zoom) + "\" space=\"" + kZoomPosition + "\"/>";
        }
        xml += "</tt:Position>";
    }
    bool panTiltMoving = false;
    bool zoomMoving = false;
    {
        // Between two legs of a timed move the axis is still on its way.
        std::lock_guard<std::mutex> hold(motion_);
        // The moving state and the queue are read under one lock. Otherwise a leg could leave the
        // queue and start between the two questions, and the axis would look idle.
        panTiltMoving = actions_->PanTiltMoving() ||
                        std::any_of(legs_.begin(), legs_.end(),
                                    [](const TimedLeg& leg) { return leg.velocity.zoom == 0; });
        zoomMoving = actions_->ZoomMoving() ||
                     std::any_of(legs_.begin(), legs_.end(),
                                 [](const TimedLeg& leg) { return leg.velocity.zoom != 0; });
    }
    {
        std::lock_guard<std::mutex> hold(awaiting_);
        // StillMoving stands first so that it runs even when the axis is already known to move.
        // With the operands swapped, || would skip it and an arrived target would not be
        // forgotten.
        panTiltMoving = StillMoving(awaitedPanTilt_, read.Value().replied) || panTiltMoving;
        zoomMoving = StillMoving(awaitedZoom_, read.Value().replied) || zoomMoving;
    }
    xml += "<tt:MoveStatus><tt:PanTilt>" + MoveState(panTiltMoving) + "</tt:PanTilt><tt:Zoom>" +
           MoveState(zoomMoving) + "</tt:Zoom></tt:MoveStatus><tt:UtcTime>" +
           FormatDateTime(std::chrono::system_clock::now()) + "</tt:UtcTime>";
    return xml + "</tptz:PTZStatus></tptz:GetStatusResponse>";
}

OperationResult OnvifCamera::GetPresets(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    std::string xml = "<tptz:GetPresetsResponse>";
    // The map gives the presets in ascending order of number. Names are text chosen by clients, so
    // they are escaped.
    for (const auto& [number, name] : presets_.Presets()) {
        xml += "<tptz:Preset token=\"" + PresetToken(number) + "\"><tt:Name>" + XmlEscape(name) +
               "</tt:Name></tptz:Preset>";
    }
    return xml + "</tptz:GetPresetsResponse>";
}

// Gives the preset a name in the store, then has the camera save its present position under that
// number. The store goes first because it picks the number when none was asked for, and the camera
// command needs it.
actions::Outcome<int32_t> OnvifCamera::StorePreset(std::optional<int32_t> number,
                                                   const std::string& name) {
    if (!actions_->Supports(Action::kPreset)) {
        return actions::ActionError{actions::ActionErrorKind::kUnsupported,
                                    "the definition has no presets"};
    }
    if (number && !presets_.IsNumber(*number)) {
        return actions::ActionError{actions::ActionErrorKind::kBadArgument, "no such preset"};
    }
    const auto stored = presets_.Store(number, name);
    if (!stored) {
        // A state file that cannot be written is reported as a line error, so that the client is
        // not blamed for it. Other refusals of the store are bad arguments.
        return actions::ActionError{stored.GetError().file ? actions::ActionErrorKind::kLine
                                                           : actions::ActionErrorKind::kBadArgument,
                                    stored.GetError().message};
    }
    if (const actions::Done set = actions_->SetPreset(stored.Value()); !set) {
        // A number picked by the store was free before, so removing it restores the earlier state.
        // The camera's error is the one reported, whatever comes of the removal.
        if (!number) {
            (void)presets_.Remove(stored.Value());
        }
        return set.GetError();
    }
    return stored.Value();
}

// The camera is cleared before the name is dropped. If the camera fails, the preset stays listed
// and the client can try again.
actions::Done OnvifCamera::RemovePreset(int32_t number) {
    if (presets_.Presets().count(number) == 0) {
        return actions::ActionError{actions::ActionErrorKind::kBadArgument, "no such preset"};
    }
    // Without a clear command the camera keeps the position; the name is forgotten all the same.
    const actions::Done cleared = actions_->ClearPreset(number);
    if (!cleared && cleared.GetError().kind != actions::ActionErrorKind::kUnsupported) {
        return cleared;
    }
    // A result of false, meaning that the preset went away in the meantime, also counts as
    // removed. Only a failure to write the file is an error.
    const Checked<bool> removed = presets_.Remove(number);
    if (!removed) {
        return actions::ActionError{actions::ActionErrorKind::kLine, removed.GetError()};
    }
    return actions::Done();
}

OperationResult OnvifCamera::SetPresetOperation(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    // Tested before the token, so that a camera without presets answers ActionNotSupported and not
    // NoToken.
    if (!actions_->Supports(Action::kPreset)) {
        return ReceiverFault({"ter:ActionNotSupported"}, "the definition has no presets");
    }
    std::optional<int32_t> number;
    const std::string token = ChildText(request, "PresetToken");
    // With a token the preset of that number is set again; without one, number stays empty and the
    // store chooses. Text that is no number and a number outside the definition get the same
    // fault.
    if (!token.empty()) {
        number = PresetNumber(token);
        if (!number || !presets_.IsNumber(*number)) {
            return SenderFault({"ter:InvalidArgVal", "ter:NoToken"}, "no such preset token");
        }
    }
    const std::string name = ChildText(request, "PresetName");
    // An empty name passes because the store makes up a name such as "Preset 4". A bad name is
    // caught here so that it gets its own subcode, distinct from the PresetExist used below.
    if (std::optional<std::string> problem =
            name.empty() ? std::nullopt : PresetNameProblem(name)) {
        return SenderFault({"ter:InvalidArgVal", "ter:InvalidPresetName"}, *problem);
    }
    const actions::Outcome<int32_t> stored = StorePreset(number, name);
    if (!stored) {
        // Number and name were checked above, so what the store can still refuse as a bad argument
        // is a name another preset has or the lack of a free number.
        return stored.GetError().kind == actions::ActionErrorKind::kBadArgument
                   ? SenderFault({"ter:InvalidArgVal", "ter:PresetExist"},
                                 stored.GetError().message)
                   : ActionFault(stored.GetError());
    }
    return "<tptz:SetPresetResponse><tptz:PresetToken>" + PresetToken(stored.Value()) +
           "</tptz:PresetToken></tptz:SetPresetResponse>";
}

actions::Done OnvifCamera::MoveAbsolutely(const actions::AbsoluteTarget& degrees) {
    // The whole leg queue goes, but deadlines are lifted only for the axes with a target. During
    // an absolute pan, a timed zoom that is already running still gets its stop.
    std::lock_guard<std::mutex> hold(motion_);
    legs_.clear();
    timer_.Disarm(degrees.pan || degrees.tilt, degrees.zoom.has_value());
    return actions_->AbsoluteMove(degrees);
}

// The preset's or home's position is not known: an absolute move's target no longer counts. The
// recall ends a continuous or timed pan-tilt move, whose stop would cut it short.
actions::Done OnvifCamera::Recall(const std::function<actions::Done()>& go) {
    // Zoom is forgotten as well, since a recalled preset may bring its own zoom and the old target
    // would then not be reached.
    ForgetTargets(true, true);
    std::lock_guard<std::mutex> hold(motion_);
    legs_.clear();
    // The zoom deadline stays armed, so a zoom in progress is still stopped in time. go runs with
    // motion_ held and must not call a method that locks it, such as Drive or Halt.
    timer_.Disarm(true, false);
    return go();
}

actions::Done OnvifCamera::RecallPreset(int32_t number) {
    return Recall([this, number] { return actions_->GotoPreset(number); });
}

actions::Done OnvifCamera::RecallHome() {
    return Recall([this] { return actions_->Home(); });
}

OperationResult OnvifCamera::GotoPreset(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    // Only a preset that was set has a position to go to.
    const std::optional<int32_t> number = PresetNumber(ChildText(request, "PresetToken"));
    // Looks at the presets stored and not at the numbers of the definition: a valid number that
    // was not set yet gets NoToken.
    if (!number || presets_.Presets().count(*number) == 0) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoToken"}, "no such preset token");
    }
    if (const actions::Done moved = RecallPreset(*number); !moved) {
        return ActionFault(moved.GetError());
    }
    return std::string("<tptz:GotoPresetResponse/>");
}

OperationResult OnvifCamera::RemovePresetOperation(const pugi::xml_node& request,
                                                   const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    const std::optional<int32_t> number = PresetNumber(ChildText(request, "PresetToken"));
    // The same test as in GotoPreset. RemovePreset repeats it, but its bad argument error would
    // not carry the NoToken subcode.
    if (!number || presets_.Presets().count(*number) == 0) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoToken"}, "no such preset token");
    }
    if (const actions::Done removed = RemovePreset(*number); !removed) {
        return ActionFault(removed.GetError());
    }
    return std::string("<tptz:RemovePresetResponse/>");
}

OperationResult OnvifCamera::GotoHomePosition(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    // Every failure gets the NoHomePosition subcode here, so the message is what tells a missing
    // home from another cause.
    if (const actions::Done moved = RecallHome(); !moved) {
        return ReceiverFault({"ter:Action", "ter:NoHomePosition"}, moved.GetError().message);
    }
    return std::string("<tptz:GotoHomePositionResponse/>");
}

OperationResult OnvifCamera::SetHomePosition(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckProfile(request)) {
        return *fault;
    }
    // Moves nothing, so targets, legs and deadlines are left as they are.
    if (const actions::Done set = actions_->SetHome(); !set) {
        return ReceiverFault({"ter:Action", "ter:CannotOverwriteHome"}, set.GetError().message);
    }
    return std::string("<tptz:SetHomePositionResponse/>");
}

}  // namespace velandrix::bridge
