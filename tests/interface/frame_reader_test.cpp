// Frames read back to what built them: every absolute template of every built-in definition,
// and the position replies that Camera::Reply decodes to the units they were built from.
#include "interface/frame_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interface/camera.h"

namespace {

using velandrix::AbsoluteFrameReader;
using velandrix::AbsoluteOptions;
using velandrix::AbsoluteReading;
using velandrix::Axis;
using velandrix::Camera;
using velandrix::Frame;
using velandrix::FunctionInfo;
using velandrix::FunctionKind;
using velandrix::Units;

// Collects the functions the round trip can build frames from. The rfind from position 0 is a
// prefix test, so a name is dropped only if it begins with GETABSOLUTE.
std::vector<FunctionInfo> TemplateFunctions(const Camera& camera) {
    std::vector<FunctionInfo> templates;
    for (const FunctionInfo& function : camera.Functions()) {
        if (function.kind == FunctionKind::kTemplate &&
            function.name.rfind("GETABSOLUTE", 0) != 0) {
            templates.push_back(function);
        }
    }
    return templates;
}

// The last zoom unit of the zoom table, 0 without one.
int32_t LastZoomRow(const Camera& camera) {
    // An empty zoom table is passed over, because back() on an empty list is undefined.
    for (const FunctionInfo& function : camera.Functions()) {
        if (function.kind == FunctionKind::kZoomTable && !function.parameters.empty()) {
            return function.parameters.back();
        }
    }
    return 0;
}

// Positions inside the definition's ranges, negative ones where the range reaches below 0, with
// the zoom unit given.
std::vector<Units> Targets(Camera& camera, int32_t zoom) {
    // The units for 0 degrees and for a point high in the range come from the camera itself, so
    // the targets follow the scale and the sign of each definition.
    const Units low = camera.ToUnits({0.0f, 0.0f, 0.0f});
    const Units high = camera.ToUnits({350.0f, 80.0f, 100.0f});
    // Where both conversions agree, an axis gets 4660 (0x1234) or 291 (0x123) instead, whose
    // differing digits reveal swapped bytes or nibbles. With low and high both 0 the pans are 1, 7
    // and 4660, and the tilts 1, 0 and 291.
    return {{low.pan + 1, low.tilt + 1, zoom},
            {(low.pan + high.pan) / 2 + 7, (low.tilt + high.tilt) / 3, zoom},
            {high.pan == low.pan ? 4660 : high.pan, high.tilt == low.tilt ? 291 : high.tilt, zoom}};
}

std::string Hex(const Frame& frame) {
    std::string text;
    for (uint8_t byte : frame) {
        static const char kDigits[] = "0123456789ABCDEF";
        // The high nibble comes first, so 0x2A reads "2A ".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
        text += ' ';
    }
    return text;
}

// A command read one frame after another, as a camera reads a command of several frames: the
// function and parameter of its first frame, the axes of all its frames, the length of all of
// them, and the length of the last. Each frame must carry the device address.
struct CommandReading : AbsoluteReading {
    // Lets the caller find where the last frame starts: the total size minus this length.
    std::size_t lastFrameLength = 0;
};

// Gives nothing when some part of the bytes is no known frame, and also for empty input, so a
// result means that the whole command was read.
std::optional<CommandReading> ReadFrameByFrame(const AbsoluteFrameReader& reader,
                                               const std::vector<uint8_t>& bytes,
                                               int32_t deviceAddress, const std::string& context) {
    std::optional<CommandReading> command;
    // The header has no step, because the offset moves on by the length of the frame just read.
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::optional<AbsoluteReading> frame =
            reader.Match(bytes.data() + offset, bytes.size() - offset);
        // A frame of length 0 would leave the offset in place and the loop would never end.
        if (!frame || frame->length == 0) {
            return std::nullopt;
        }
        // An EXPECT is needed because the ASSERT macros return without a value, which this return
        // type does not allow.
        EXPECT_EQ(frame->address, deviceAddress) << context << "(frame at " << offset << ")";
        if (!command) {
            command = CommandReading{*frame, 0};
            // Starts from 0 since the first frame is added below like the others; two frames of 7
            // bytes give 14, not 21.
            command->length = 0;
        }
        // An axis missing from a later frame keeps its earlier value, so a command with pan in one
        // frame and tilt in the next ends up with both.
        command->pan = frame->pan ? frame->pan : command->pan;
        command->tilt = frame->tilt ? frame->tilt : command->tilt;
        command->zoom = frame->zoom ? frame->zoom : command->zoom;
        command->length += frame->length;
        command->lastFrameLength = frame->length;
        offset += frame->length;
    }
    return command;
}

