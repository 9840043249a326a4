/*
 * Describes a recognized frame that comes from no line of the text. FieldsNote starts with the
 * function name, then adds speeds for a move or the number for a preset; text lines and
 * recognitions without fields give an empty note.
 */
#include "frame_note.h"

#include <cstdio>

namespace velandrix::cli {
namespace {

std::string SpeedText(int32_t speed) {
    char text[8];
    // The mask limits the value to two digits, so -1 prints as 0xFF and the text always fits the
    // buffer.
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(speed & 0xFF));
    return text;
}

// The speed bytes that set what `function` does: pan, tilt or both, or the lens speed.
std::string SpeedsOf(std::string_view function, const FieldSpeeds& speeds) {
    const MoveFunction* move = FindMove(function);
    if (move == nullptr) {
        return "";
    }
    if (move->axis != MoveAxis::kPanTilt) {
        return speeds.lens ? " speed " + SpeedText(*speeds.lens) : "";
    }
    const std::string turbo = speeds.turbo ? " (turbo)" : "";
    // A diagonal move names both speeds; with one of them absent, the lines below show the other
    // alone. Turbo is marked on pan only.
    if (move->pan != 0 && move->tilt != 0 && speeds.pan && speeds.tilt) {
        return " pan speed " + SpeedText(*speeds.pan) + turbo + " tilt speed " +
               SpeedText(*speeds.tilt);
    }
    if (move->pan != 0 && speeds.pan) {
        return " speed " + SpeedText(*speeds.pan) + turbo;
    }
    return speeds.tilt && move->tilt != 0 ? " speed " + SpeedText(*speeds.tilt) : "";
}

}  // namespace

std::string FieldsNote(const Recognition& recognition, const FrameOrigin& origin) {
    if (recognition.textLine || !recognition.fields) {
        return "";
    }
    std::string note(origin.function);
    if (FindMove(origin.function) != nullptr) {
        note += SpeedsOf(origin.function, recognition.fields->speeds);
    } else if (origin.function.substr(0, 6) == "PRESET") {
        note += ' ' + std::to_string(origin.parameter);
    }
    return note + " (not a line of the text)";
}

}  // namespace velandrix::cli
