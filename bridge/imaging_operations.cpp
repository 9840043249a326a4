// The imaging operations of OnvifCamera: the focus mode (FOCUSAUTO), the exposure mode, which
// is the iris's (IRISAUTO), and continuous focus moves, on the one video source. The bridge
// offers no other imaging setting: it has no picture of its own.
#include "onvif_camera.h"
#include "ptz_spaces.h"

namespace velandrix::bridge {
namespace {

using actions::Action;

// Gives the fault to return, or nothing when the token is exactly the bridge's one source. The
// operations that take a source token call it first, before they read anything else or send a
// command.
std::optional<SoapFault> CheckSource(const pugi::xml_node& request) {
    if (ChildText(request, "VideoSourceToken") != kVideoSourceToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoSource"}, "no such video source");
    }
    return std::nullopt;
}

SoapFault SettingsInvalid(const std::string& reason) {
    return SenderFault({"ter:InvalidArgVal", "ter:SettingsInvalid"}, reason);
}

// The reverse of ReadMode: true is AUTO in both.
const char* ModeText(bool automatic) {
    return automatic ? "AUTO" : "MANUAL";
}

// AUTO or MANUAL; empty for anything else.
std::optional<bool> ReadMode(const std::string& text) {
    // The match is exact, so "auto" gives empty. MANUAL is a present value of false; callers must
    // therefore test whether there is a value before they use it.
    if (text == "AUTO" || text == "MANUAL") {
        return text == "AUTO";
    }
    return std::nullopt;
}

// The only child element of `parent` that is not `allowed`, or an empty node.
pugi::xml_node OtherChild(const pugi::xml_node& parent, std::string_view allowed) {
    // Text and comments between the elements are passed over, and the first foreign element ends
    // the search. The empty node tests as false, so the result serves both as a condition and as a
    // name for the message.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) != allowed) {
            return child;
        }
    }
    return pugi::xml_node();
}

}  // namespace

// Any one of the three is enough; the operations below then leave out or refuse what the
// definition lacks.
bool OnvifCamera::OffersImaging() const {
    return actions_->Supports(Action::kFocus) || actions_->Supports(Action::kFocusAuto) ||
           actions_->Supports(Action::kIrisAuto);
}

std::string OnvifCamera::ImagingCapabilitiesXml() const {
    return "<timg:Capabilities ImageStabilization=\"false\" Presets=\"false\""
           " AdaptablePreset=\"false\"/>";
}

// The answer is fixed and concerns no particular source, so the request is not read and no token
// is checked.
OperationResult OnvifCamera::GetImagingServiceCapabilities(const pugi::xml_node&,
                                                           const std::string&) {
    return "<timg:GetServiceCapabilitiesResponse>" + ImagingCapabilitiesXml() +
           "</timg:GetServiceCapabilitiesResponse>";
}

// The modes come from irisAuto_ and focusAuto_, which SetImagingSettings updates; no command is
// sent to ask the camera. A setting that the definition does not support is left out, not reported
// as MANUAL.
OperationResult OnvifCamera::GetImagingSettings(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    std::string xml = "<timg:GetImagingSettingsResponse><timg:ImagingSettings>";
    if (actions_->Supports(Action::kIrisAuto)) {
        xml += std::string("<tt:Exposure><tt:Mode>") + ModeText(irisAuto_) +
               "</tt:Mode></tt:Exposure>";
    }
    if (actions_->Supports(Action::kFocusAuto) || actions_->Supports(Action::kFocus)) {
        // Without FOCUSAUTO the focus is what the focus moves make it.
        const bool automatic = actions_->Supports(Action::kFocusAuto) && focusAuto_;
        xml += std::string("<tt:Focus><tt:AutoFocusMode>") + ModeText(automatic) +
               "</tt:AutoFocusMode></tt:Focus>";
    }
    return xml + "</timg:ImagingSettings></timg:GetImagingSettingsResponse>";
}