// Builds a frame from known units, reads it back, and then builds it again from the function and
// parameter that were read. Comparing bytes, not names, is what lets templates with identical
// output pass.
TEST(AbsoluteFrameReader, ReadsEveryTemplateOfEveryBuiltInBackAtAnyDeviceAddress) {
    int templatesRead = 0;
    for (std::string_view name : velandrix::BuiltInNames()) {
        for (int32_t deviceAddress : {1, 5, 200}) {
            Camera camera;
            ASSERT_TRUE(camera.LoadBuiltIn(name, deviceAddress));
            const AbsoluteFrameReader reader(camera);
            for (const FunctionInfo& function : TemplateFunctions(camera)) {
                for (int32_t parameter : function.parameters) {
                    for (const Units& target : Targets(camera, LastZoomRow(camera))) {
                        // Fresh for each target, because the parameter is overwritten below with
                        // the one read back.
                        AbsoluteOptions options;
                        options.parameter = parameter;
                        const std::optional<Frame> frame =
                            camera.AbsoluteByUnits(function.name, target, options);
                        // A combination that the camera cannot build is skipped, which is why the
                        // number actually read is checked at the end.
                        if (!frame) {
                            continue;
                        }
                        const std::string context = std::string(name) + " " + function.name + " " +
                                                    std::to_string(parameter) + ": " + Hex(*frame);
                        const std::vector<uint8_t> bytes = frame->ToVector();
                        const std::optional<CommandReading> reading =
                            ReadFrameByFrame(reader, bytes, deviceAddress, context);
                        ASSERT_TRUE(reading) << context;
                        ++templatesRead;
                        // The frames together must cover the command without a byte left over.
                        EXPECT_EQ(reading->length, frame->size()) << context;
                        // Two templates may build the same bytes; either reads them.
                        options.parameter = reading->parameter;
                        const std::optional<Frame> again =
                            camera.AbsoluteByUnits(reading->function, target, options);
                        ASSERT_TRUE(again) << context;
                        EXPECT_EQ(again->ToVector(), bytes) << context;
                        // Only the axes a template carries can be compared; a pan and tilt
                        // template says nothing of zoom.
                        if (reading->pan) {
                            EXPECT_EQ(*reading->pan, target.pan) << context;
                        }
                        if (reading->tilt) {
                            EXPECT_EQ(*reading->tilt, target.tilt) << context;
                        }
                        if (reading->zoom) {
                            EXPECT_EQ(*reading->zoom, target.zoom) << context;
                        }
                        // A frame whose last byte (a check byte or terminator) is off is none.
                        std::vector<uint8_t> broken = bytes;
                        // Flips the lowest bit, so a check byte 0x2A becomes 0x2B.
                        broken.back() ^= 0x01;
                        // Match looks only at the start of its input, so a command of several
                        // frames must be entered at its last one: 14 bytes with a last frame of 7
                        // start at 7.
                        const std::size_t lastFrame = bytes.size() - reading->lastFrameLength;
                        const std::optional<AbsoluteReading> misread =
                            reader.Match(broken.data() + lastFrame, broken.size() - lastFrame);
                        // Fails only if the changed frame still reads with the same length and no
                        // differing pan or tilt. No match, another length or another position all
                        // pass.
                        EXPECT_FALSE(misread && misread->length == reading->lastFrameLength &&
                                     (!misread->pan || misread->pan == reading->pan) &&
                                     (!misread->tilt || misread->tilt == reading->tilt))
                            << context;
                    }
                }
            }
        }
    }
    // Guards against a pass in which nearly everything was skipped.
    EXPECT_GT(templatesRead, 100);
}

