// The way back from frames to what built them, for the absolute templates and the position
// request, and the position replies a camera sends: the parts of the core that a camera
// simulator needs beyond the relative commands of FrameIdentifier.
//
//     velandrix::AbsoluteFrameReader reader(camera);
//     if (auto reading = reader.Match(bytes, count)) {
//         // reading->function is "SETABSOLUTEPTZ", reading->pan holds its pan units
//     }
//     std::optional<velandrix::Frame> pan = velandrix::PositionReplyFrame(camera, Axis::kPan, u);
#ifndef VELANDRIX_INTERFACE_FRAME_READER_H
#define VELANDRIX_INTERFACE_FRAME_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/address_field.h"
#include "interface/camera.h"
#include "position/template_reader.h"
#include "position/zoom_table.h"

namespace velandrix {

// What a template frame holds.
struct AbsoluteReading {
    std::string_view function;  // valid as long as the reader
    int32_t parameter = 0;
    std::size_t length = 0;  // of the frame
    int32_t address = 1;     // the camera address the frame carries, 1..256
    // Which frame of its template this is, and how many frames the template has (a position
    // request of one query per axis, as Pelco-D's, has several).
    std::size_t part = 0;
    std::size_t parts = 1;
    // Device units: pan and tilt from their 16 bits, negative where the axis's range reaches
    // below 0, without the counter-clockwise mask; zoom the unit of its zoom table row. None
    // for an axis the template does not carry, and for zoom bytes 00 00 without a row (the
    // zoom left out).
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;
    bool counterClockwise = false;  // the PANCOUNTERCLOCK mask was set in the pan value
    // The 16 bits sent, for templates whose values are steps (SETRELATIVE): two's complement.
    std::optional<uint16_t> rawPan;
    std::optional<uint16_t> rawTilt;
};

class AbsoluteFrameReader {
  public:
    // Every frame that the templates of the camera's definition build: each line of a function
    // with placeholders (the replies GETABSOLUTEPAN, GETABSOLUTETILT and GETABSOLUTEZOOM aside)
    // and the position request REQUESTABSOLUTEPTZ, for each first parameter, at any device
    // address; each frame of a template of several frames on its own, giving the values of the
    // axes whose placeholders it holds. The camera must stay loaded with the same definition
    // while the reader is used.
    explicit AbsoluteFrameReader(const Camera& camera);

    // The longest template frame that starts at `data` within its `count` bytes: its fixed
    // bytes, address and check bytes exactly as the template builds them for the values it
    // holds. None when no template builds those bytes.
    std::optional<AbsoluteReading> Match(const uint8_t* data, std::size_t count) const;
    // Whether the `count` bytes at `data` can be the start of a longer template frame.
    bool CouldBegin(const uint8_t* data, std::size_t count) const;
    // The longest frame a template builds; 0 when there is none.
    std::size_t LongestLength() const {
        return lines_.empty() ? 0 : lines_.front().layout.Length();
    }

  private:
    struct TemplateLine {
        std::size_t name;  // index into names_
        int32_t parameter;
        std::string_view text;
        TemplateLayout layout;
        std::size_t part;  // of its template's frames
        std::size_t parts;
    };

    void AddFunction(std::string_view name, const std::vector<int32_t>& parameters);
    std::optional<AbsoluteReading> Read(const TemplateLine& line, const uint8_t* data) const;
    int32_t UnitsOf(uint16_t value, bool isSigned) const;

    const Camera& camera_;
    std::vector<std::string> names_;
    std::vector<TemplateLine> lines_;  // longest first
    AddressField address_;
    ZoomUnitIndex zoomUnits_;
    uint16_t counterClockwiseMask_ = 0;
    bool panSigned_ = false;
    bool tiltSigned_ = false;
};

// The value of the definition's attribute `name` as the library reads it (the text after the
// ";" of its first line); none when there is no such line or it is empty.
std::optional<std::string_view> AttributeValue(const Camera& camera, std::string_view name);

// The reply frame of one axis (GETABSOLUTEPAN, GETABSOLUTETILT or GETABSOLUTEZOOM, first
// parameter 0) from the camera at `address` for a position in device units, with its address
// and check bytes: Camera::Reply, loaded for that device address, reads back the units of every
// axis the template holds. None when the definition has no such template or it cannot be built.
std::optional<Frame> PositionReplyFrame(const Camera& camera, Axis axis, const Units& units,
                                        int32_t address = 1);

}  // namespace velandrix

#endif
