#include "position/template_items.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velandrix {
namespace {

// Every placeholder has three or four characters: packed with its length into one word, an item
// is compared with each in one step rather than by a string comparison.
constexpr std::size_t kLongestPlaceholder = 4;

// The length ends up above the characters, so SUM gives 0x0353554D. Beyond seven characters it
// would be shifted out, but ClassifyItem packs four at most.
constexpr uint64_t Packed(std::string_view text) {
    uint64_t word = text.size();
    for (char c : text) {
        word = word << 8 | static_cast<unsigned char>(c);
    }
    return word;
}

struct Placeholder {
    uint64_t packed;
    TemplateItem kind;
};

// The array size must equal the number of entries: a surplus one would be zero-filled, and an
// empty item also packs to 0.
constexpr std::array<Placeholder, 20> kPlaceholders{{
    {Packed("P_HI"), TemplateItem::kPanHigh},   {Packed("P_LO"), TemplateItem::kPanLow},
    {Packed("T_HI"), TemplateItem::kTiltHigh},  {Packed("T_LO"), TemplateItem::kTiltLow},
    {Packed("Z_LO"), TemplateItem::kZoomLow},   {Packed("Z_HI"), TemplateItem::kZoomHigh},
    {Packed("P_H1"), TemplateItem::kPanHigh1},  {Packed("P_H2"), TemplateItem::kPanHigh2},
    {Packed("P_L1"), TemplateItem::kPanLow1},   {Packed("P_L2"), TemplateItem::kPanLow2},
    {Packed("T_H1"), TemplateItem::kTiltHigh1}, {Packed("T_H2"), TemplateItem::kTiltHigh2},
    {Packed("T_L1"), TemplateItem::kTiltLow1},  {Packed("T_L2"), TemplateItem::kTiltLow2},
    {Packed("Z_H1"), TemplateItem::kZoomHigh1}, {Packed("Z_H2"), TemplateItem::kZoomHigh2},
    {Packed("Z_L1"), TemplateItem::kZoomLow1},  {Packed("Z_L2"), TemplateItem::kZoomLow2},
    {Packed("CHEK"), TemplateItem::kCheck},     {Packed("SUM"), TemplateItem::kSum},
}};

}  // namespace

TemplateItem ClassifyItem(std::string_view item) {
    if (item.size() <= kLongestPlaceholder) {
        const uint64_t packed = Packed(item);
        for (const Placeholder& placeholder : kPlaceholders) {
            if (packed == placeholder.packed) {
                return placeholder.kind;
            }
        }
    }
    return item.find("0x") != std::string_view::npos ? TemplateItem::kHexByte
                                                     : TemplateItem::kOther;
}

std::size_t CountItems(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
               text.begin(), text.end(), [](char c) { return c == ',' || c == kFrameSeparator; })) +
           1;
}

std::size_t CountFrames(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), kFrameSeparator)) + 1;
}

}  // namespace velandrix