TEST(AbsoluteFrameReader, ReadsTheCounterClockwiseMaskApartFromThePan) {
    Camera camera;
    ASSERT_TRUE(camera.LoadBuiltIn("DynaColor_DynaColor"));
    const AbsoluteFrameReader reader(camera);
    AbsoluteOptions options;
    // Sets the flag at build time; it must come back as a flag, with the pan still 801 and no
    // extra bits in it.
    options.counterClockwise = true;
    const std::optional<Frame> frame =
        camera.AbsoluteByUnits("SETABSOLUTEPTZ", Units{801, 123, 3}, options);
    ASSERT_TRUE(frame);
    const std::optional<AbsoluteReading> reading = reader.Match(frame->data(), frame->size());
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->counterClockwise);
    EXPECT_EQ(reading->pan, 801);
    EXPECT_EQ(reading->tilt, 123);
    EXPECT_EQ(reading->zoom, 3);
}

TEST(AbsoluteFrameReader, FindsTheLongestTemplateFrameAtTheStartOnly) {
    Camera camera;
    ASSERT_TRUE(camera.LoadBuiltIn("DynaColor_DynaColor"));
    const AbsoluteFrameReader reader(camera);
    // The template has no zoom field to fill, so the 0 given for zoom plays no part.
    const std::optional<Frame> pt = camera.AbsoluteByUnits("SETABSOLUTEPT", {9, 30, 0}, {});
    ASSERT_TRUE(pt);
    std::vector<uint8_t> bytes = pt->ToVector();
    // A byte after the frame must neither prevent the match nor be counted in its length.
    bytes.push_back(0x55);
    const std::optional<AbsoluteReading> reading = reader.Match(bytes.data(), bytes.size());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->function, "SETABSOLUTEPT");
    EXPECT_EQ(reading->length, pt->size());
    // Cut short, or after a noise byte, the frame is not there.
    EXPECT_FALSE(reader.Match(bytes.data(), pt->size() - 1));
    // With a byte in front the frame starts at offset 1. Match does not search forward, so finding
    // the start in a stream is up to its caller.
    bytes.insert(bytes.begin(), 0x00);
    EXPECT_FALSE(reader.Match(bytes.data(), bytes.size()));
}

// Pelco-D's set-position frames of the public tables, each with its own check byte.
constexpr const char* kTwoFrameDefinition =
    "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nPMIN; 0\nPMAX; 35999\nTMIN; 0\nTMAX; 9000\n"
    "[ABSOLUTEPOSITION]\n"
    "SETABSOLUTEPT; 0; 0;0xFF,0x01,0x00,0x4B,P_HI,P_LO,SUM/0xFF,0x01,0x00,0x4D,T_HI,T_LO,SUM\n"
    "REQUESTABSOLUTEPTZ; 0; "
    "0;0xFF,0x01,0x00,0x51,0x00,0x00,SUM/0xFF,0x01,0x00,0x53,0x00,0x00,SUM\n";

TEST(AbsoluteFrameReader, ReadsEachFrameOfATemplateOfSeveralFramesAlone) {
    Camera camera;
    ASSERT_TRUE(camera.LoadText(kTwoFrameDefinition));
    const AbsoluteFrameReader reader(camera);
    // The address byte is 0x02 where the template has 0x01, and it is read back as 2. The pan is
    // 0x4650 = 18000, and the check byte is the sum after 0xFF: 0x02 + 0x4B + 0x46 + 0x50 = 0xE3.
    const uint8_t pan[] = {0xFF, 0x02, 0x00, 0x4B, 0x46, 0x50, 0xE3};
    // The tilt is 0x1194 = 4500, and 0x02 + 0x4D + 0x11 + 0x94 = 0xF4.
    const uint8_t tilt[] = {0xFF, 0x02, 0x00, 0x4D, 0x11, 0x94, 0xF4};
    // This is the second frame of the request template; it must be recognised without the first
    // one before it.
    const uint8_t tiltQuery[] = {0xFF, 0x02, 0x00, 0x53, 0x00, 0x00, 0x55};
    // The pan frame with its sum one too low, so nothing but the check byte can reject it.
    const uint8_t wrongCheck[] = {0xFF, 0x02, 0x00, 0x4B, 0x46, 0x50, 0xE2};
    std::optional<AbsoluteReading> reading = reader.Match(pan, sizeof pan);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->function, "SETABSOLUTEPT");
    EXPECT_EQ(reading->address, 2);
    EXPECT_EQ(reading->length, 7u);
    EXPECT_EQ(reading->pan, 18000);
    // The axis of the other frame is absent, not 0, so a reader can keep the tilt it already
    // knows.
    EXPECT_FALSE(reading->tilt);
    reading = reader.Match(tilt, sizeof tilt);
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->pan);
    EXPECT_EQ(reading->tilt, 4500);
    reading = reader.Match(tiltQuery, sizeof tiltQuery);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->function, "REQUESTABSOLUTEPTZ");
    EXPECT_FALSE(reader.Match(wrongCheck, sizeof wrongCheck));
}

