#include "interface/protocol_fields.h"

#include <algorithm>

#include "interface/camera.h"
#include "interface/visca.h"

namespace velandrix {
namespace {

constexpr std::string_view kPresetSet = "PRESETSET";
constexpr std::string_view kPresetClear = "PRESETCLEAR";
constexpr std::string_view kPresetGoTo = "PRESETGOTO";
constexpr std::string_view kHome = "PANTILTHOME";

constexpr std::size_t kPelcoDLength = 7;
constexpr std::size_t kPelcoPLength = 8;
constexpr uint8_t kPelcoDSync = 0xFF;
constexpr uint8_t kPelcoPStart = 0xA0;
constexpr uint8_t kPelcoPEnd = 0xAF;
constexpr int32_t kPelcoDTurbo = 0xFF;
constexpr int32_t kPelcoPTurbo = 0x40;
constexpr std::size_t kLongestViscaPacket = 16;

// The direction bits shared by Pelco-D's command 2 and Pelco-P's data 2.
constexpr uint8_t kPanRight = 0x02;
constexpr uint8_t kPanLeft = 0x04;
constexpr uint8_t kTiltUp = 0x08;
constexpr uint8_t kTiltDown = 0x10;
constexpr uint8_t kZoomTele = 0x20;
constexpr uint8_t kZoomWide = 0x40;

void Add(FieldReading& reading, std::string_view function, int32_t number = 0) {
    reading.actions[reading.actionCount++] = FieldAction{function, number};
}

// -1, 0 or 1 from two exclusive bits; none when both are set.
std::optional<int> Direction(bool negative, bool positive) {
    if (negative && positive) {
        return std::nullopt;
    }
    return positive ? 1 : negative ? -1 : 0;
}

// The moves of a standard Pelco frame: direction bits, zoom bits, and the lens bits given as
// directions (focus far +1, iris open +1).
struct PelcoBits {
    uint8_t directions;  // command 2 (D) or data 2 (P)
    bool focusFar, focusNear, irisOpen, irisClose;
};

bool AddPelcoMoves(FieldReading& reading, const PelcoBits& bits) {
    const auto pan = Direction(bits.directions & kPanLeft, bits.directions & kPanRight);
    const auto tilt = Direction(bits.directions & kTiltDown, bits.directions & kTiltUp);
    const auto zoom = Direction(bits.directions & kZoomWide, bits.directions & kZoomTele);
    const auto focus = Direction(bits.focusNear, bits.focusFar);
    const auto iris = Direction(bits.irisClose, bits.irisOpen);
    if (!pan || !tilt || !zoom || !focus || !iris) {
        return false;
    }
    // A direction of 0 moves nothing: no lookup (frames are read on every match).
    if (*pan != 0 || *tilt != 0) {
        Add(reading, PanTiltMove(static_cast<float>(*pan), static_cast<float>(*tilt))->name);
    }
    const std::pair<MoveAxis, int> lenses[] = {
        {MoveAxis::kZoom, *zoom}, {MoveAxis::kFocus, *focus}, {MoveAxis::kIris, *iris}};
    for (const auto& [axis, direction] : lenses) {
        if (direction != 0) {
            Add(reading, LensMove(axis, static_cast<float>(direction))->name);
        }
    }
    if (reading.actionCount == 0) {
        // One stop for pan, tilt and the lens.
        for (MoveAxis axis :
             {MoveAxis::kPanTilt, MoveAxis::kZoom, MoveAxis::kFocus, MoveAxis::kIris}) {
            Add(reading, StopFunctionOf(axis));
        }
    }
    return true;
}

// The extended commands both Pelco families share: preset set, clear and go to.
bool AddPelcoExtended(FieldReading& reading, uint8_t command, int32_t preset) {
    switch (command) {
        case 0x03:
            Add(reading, kPresetSet, preset);
            return true;
        case 0x05:
            Add(reading, kPresetClear, preset);
            return true;
        case 0x07:
            Add(reading, kPresetGoTo, preset);
            return true;
        default:
            return false;
    }
}

// Where the two Pelco families differ: the frame's ends and check byte, and which bits of the
// first command byte (Pelco-D's command 1, Pelco-P's data 1) are the lens.
struct PelcoLayout {
    std::size_t length;
    bool (*framed)(const uint8_t* frame);
    uint8_t notMoves;  // the bits of the first command byte that are no move (camera on, scan)
    PelcoBits (*bits)(uint8_t first, uint8_t second);
    int32_t turbo;
};

bool FramedAsPelcoD(const uint8_t* frame) {
    uint8_t sum = 0;
    for (std::size_t i = 1; i < 6; ++i) {
        sum = static_cast<uint8_t>(sum + frame[i]);
    }
    return frame[0] == kPelcoDSync && sum == frame[6];
}

bool FramedAsPelcoP(const uint8_t* frame) {
    uint8_t check = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        check ^= frame[i];
    }
    return frame[0] == kPelcoPStart && frame[6] == kPelcoPEnd && check == frame[7];
}

// Pelco-D: focus far is bit 7 of command 2, focus near, iris open and close bits 0-2 of
// command 1.
PelcoBits PelcoDBits(uint8_t command1, uint8_t command2) {
    return {command2, (command2 & 0x80) != 0, (command1 & 0x01) != 0, (command1 & 0x02) != 0,
            (command1 & 0x04) != 0};
}

// Pelco-P: focus far, near, iris open and close are bits 0-3 of data 1.
PelcoBits PelcoPBits(uint8_t data1, uint8_t data2) {
    return {data2, (data1 & 0x01) != 0, (data1 & 0x02) != 0, (data1 & 0x04) != 0,
            (data1 & 0x08) != 0};
}

constexpr PelcoLayout kPelcoD{kPelcoDLength, FramedAsPelcoD, 0xF8, PelcoDBits, kPelcoDTurbo};
constexpr PelcoLayout kPelcoP{kPelcoPLength, FramedAsPelcoP, 0xF0, PelcoPBits, kPelcoPTurbo};

// Both families: byte 2 the address, bytes 3 and 4 the commands (the second odd for an extended
// command, its preset in byte 6), bytes 5 and 6 the pan and tilt speeds.
std::optional<FieldReading> ReadPelco(const PelcoLayout& layout, const uint8_t* data,
                                      std::size_t count) {
    if (count < layout.length || !layout.framed(data)) {
        return std::nullopt;
    }
    FieldReading reading;
    reading.length = layout.length;
    reading.address = data[1];
    const uint8_t first = data[2];
    const uint8_t second = data[3];
    if (second & 0x01) {
        const bool known = first == 0 && AddPelcoExtended(reading, second, data[5]);
        return known ? std::optional(reading) : std::nullopt;
    }
    if ((first & layout.notMoves) != 0 || !AddPelcoMoves(reading, layout.bits(first, second))) {
        return std::nullopt;
    }
    reading.speeds.pan = data[4];
    reading.speeds.tilt = data[5];
    reading.speeds.turbo = data[4] == layout.turbo;
    return reading;
}

// VISCA's zoom and focus bytes: 00 stop, 02 and 03 the two ways at the standard speed, 2p and
// 3p the two ways at speed p.
bool AddViscaLens(FieldReading& reading, MoveAxis axis, uint8_t value) {
    if (value == 0x00) {
        Add(reading, StopFunctionOf(axis));
        return true;
    }
    const uint8_t way = value == 0x02 || value == 0x03 ? value : static_cast<uint8_t>(value >> 4);
    if (way != 0x02 && way != 0x03) {
        return false;
    }
    if (value > 0x03) {
        if ((value & 0x0F) > 0x07) {
            return false;
        }
        reading.speeds.lens = value & 0x0F;
    }
    // Zoom 2 is tele (in), focus 2 far: the lens direction 1 of both.
    Add(reading, LensMove(axis, way == 0x02 ? 1.0f : -1.0f)->name);
    return true;
}

// The pan-tilt drive 01 06 01 VV WW XX YY: XX 01 left, 02 right, 03 stop; YY 01 up, 02 down.
bool AddViscaDrive(FieldReading& reading, const uint8_t* message) {
    const uint8_t pan = message[5];
    const uint8_t tilt = message[6];
    if (pan < 0x01 || pan > 0x03 || tilt < 0x01 || tilt > 0x03) {
        return false;
    }
    const float panWay = pan == 0x01 ? -1.0f : pan == 0x02 ? 1.0f : 0.0f;
    const float tiltWay = tilt == 0x01 ? 1.0f : tilt == 0x02 ? -1.0f : 0.0f;
    const MoveFunction* move = PanTiltMove(panWay, tiltWay);
    Add(reading, move ? move->name : StopFunctionOf(MoveAxis::kPanTilt));
    reading.speeds.pan = message[3];
    reading.speeds.tilt = message[4];
    return true;
}

// The message between the header and FF, `size` bytes.
bool AddViscaMessage(FieldReading& reading, bool broadcast, const uint8_t* message,
                     std::size_t size) {
    const auto is = [&](std::initializer_list<uint8_t> start, std::size_t length) {
        return size == length && std::equal(start.begin(), start.end(), message);
    };
    if (broadcast && is({0x30}, 2)) {
        Add(reading, visca_messages::kAddressSet, message[1]);
    } else if (is({0x01, 0x00, 0x01}, 3)) {
        Add(reading, visca_messages::kInterfaceClear);
    } else if (is({0x09, 0x04, 0x00}, 3)) {
        Add(reading, visca_messages::kPowerInquiry);
    } else if (is({0x01, 0x06, 0x01}, 7)) {
        return AddViscaDrive(reading, message);
    } else if (is({0x01, 0x04, 0x07}, 4)) {
        return AddViscaLens(reading, MoveAxis::kZoom, message[3]);
    } else if (is({0x01, 0x04, 0x08}, 4)) {
        return AddViscaLens(reading, MoveAxis::kFocus, message[3]);
    } else if (is({0x01, 0x04, 0x0B}, 4) && (message[3] == 0x02 || message[3] == 0x03)) {
        Add(reading, message[3] == 0x02 ? "IRISOPEN" : "IRISCLOSE");
    } else if (is({0x01, 0x04, 0x3F}, 5) && message[3] <= 0x02) {
        constexpr std::string_view kMemory[] = {kPresetClear, kPresetSet, kPresetGoTo};
        Add(reading, kMemory[message[3]], message[4]);
    } else if (is({0x01, 0x06, 0x04}, 3)) {
        Add(reading, kHome);
    } else {
        return false;
    }
    return true;
}

std::optional<FieldReading> ReadVisca(const uint8_t* data, std::size_t count) {
    if (count < visca::kShortestPacket || !visca::IsCommandHeader(data[0])) {
        return std::nullopt;
    }
    const uint8_t* end = std::find(data, data + count, visca::kTerminator);
    if (end == data + count) {
        return std::nullopt;
    }
    FieldReading reading;
    reading.length = static_cast<std::size_t>(end - data) + 1;
    reading.address = visca::CommandAddress(data[0]);
    const bool broadcast = reading.address == visca::kBroadcast;
    if (!AddViscaMessage(reading, broadcast, data + 1, reading.length - 2)) {
        return std::nullopt;
    }
    return reading;
}

}  // namespace

