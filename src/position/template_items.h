// The items of absolute-position templates and reply templates: comma-separated, each either a
// placeholder, a hexadecimal byte or anything else. A template of several frames separates its
// frames by a slash in place of a comma; the items are counted through all of them.
#ifndef VELANDRIX_POSITION_TEMPLATE_ITEMS_H
#define VELANDRIX_POSITION_TEMPLATE_ITEMS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velandrix {

enum class TemplateItem : uint8_t {
    kPanHigh,    // P_HI: bits 8..15 of the pan value
    kPanLow,     // P_LO: bits 0..7
    kTiltHigh,   // T_HI
    kTiltLow,    // T_LO
    kZoomLow,    // Z_LO: first byte of the zoom table row
    kZoomHigh,   // Z_HI: second byte
    kPanHigh1,   // P_H1: high nibble of P_HI
    kPanHigh2,   // P_H2: low nibble of P_HI
    kPanLow1,    // P_L1
    kPanLow2,    // P_L2
    kTiltHigh1,  // T_H1
    kTiltHigh2,  // T_H2
    kTiltLow1,   // T_L1
    kTiltLow2,   // T_L2
    kZoomHigh1,  // Z_H1: bits 12..15 of the zoom unit
    kZoomHigh2,  // Z_H2: bits 8..11
    kZoomLow1,   // Z_L1: bits 4..7
    kZoomLow2,   // Z_L2: bits 0..3
    kCheck,      // CHEK: XOR check byte
    kSum,        // SUM: additive check byte
    kHexByte,    // any other item holding a lower-case "0x"
    kOther,      // gives 0x00
};

// Placeholders match whole items, letter case included.
TemplateItem ClassifyItem(std::string_view item);

// Separates the frames of a template, standing where a comma would.
constexpr char kFrameSeparator = '/';
// The most frames a template may hold.
constexpr std::size_t kMaxTemplateFrames = 8;

// The number of items: one more than the commas and slashes (an empty text is one empty item).
std::size_t CountItems(std::string_view text);
// The number of frames: one more than the slashes.
std::size_t CountFrames(std::string_view text);

// Calls visit(item, index) for every item in order, through every frame; no item is trimmed.
template <class Visit>
void ForEachItem(std::string_view text, Visit visit) {
    std::size_t index = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find_first_of(",/", start);
        visit(text.substr(start, comma == std::string_view::npos ? comma : comma - start), index);
        if (comma == std::string_view::npos) {
            return;
        }
        start = comma + 1;
        ++index;
    }
}

// Calls visit(frameText, firstIndex) for every frame in order: its text without the slashes and
// the index of its first item among all the template's items.
template <class Visit>
void ForEachFrame(std::string_view text, Visit visit) {
    std::size_t firstIndex = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find(kFrameSeparator, start);
        const std::string_view frame =
            text.substr(start, slash == std::string_view::npos ? slash : slash - start);
        visit(frame, firstIndex);
        if (slash == std::string_view::npos) {
            return;
        }
        firstIndex += CountItems(frame);
        start = slash + 1;
    }
}

}  // namespace velandrix

#endif