TEST(PositionReplyFrame, DecodesToTheUnitsItWasBuiltFromForEveryBuiltInWithReplies) {
    int repliesRead = 0;
    for (std::string_view name : velandrix::BuiltInNames()) {
        // Two addresses show that the reply follows the address given to the load and is not fixed
        // to 1.
        for (int32_t deviceAddress : {1, 3}) {
            Camera camera;
            ASSERT_TRUE(camera.LoadBuiltIn(name, deviceAddress));
            if (!camera.HasReplies()) {
                continue;
            }
            // The decoder reads zoom table units from ZMIN to ZMAX only; zoom nibbles carry any.
            const int32_t zoom =
                camera.HasRange(Axis::kZoom) ? camera.ToUnits({0.0f, 0.0f, 100.0f}).zoom : 0x1234;
            for (const Units& target : Targets(camera, zoom)) {
                for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
                    const std::optional<Frame> frame =
                        velandrix::PositionReplyFrame(camera, axis, target, deviceAddress);
                    // A definition may have replies for some axes only.
                    if (!frame) {
                        continue;
                    }
                    const std::string context = std::string(name) + " at " +
                                                std::to_string(deviceAddress) + ": " + Hex(*frame);
                    const velandrix::ReplyUnits units = camera.Reply(frame->data(), frame->size());
                    ++repliesRead;
                    // Must hold before the checks below, which let a missing axis pass by putting
                    // the target in its place; a reply decoded to nothing would satisfy all three.
                    ASSERT_TRUE(units.pan || units.tilt || units.zoom) << context;
                    EXPECT_EQ(units.pan.value_or(target.pan), target.pan) << context;
                    EXPECT_EQ(units.tilt.value_or(target.tilt), target.tilt) << context;
                    EXPECT_EQ(units.zoom.value_or(target.zoom), target.zoom) << context;
                    // Another camera's reply is not this camera's position.
                    const std::optional<Frame> other =
                        velandrix::PositionReplyFrame(camera, axis, target, deviceAddress + 1);
                    // Where both addresses give the same bytes, the reply does not tell cameras
                    // apart and there is nothing to reject.
                    if (other && other->ToVector() != frame->ToVector()) {
                        const velandrix::ReplyUnits none =
                            camera.Reply(other->data(), other->size());
                        EXPECT_FALSE(none.pan || none.tilt || none.zoom) << context;
                    }
                }
            }
        }
    }
    // Without this the test would pass even if every definition were skipped.
    EXPECT_GT(repliesRead, 0);
}

TEST(PositionReplyFrame, CarriesTheCheckByteOfTheTemplate) {
    Camera camera;
    ASSERT_TRUE(camera.LoadBuiltIn("DynaColor_DynaColor"));
    // The documented reply of pan 801: 00 01 09 21 03 and the XOR of those bytes.
    const std::optional<Frame> frame =
        velandrix::PositionReplyFrame(camera, Axis::kPan, {801, 0, 0});
    ASSERT_TRUE(frame);
    // The pan 801 is 0x321, sent low byte first as 21 03. The check byte runs 01 ^ 09 = 08, ^ 21 =
    // 29, ^ 03 = 2A.
    EXPECT_EQ(frame->ToVector(), (std::vector<uint8_t>{0x00, 0x01, 0x09, 0x21, 0x03, 0x2A}));
    // A camera with nothing loaded has no reply layout to build from, so no frame comes back.
    EXPECT_FALSE(velandrix::PositionReplyFrame(Camera(), Axis::kPan, {}));
}

}  // namespace