std::optional<FieldReading> ReadFields(ProtocolFamily family, const uint8_t* data,
                                       std::size_t count) {
    switch (family) {
        case ProtocolFamily::kPelcoD:
            return ReadPelco(kPelcoD, data, count);
        case ProtocolFamily::kPelcoP:
            return ReadPelco(kPelcoP, data, count);
        case ProtocolFamily::kVisca:
            return ReadVisca(data, count);
        case ProtocolFamily::kNone:
            break;
    }
    return std::nullopt;
}

bool CouldBeginFields(ProtocolFamily family, const uint8_t* data, std::size_t count) {
    if (count == 0) {
        return false;
    }
    switch (family) {
        case ProtocolFamily::kPelcoD:
            return data[0] == kPelcoDSync && count < kPelcoDLength;
        case ProtocolFamily::kPelcoP:
            return data[0] == kPelcoPStart && count < kPelcoPLength;
        case ProtocolFamily::kVisca:
            return visca::IsCommandHeader(data[0]) && count < kLongestViscaPacket &&
                   std::find(data, data + count, visca::kTerminator) == data + count;
        case ProtocolFamily::kNone:
            break;
    }
    return false;
}

ProtocolFamily FamilyOf(Camera& camera) {
    for (ProtocolFamily family :
         {ProtocolFamily::kPelcoD, ProtocolFamily::kPelcoP, ProtocolFamily::kVisca}) {
        bool any = false;
        bool all = true;
        for (const MoveFunction& move : MoveFunctions()) {
            if (move.axis != MoveAxis::kPanTilt) {
                continue;
            }
            for (int32_t parameter = 1; parameter <= 5 && all; ++parameter) {
                const std::optional<Frame> frame = camera.Command(move.name, 1, parameter);
                if (!frame || frame->IsText()) {
                    continue;
                }
                const std::optional<FieldReading> read =
                    ReadFields(family, frame->data(), frame->size());
                all = read && read->length == frame->size() && read->actionCount == 1 &&
                      read->actions[0].function == move.name;
                any = true;
            }
        }
        if (any && all) {
            return family;
        }
    }
    return ProtocolFamily::kNone;
}

}  // namespace velandrix
