// Which frames a definition builds, found in received bytes: the relative commands through
// FrameIdentifier, the absolute commands and the position request through AbsoluteFrameReader.
// A definition that speaks VISCA (visca.h) and writes its bytes as given (CHECKSUM $D) may write
// its commands for camera 1 only; a packet for camera n (header 8n) is then recognised as the
// command that camera 1's header would make, for address n.
// Where the definition's bytes are those of Pelco-D, Pelco-P or VISCA (protocol_fields.h), every
// valid frame of that protocol is recognised as well, with its speed bytes. The frames of the
// definition's variable-speed lines (variable_lines.h) are recognised from the text itself, with
// the speed bytes they carry, wherever neither a line nor those fields read them.
//
//     velandrix::FrameRecogniser recogniser(camera);
//     if (auto found = recogniser.Match(bytes, count)) {
//         // found->origins.front().function is "SETABSOLUTEPTZ", found->absolute its values
//     }
#ifndef VELANDRIX_INTERFACE_FRAME_RECOGNISER_H
#define VELANDRIX_INTERFACE_FRAME_RECOGNISER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "interface/camera.h"
#include "interface/frame_identifier.h"
#include "interface/frame_reader.h"
#include "interface/protocol_fields.h"
#include "interface/variable_lines.h"

namespace velandrix {

enum class FrameKind {
    kCommand,   // a relative command
    kAbsolute,  // a template with values: SETABSOLUTEPT, SETRELATIVE, ...
    kRequest,   // the position request REQUESTABSOLUTEPTZ
};

// A frame found, with every way the definition builds it (the first is the one reported);
// an origin's address is the one the frame carries, none when every camera gets these bytes.
struct Recognition {
    std::size_t length = 0;
    FrameKind kind = FrameKind::kCommand;
    std::vector<FrameOrigin> origins;
    std::optional<AbsoluteReading> absolute;  // the values of a template frame
    // The frame read by the fields of its protocol (protocol_fields.h): always for a frame that
    // no line builds; for a line's frame only where the reader asks FieldsOf (the simulator's
    // log), which a stream of frames does not pay for.
    std::optional<FieldReading> fields;
    // Whether a line of the definition builds these bytes; false for a frame that only the
    // fields of its protocol read (a speed between the text's steps, a preset beyond its lines)
    // and for a frame of a variable-speed line, whose speeds the fields then hold. Such a
    // frame's origins name what it asks: a move with the parameter of the nearest speed the text
    // sends, a preset by the text's numbering, the address the text would give.
    bool textLine = true;
};

class FrameRecogniser {
  public:
    // The camera must outlive the recogniser and keep its definition.
    explicit FrameRecogniser(Camera& camera);

    // The longest frame that starts at `data` within its `count` bytes. Where a template and a
    // relative command give the same bytes, the template's origin comes first and carries the
    // values. Where no line gives a frame there, the frame that the fields of the definition's
    // protocol family read, or else that a variable-speed line gives (textLine false).
    std::optional<Recognition> Match(const uint8_t* data, std::size_t count) const;
    // The frame of `length` bytes at `data` read by the fields of the definition's protocol
    // family; none where the family is unknown or the fields read another length.
    std::optional<FieldReading> FieldsOf(const uint8_t* data, std::size_t length) const;
    // The longest frame of the definition: with this many bytes at hand and no match, no frame
    // starts at the first byte.
    std::size_t LongestLength() const { return longest_; }
    // Whether the `count` bytes at `data` can be the start of a longer frame than they hold: a
    // relative command that begins with their first byte and is longer, or a template or a
    // variable-speed line whose fixed bytes they hold. When they make no frame and cannot, the
    // first byte is noise.
    bool CouldBegin(const uint8_t* data, std::size_t count) const;
    // Whether the definition speaks VISCA and writes its bytes as given: its packets are read
    // for every camera address, and a packet that no function builds is one unreadable packet.
    bool IsVisca() const { return visca_; }
    // Whether no frame at all is built: there is nothing to recognise.
    bool Empty() const { return longest_ == 0; }
    // The protocol family of the definition's bytes; kNone reads by the lines alone.
    ProtocolFamily Family() const { return family_; }

  private:
    // The frame of the definition's lines; MatchFields the frame its protocol's fields read.
    std::optional<Recognition> MatchLines(const uint8_t* data, std::size_t count) const;
    std::optional<Recognition> MatchRelative(const uint8_t* data, std::size_t count) const;
    std::optional<Recognition> MatchTemplate(const uint8_t* data, std::size_t count) const;
    std::optional<Recognition> MatchFields(const uint8_t* data, std::size_t count) const;
    std::optional<Recognition> MatchVariable(const uint8_t* data, std::size_t count) const;
    void LearnSteps(Camera& camera);
    void LearnVariableSteps(Camera& camera);
    FrameOrigin OriginOf(const FieldAction& action, const FieldReading& reading) const;
    int32_t NearestStep(std::string_view function, const FieldSpeeds& speeds) const;

    // A speed the text sends: function, speed byte (-1: the frame has none), parameter.
    struct SpeedStep {
        std::string_view function;
        int32_t speed;
        int32_t parameter;
    };

    FrameIdentifier relative_;
    AbsoluteFrameReader templates_;
    VariableLineReader variable_;
    std::size_t longest_ = 0;
    bool visca_ = false;
    ProtocolFamily family_ = ProtocolFamily::kNone;
    std::vector<SpeedStep> steps_;
    int32_t addressOffset_ = 0;  // the text's address minus the address field of its frames
    int32_t presetOffset_ = 0;   // the text's preset number minus the number its frames carry
};

}  // namespace velandrix

#endif
