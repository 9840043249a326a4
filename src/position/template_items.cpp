#include "position/template_items.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velandrix {
namespace {

constexpr std::array<std::pair<std::string_view, TemplateItem>, 20> kPlaceholders{{
    {"P_HI", TemplateItem::kPanHigh},   {"P_LO", TemplateItem::kPanLow},
    {"T_HI", TemplateItem::kTiltHigh},  {"T_LO", TemplateItem::kTiltLow},
    {"Z_LO", TemplateItem::kZoomLow},   {"Z_HI", TemplateItem::kZoomHigh},
    {"P_H1", TemplateItem::kPanHigh1},  {"P_H2", TemplateItem::kPanHigh2},
    {"P_L1", TemplateItem::kPanLow1},   {"P_L2", TemplateItem::kPanLow2},
    {"T_H1", TemplateItem::kTiltHigh1}, {"T_H2", TemplateItem::kTiltHigh2},
    {"T_L1", TemplateItem::kTiltLow1},  {"T_L2", TemplateItem::kTiltLow2},
    {"Z_H1", TemplateItem::kZoomHigh1}, {"Z_H2", TemplateItem::kZoomHigh2},
    {"Z_L1", TemplateItem::kZoomLow1},  {"Z_L2", TemplateItem::kZoomLow2},
    {"CHEK", TemplateItem::kCheck},     {"SUM", TemplateItem::kSum},
}};

}  // namespace

TemplateItem ClassifyItem(std::string_view item) {
    for (const auto& [name, kind] : kPlaceholders) {
        if (item == name) {
            return kind;
        }
    }
    return item.find("0x") != std::string_view::npos ? TemplateItem::kHexByte
                                                     : TemplateItem::kOther;
}

std::size_t CountItems(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

}  // namespace velandrix