// The focus mode and the exposure (iris) mode; any other setting is one the bridge cannot make.
OperationResult OnvifCamera::SetImagingSettings(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    const pugi::xml_node settings = Child(request, "ImagingSettings");
    if (!settings) {
        return SettingsInvalid("SetImagingSettings needs ImagingSettings");
    }
    // Empty means that the request does not mention the setting, which then stays as it is.
    // Everything is read and checked before the first command, so a bad Exposure after a good
    // Focus changes nothing.
    std::optional<bool> focus;
    std::optional<bool> exposure;
    for (pugi::xml_node child = settings.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = LocalName(child);
        // Each setting has one child that can be set; the empty string marks a name that is not
        // known here. Brightness, for example, is answered with "the bridge sets no Brightness".
        const char* inner = name == "Focus" ? "AutoFocusMode" : name == "Exposure" ? "Mode" : "";
        if (*inner == '\0') {
            return SettingsInvalid("the bridge sets no " + std::string(name));
        }
        // An extra child refuses the whole request, so that a client is not told of success for a
        // value that was dropped.
        if (const pugi::xml_node other = OtherChild(child, inner)) {
            return SettingsInvalid("the bridge sets no " + std::string(name) + " " +
                                   std::string(LocalName(other)));
        }
        const std::optional<bool> mode = ReadMode(ChildText(child, inner));
        if (!mode) {
            return SettingsInvalid(std::string(inner) + " must be AUTO or MANUAL");
        }
        (name == "Focus" ? focus : exposure) = mode;
    }
    // Manual focus needs no command where there is no automatic one: the focus moves drive it.
    const bool focusManualOnly = focus && !*focus && !actions_->Supports(Action::kFocusAuto) &&
                                 actions_->Supports(Action::kFocus);
    // With FOCUSAUTO both modes pass. With focus moves alone MANUAL passes and sends nothing,
    // while AUTO is refused; with neither, both are refused.
    if (focus && !actions_->Supports(Action::kFocusAuto) && !focusManualOnly) {
        return SettingsInvalid("the definition has no FOCUSAUTO");
    }
    if (exposure && !actions_->Supports(Action::kIrisAuto)) {
        return SettingsInvalid("the definition has no IRISAUTO");
    }
    // Turns the result of a command into a fault, or nothing on success. An unsupported action
    // becomes the same SettingsInvalid as the checks above; other errors go through ActionFault.
    const auto fault = [](const actions::Done& set) -> std::optional<SoapFault> {
        if (set) {
            return std::nullopt;
        }
        return set.GetError().kind == actions::ActionErrorKind::kUnsupported
                   ? SettingsInvalid(set.GetError().message)
                   : ActionFault(set.GetError());
    };
    // The flag changes only after the command succeeds, so GetImagingSettings keeps reporting the
    // last mode that was accepted. Focus goes first: if IrisAuto then fails, the client gets a
    // fault but the new focus mode stands.
    if (focus && !focusManualOnly) {
        if (std::optional<SoapFault> failed = fault(actions_->FocusAuto(*focus))) {
            return *failed;
        }
        focusAuto_ = *focus;
    }
    if (exposure) {
        if (std::optional<SoapFault> failed = fault(actions_->IrisAuto(*exposure))) {
            return *failed;
        }
        irisAuto_ = *exposure;
    }
    return std::string("<timg:SetImagingSettingsResponse/>");
}

// Uses the same support tests as SetImagingSettings, so the modes offered are those it accepts: a
// definition with focus moves but no FOCUSAUTO lists MANUAL alone.
OperationResult OnvifCamera::GetImagingOptions(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    std::string xml = "<timg:GetOptionsResponse><timg:ImagingOptions>";
    if (actions_->Supports(Action::kIrisAuto)) {
        xml += "<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Mode>MANUAL</tt:Mode></tt:Exposure>";
    }
    if (actions_->Supports(Action::kFocusAuto) || actions_->Supports(Action::kFocus)) {
        xml += "<tt:Focus>";
        if (actions_->Supports(Action::kFocusAuto)) {
            xml += "<tt:AutoFocusModes>AUTO</tt:AutoFocusModes>";
        }
        xml += "<tt:AutoFocusModes>MANUAL</tt:AutoFocusModes></tt:Focus>";
    }
    return xml + "</timg:ImagingOptions></timg:GetOptionsResponse>";
}

