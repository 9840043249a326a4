/*
 * Keeps one parsed definition per handle and builds a camera's commands from it. A load parses the
 * text, then caches the attribute texts and the address byte that later commands need. Relative
 * commands and velocity motions go through the command assembler, absolute commands and position
 * requests through templates compiled at first use. Cached texts and template names are views into
 * the definition, so each load starts with Unload, which empties them together. Calls that return
 * views share one last frame, so a later call may overwrite what an earlier view shows. The free
 * functions at the end read fixed tables and need no handle.
 */
#include "interface/camera.h"

#include <algorithm>
#include <cstring>

#include "base/attribute_names.h"
#include "base/text_numbers.h"
#include "catalogue/builtin_texts.h"
#include "command/address_field.h"
#include "command/function_catalogue.h"
#include "definition/limits.h"
#include "interface/load_error.h"
#include "position/absolute_command.h"

namespace velandrix {
namespace {

// The keys are constants made at compile time, so a load looks these attributes up without
// building a key from the name again.
constexpr NameKey kChecksumKey(names::kChecksum);
constexpr NameKey kAddressPositionKey(names::kAddressPosition);
constexpr NameKey kAddressStartKey(names::kAddressStart);

// Equal ends mean that the axis has no range, which is also what the default of 0 and 0 says.
struct UnitRange {
    int32_t maximum = 0;
    int32_t minimum = 0;
};

// The unit range of an axis, read as the axis converter reads it.
UnitRange UnitRangeOf(const CProtocol& definition, Axis axis) {
    // The rows are indexed by the value of Axis, so they must stand in the order of its
    // enumerators, with the maximum first in each row.
    static constexpr std::string_view kRangeKeys[][2] = {
        {names::kPanMaximum, names::kPanMinimum},
        {names::kTiltMaximum, names::kTiltMinimum},
        {names::kZoomMaximum, names::kZoomMinimum}};
    const auto& keys = kRangeKeys[static_cast<int>(axis)];
    std::string_view maximum;
    std::string_view minimum;
    // An attribute that is not found leaves its text empty, which ReadDecimal reads as 0. An axis
    // with neither attribute so gets 0 and 0, the mark of no range.
    definition.GetAttribute(keys[0], maximum);
    definition.GetAttribute(keys[1], minimum);
    return UnitRange{ReadDecimal(maximum), ReadDecimal(minimum)};
}

// `move` of a range that spans `span` degrees (or percent) in units, signed; 0 without a range.
int32_t MoveUnits(float move, UnitRange range, float span) {
    // The test of `span` also keeps the division below from dividing by zero.
    if (range.maximum == range.minimum || span == 0.0f) {
        return 0;
    }
    // A move of 10 degrees over units 0 to 3600 that span 360 degrees gives 10 * 3600 / 360 = 100
    // units, and -10 gives -100. The ends are subtracted as doubles because their difference may
    // not fit 32 bits.
    return RoundToUnit(static_cast<float>(
        double{move} * (static_cast<double>(range.maximum) - range.minimum) / double{span}));
}

}  // namespace

// The parse runs as the argument of Load, so it comes after Unload has emptied the handle and
// before anything is cached from the new text. LoadFile and LoadText keep the same order.
bool Camera::LoadBuiltIn(std::string_view name, int32_t deviceAddress) {
    Unload();
    return Load(definition_.ParseBuiltIn(name), deviceAddress);
}

bool Camera::LoadFile(std::string_view path, int32_t deviceAddress) {
    Unload();
    return Load(definition_.ParseFile(path), deviceAddress);
}

bool Camera::LoadText(std::string_view text, int32_t deviceAddress) {
    Unload();
    return Load(definition_.ParseText(text), deviceAddress);
}

// Finishes a load whose parse has already run: success caches the attributes, failure records the
// reason. The device address is stored in both cases.
bool Camera::Load(bool parsed, int32_t deviceAddress) {
    deviceAddress_ = deviceAddress;
    if (parsed) {
        CacheAttributes();
    } else {
        loadError_ = LoadErrorOf(definition_.Failure());
    }
    // Comes last because it reads deviceAddress_ and the address texts that CacheAttributes has
    // just filled.
    absoluteAddress_ = AbsoluteAddress();
    return parsed;
}

// Empties everything derived from the definition, as views into its text must not outlive it. The
// command type, the device address and the last frame keep their values. A new cache that depends
// on the definition has to be emptied here too.
void Camera::Unload() {
    definition_.Clear();
    commands_.Clear();
    velocities_.Clear();
    // A fresh converter has no ranges yet, so the next conversion reads those of the new
    // definition.
    axisConverter_ = CDegree2PTZunit();
    absoluteAddress_.reset();
    templates_.clear();
    // A length of 0 marks a slot as unused. Without this, PositionRequestView would go on
    // answering with the bytes of the previous definition.
    keptRequests_ = {};
    zoomRows_.Clear();
    // The decoder is cleared but not destroyed, so a handle that has decoded once does not
    // allocate it again after a reload.
    if (replies_) {
        replies_->Clear();
    }
    checksumText_ = {};
    addressPositionText_ = {};
    addressStartText_ = {};
    loadError_.reset();
}

void Camera::CacheAttributes() {
    // Unload left them empty; a lookup that finds nothing leaves them so.
    definition_.GetAttribute(kChecksumKey, checksumText_);
    definition_.GetAttribute(kAddressPositionKey, addressPositionText_);
    definition_.GetAttribute(kAddressStartKey, addressStartText_);
    // A negative command type is taken as 0, and the assembler below receives this adjusted value.
    commandType_ = definition_.CommandType() < 0 ? 0 : definition_.CommandType();
    // Must follow the lookups above, since the assembler is prepared with the texts and the type
    // they found.
    commands_.Prepare(definition_,
                      CommandAssembler::LoadedAttributes{checksumText_, addressPositionText_,
                                                         addressStartText_, commandType_});
}

std::optional<Frame> Camera::Command(std::string_view name, int32_t address, int32_t parameter) {
    // One frame, returned on every path, so that it is built in the caller's place.
    std::optional<Frame> frame(std::in_place);
    int32_t length = 0;
    if (!AssembleNamed(name, address, parameter, frame->Room(), &length)) {
        frame.reset();
    } else {
        // Command type 2 marks a text command; its length leaves out the NUL that follows the
        // characters.
        frame->SetSize(static_cast<std::size_t>(length), commandType_ == 2);
    }
    return frame;
}

// Reached when the assembler keeps no command for this function, address and parameter. The result
// lives in lastFrame_, so it replaces the frame an earlier view may show.
std::optional<FrameView> Camera::BuildCommandView(int32_t functionId, int32_t address,
                                                  int32_t parameter) {
    // Built in place: a frame is a kilobyte, most of it never written.
    lastFrame_.emplace();
    int32_t length = 0;
    if (!commands_.AssembleFunction(definition_, functionId, address, parameter, lastFrame_->Room(),
                                    &length)) {
        // An empty lastFrame_ is how failure reaches the caller: LastFrameView then returns
        // nothing instead of a half-written frame.
        lastFrame_.reset();
    } else {
        lastFrame_->SetSize(static_cast<std::size_t>(length), commandType_ == 2);
    }
    return LastFrameView();
}

std::optional<FrameView> Camera::BuildCommandView(NameKey name, int32_t address,
                                                  int32_t parameter) {
    lastFrame_.emplace();
    int32_t length = 0;
    // The length is tested first, so a name that is too long is never looked up. CommandView
    // passes such names on to here to be refused.
    if (name.Name().size() > kMaxFunctionNameLength ||
        !commands_.Assemble(definition_, name, address, parameter, lastFrame_->Room(), &length)) {
        lastFrame_.reset();
    } else {
        lastFrame_->SetSize(static_cast<std::size_t>(length), commandType_ == 2);
    }
    return LastFrameView();
}

std::optional<FrameView> Camera::LastFrameView() const {
    if (!lastFrame_) {
        return std::nullopt;
    }
    return FrameView{lastFrame_->data(), lastFrame_->size(), lastFrame_->IsText()};
}

// Copies the motion out of the assembler's own storage, so the result stays valid after later
// calls on the camera, unlike the view it is made from.
std::optional<Motion> Camera::VelocityFrames(int32_t address, const Velocity& velocity) {
    std::optional<Motion> motion;
    const VelocityCommands::MotionView* view = VelocityView(address, velocity);
    if (view == nullptr) {
        return motion;
    }
    motion.emplace();
    const bool text = commandType_ == 2;
    for (std::size_t i = 0; i < view->count; ++i) {
        const auto length = static_cast<std::size_t>(view->lengths[i]);
        Frame& frame = motion->frames[i];
        // A text frame takes one byte more for its NUL: 12 characters copy 13 bytes, while a
        // binary frame of 7 bytes copies 7. SetSize below still gets the length without the NUL.
        std::memcpy(frame.Room(), view->Frame(i), length + (text ? 1 : 0));
        frame.SetSize(length, text);
    }
    motion->count = view->count;
    return motion;
}

bool Camera::AssembleNamed(std::string_view name, int32_t address, int32_t parameter,
                           uint8_t* buffer, int32_t* length) {
    // A longer name is refused without a lookup.
    if (name.size() > kMaxFunctionNameLength) {
        return false;
    }
    // A function's name takes the identifier's table, which gives what the lookup by name gives.
    const NameKey key(name);
    int32_t functionId;
    int32_t sharing;
    // `functionId` receives the first identifier of the name and `sharing` how many share it. The
    // first is enough here, because identifiers that share a name lead to the same lines.
    if (FunctionIdsOf(key, functionId, sharing)) {
        return commands_.AssembleFunction(definition_, functionId, address, parameter, buffer,
                                          length);
    }
    return commands_.Assemble(definition_, key, address, parameter, buffer, length);
}

// The ranges are requested before each conversion, because a load leaves the converter without
// them. Results are rounded to whole units.
Units Camera::ToUnits(const Degrees& degrees) {
    LoadAxisRanges(axisConverter_, definition_);
    return Units{RoundToUnit(axisConverter_.PanDegreeToUnit(degrees.pan)),
                 RoundToUnit(axisConverter_.TiltDegreeToUnit(degrees.tilt)),
                 RoundToUnit(axisConverter_.ZoomPercentToUnit(degrees.zoom))};
}

Degrees Camera::ToDegrees(const Units& units) {
    LoadAxisRanges(axisConverter_, definition_);
    return Degrees{axisConverter_.PanUnitToDegree(static_cast<float>(units.pan)),
                   axisConverter_.TiltUnitToDegree(static_cast<float>(units.tilt)),
                   axisConverter_.ZoomUnitToPercent(static_cast<float>(units.zoom))};
}

bool Camera::HasRange(Axis axis) const {
    const UnitRange range = UnitRangeOf(definition_, axis);
    return range.maximum != range.minimum;
}

// Converts a difference, so the lower end of a range is not added and the result may be negative
// or larger than the range. Zoom always spans 100 percent, while pan and tilt take their span from
// the converter.
Units Camera::MoveToUnits(const Degrees& move) {
    LoadAxisRanges(axisConverter_, definition_);
    const UnitRange pan = UnitRangeOf(definition_, Axis::kPan);
    const UnitRange tilt = UnitRangeOf(definition_, Axis::kTilt);
    const UnitRange zoom = UnitRangeOf(definition_, Axis::kZoom);
    // The top of a unit range converts to the whole degree range, as the converter holds it.
    return Units{
        MoveUnits(move.pan, pan, axisConverter_.PanUnitToDegree(static_cast<float>(pan.maximum))),
        MoveUnits(move.tilt, tilt,
                  axisConverter_.TiltUnitToDegree(static_cast<float>(tilt.maximum))),
        MoveUnits(move.zoom, zoom, 100.0f)};
}

std::optional<Frame> Camera::Absolute(std::string_view name, const Degrees& target,
                                      const AbsoluteOptions& options) {
    const AbsoluteTemplate* compiled = TemplateOf(name, options.parameter);
    // The test for an empty line applies to targets in degrees only; AbsoluteByUnits leaves it
    // out. An unusable template passes here and is refused in BuildAbsolute.
    if (compiled == nullptr || compiled->empty) {
        return std::nullopt;
    }
    // The converter learns its ranges only once a template is known to exist.
    return BuildAbsolute(compiled, RequestOf(ToUnits(target), options));
}

std::optional<Frame> Camera::AbsoluteByUnits(std::string_view name, const Units& target,
                                             const AbsoluteOptions& options) const {
    // A null template needs no test here, as BuildAbsolute turns it into an empty result.
    return BuildAbsolute(TemplateOf(name, options.parameter), RequestOf(target, options));
}

std::optional<Frame> Camera::PositionRequest(int32_t parameter) const {
    return BuildAbsolute(TemplateOf(names::kPositionRequest, parameter), AbsoluteRequest{});
}

// Takes one of two ways: a constant request is returned from its template and copied to a slot if
// it fits, any other is built into lastFrame_ at each call.
std::optional<FrameView> Camera::BuildPositionRequestView(int32_t parameter) {
    const AbsoluteTemplate* request = TemplateOf(names::kPositionRequest, parameter);
    if (request != nullptr && request->usable && request->compiled.IsConstant()) {
        const std::size_t length = request->compiled.Length();
        // The cast turns a negative parameter into a large index, so one comparison refuses both
        // ends: -1 becomes 4294967295, far beyond the 4 slots.
        const uint32_t index = static_cast<uint32_t>(parameter);
        // A constant request with a higher parameter or more than 15 bytes is still answered, but
        // its template is looked up at each call.
        if (index < keptRequests_.size() && length <= sizeof(KeptRequest::bytes)) {
            KeptRequest& kept = keptRequests_[index];
            std::memcpy(kept.bytes, request->compiled.ConstantBytes(), length);
            // A length other than 0 is what makes PositionRequestView use the slot, so it is set
            // with the bytes already in place.
            kept.length = static_cast<uint8_t>(length);
        }
        return FrameView{request->compiled.ConstantBytes(), length, false};
    }
    lastFrame_.emplace();
    if (request == nullptr || !request->usable) {
        lastFrame_.reset();
    } else {
        lastFrame_->SetSize(
            request->compiled.Build(definition_, zoomRows_, AbsoluteRequest{}, lastFrame_->Room()),
            false);
    }
    return LastFrameView();
}

// Adds to the mutable caches, although the method is const. A line that does not compile is kept
// as unusable and not tried again, while a missing line is not remembered and is looked up at each
// request.
const Camera::AbsoluteTemplate* Camera::CompileTemplate(std::string_view name,
                                                        int32_t parameter) const {
    LineId line;
    std::string_view text;
    if (!definition_.FindLineId(NameKey(name), parameter, line) ||
        !definition_.CommandTextOf(line, text)) {
        return nullptr;
    }
    // The definition's own spelling is kept, not the caller's `name`, whose characters may be gone
    // after the call.
    const std::string_view lineName = definition_.LineName(line);
    AbsoluteTemplate added{
        lineName,
        parameter,
        lineName.size() <= kMaxShortNameLength ? ShortNameOf(lineName) : kNoShortName,
        text.empty(),
        false,
        false,
        {}};
    // Without an address byte nothing is compiled and the template stays unusable until the next
    // load.
    added.usable = absoluteAddress_ && added.compiled.Compile(definition_, text, *absoluteAddress_);
    added.valueRunsInto =
        added.usable && added.compiled.WritesValueRunsOnly() && added.compiled.WritesOnlyItsItems();
    // The zoom rows are read once per definition, and only when a usable template needs them.
    if (added.usable && added.compiled.ReadsZoomRows() && !zoomRows_.IsBuilt()) {
        zoomRows_.Build(definition_);
    }
    // Adding may move the templates already kept, so a pointer returned earlier must not be used
    // after another template is compiled.
    templates_.push_back(added);
    return &templates_.back();
}

// Gives the place and value of the address byte only if both address texts can be read and the
// definition's range carries the device address. Load stores the result, and CompileTemplate
// refuses templates without it.
std::optional<AddressByte> Camera::AbsoluteAddress() const {
    AddressField address;
    if (!AddressField::Read(addressPositionText_, addressStartText_, address) ||
        !AddressRange::Of(definition_).Carries(deviceAddress_)) {
        return std::nullopt;
    }
    return AddressByte{address.Position(), address.ByteFor(deviceAddress_)};
}

std::optional<Frame> Camera::BuildAbsolute(const AbsoluteTemplate* compiled,
                                           const AbsoluteRequest& request) const {
    // One frame, returned on every path, so that it is built in the caller's place.
    std::optional<Frame> frame(std::in_place);
    if (compiled == nullptr || !compiled->usable) {
        frame.reset();
    } else {
        // Absolute commands are marked as binary whatever the command type is, unlike relative
        // ones.
        frame->SetSize(compiled->compiled.Build(definition_, zoomRows_, request, frame->Room()),
                       false);
    }
    return frame;
}

AddressSpan Camera::Addresses() const {
    AddressField field;
    // Both texts must be present and readable before `field` is used; otherwise the range comes
    // from the definition alone.
    const bool namesPlace = !addressPositionText_.empty() && !addressStartText_.empty() &&
                            AddressField::Read(addressPositionText_, addressStartText_, field);
    const AddressRange range =
        namesPlace ? AddressesOf(definition_, field) : AddressRange::Of(definition_);
    return AddressSpan{range.Lowest(), range.Highest()};
}

// The decoder must exist before it is used, and the first reply on a handle is what makes it.
bool Camera::UncompiledReplyInto(const uint8_t* data, std::size_t count, int32_t* pan,
                                 int32_t* tilt, int32_t* zoom) {
    if (!replies_) {
        MakeReplyDecoder();
    }
    return replies_->DecodeInto(definition_, deviceAddress_, data, count, pan, tilt, zoom);
}

void Camera::MakeReplyDecoder() {
    replies_ = std::make_unique<PositionReplyDecoder>();
}

// One reply line of any axis is enough, and the search stops at the first one found; its text is
// not used.
bool Camera::HasReplies() const {
    std::string_view line;
    return definition_.FindFirstLine(names::kPanReply, line) ||
           definition_.FindFirstLine(names::kTiltReply, line) ||
           definition_.FindFirstLine(names::kZoomReply, line);
}

std::string Camera::GroupListText() const {
    return PanelListText(definition_);
}

std::string_view FunctionName(int32_t functionId) {
    const NameKey* key = FunctionNameKey(functionId);
    return key == nullptr ? std::string_view() : key->Name();
}

// The identifiers of one name are consecutive, so a first of 10 and a count of 2 give 10 and 11.
// An unknown name gives an empty list.
std::vector<int32_t> FunctionIds(std::string_view name) {
    std::vector<int32_t> ids;
    int32_t first;
    int32_t count;
    if (FunctionIdsOf(NameKey(name), first, count)) {
        for (int32_t id = first; id < first + count; ++id) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<std::string_view> Vendors() {
    std::vector<std::string_view> vendors;
    for (const VendorRow& row : kVendorTable) {
        vendors.push_back(row.vendor);
    }
    return vendors;
}

std::vector<std::string_view> ProtocolsOf(std::string_view vendorPrefix) {
    std::vector<std::string_view> protocols;
    if (const VendorRow* row = FindVendorRow(vendorPrefix)) {
        // Copies only the entries the row counts as protocols, not its whole array.
        protocols.assign(row->protocols.begin(), row->protocols.begin() + row->ProtocolCount());
    }
    return protocols;
}

std::vector<std::string_view> BuiltInNames() {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < kBuiltInTextCount; ++i) {
        // Without the file ending a shorter name sorts before a longer one that begins with it.
        // With it, '-' (45) comes before '.' (46), which is why the stored order differs.
        names.push_back(kBuiltInTexts[i].Name());
    }
    // The texts stand in the order of their file names, where "PELCO_PELCO-P-V1.txt" comes
    // before "PELCO_PELCO-P.txt".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string_view> BuiltInStoredName(std::string_view name) {
    const velandrix::BuiltInText* text = FindBuiltInText(name);
    return text == nullptr ? std::nullopt : std::optional<std::string_view>(text->Name());
}

std::optional<std::string_view> BuiltInDefinitionText(std::string_view name) {
    const velandrix::BuiltInText* text = FindBuiltInText(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    // The view takes its length from the stored size and does not rely on a closing NUL. It points
    // at the built-in bytes themselves, so nothing is copied.
    return std::string_view(reinterpret_cast<const char*>(text->bytes), text->size);
}

std::string_view LibraryVersion() {
    return VELANDRIX_VERSION;
}

}  // namespace velandrix