// Continuous focus only: Speed > 0 far, < 0 near, 0 stops; the focus moves until Stop.
OperationResult OnvifCamera::ImagingMove(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    const pugi::xml_node focus = Child(request, "Focus");
    if (!focus) {
        return SettingsInvalid("Move needs a Focus");
    }
    const pugi::xml_node continuous = Child(focus, "Continuous");
    // An Absolute or Relative move is refused even beside a Continuous one, since only one of them
    // could be carried out.
    if (!continuous || OtherChild(focus, "Continuous")) {
        return SettingsInvalid("the bridge moves the focus continuously only");
    }
    // Comes after the checks of the request's form, so a malformed Move gets SettingsInvalid even
    // where the definition has no focus moves.
    if (!actions_->Supports(Action::kFocus)) {
        return ReceiverFault({"ter:ActionNotSupported", "ter:NoImagingForSource"},
                             "the definition has no focus moves");
    }
    const std::optional<float> speed = ReadGenericNumber(ChildText(continuous, "Speed"));
    // Both ends are allowed: -1 and 1 pass, 1.5 is refused. The sign and size go to Focus
    // unchanged.
    if (!speed || *speed < -1 || *speed > 1) {
        return SettingsInvalid("Speed must be a number from -1 to 1");
    }
    if (const actions::Done moved = actions_->Focus(*speed); !moved) {
        return ActionFault(moved.GetError());
    }
    return std::string("<timg:MoveResponse/>");
}

OperationResult OnvifCamera::ImagingStop(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    if (!actions_->Supports(Action::kFocus)) {
        return ReceiverFault({"ter:ActionNotSupported", "ter:NoImagingForSource"},
                             "the definition has no focus moves");
    }
    // The same command as a Move with Speed 0. It is sent without asking FocusMoving, so a Stop
    // while the focus rests still reaches the actions.
    if (const actions::Done stopped = actions_->Focus(0); !stopped) {
        return ActionFault(stopped.GetError());
    }
    return std::string("<timg:StopResponse/>");
}

OperationResult OnvifCamera::GetImagingMoveOptions(const pugi::xml_node& request,
                                                   const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    std::string xml = "<timg:GetMoveOptionsResponse><timg:MoveOptions>";
    // The range is the one that ImagingMove checks, and the two must change together. Without
    // focus moves the options are empty, not a fault.
    if (actions_->Supports(Action::kFocus)) {
        xml +=
            "<tt:Continuous><tt:Speed><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:Speed>"
            "</tt:Continuous>";
    }
    return xml + "</timg:MoveOptions></timg:GetMoveOptionsResponse>";
}

// The focus position is not known (no definition reports it): 0, with the move status.
OperationResult OnvifCamera::GetImagingStatus(const pugi::xml_node& request, const std::string&) {
    if (std::optional<SoapFault> fault = CheckSource(request)) {
        return *fault;
    }
    std::string xml = "<timg:GetStatusResponse><timg:Status>";
    // Without focus moves the Status is empty and the request still succeeds, unlike Move and
    // Stop, which answer with a fault.
    if (actions_->Supports(Action::kFocus)) {
        xml += std::string("<tt:FocusStatus20><tt:Position>0</tt:Position><tt:MoveStatus>") +
               (actions_->FocusMoving() ? "MOVING" : "IDLE") +
               "</tt:MoveStatus></tt:FocusStatus20>";
    }
    return xml + "</timg:Status></timg:GetStatusResponse>";
}

}  // namespace velandrix::bridge
