#include "command/function_catalogue.h"

#include <array>

namespace velandrix {
namespace {

// Identifiers 2..40 in order. Three names stand twice: the host's parameter tells the lines of
// BLC, DAYNIGHT and DAYNIGHTAUTO apart, so both identifiers of a pair select the same lines.
constexpr std::array<NameKey, kLastFunctionId - kFirstFunctionId + 1> kFunctionNames = {{
    {"PANLEFT"},     {"PANRIGHT"},    {"TILTUP"},       {"TILTDOWN"},      {"PANTILTSTOP"},
    {"PANTILTHOME"}, {"OSDON"},       {"OSDOFF"},       {"OSDUP"},         {"OSDDOWN"},
    {"OSDLEFT"},     {"OSDRIGHT"},    {"OSDLEAVE"},     {"OSDSTOP"},       {"OSDENTER"},
    {"FOCUSIN"},     {"FOCUSOUT"},    {"FOCUSSTOP"},    {"IRISOPEN"},      {"IRISCLOSE"},
    {"IRISSTOP"},    {"IRISAUTO"},    {"PRESETSET"},    {"PRESETGOTO"},    {"PRESETCLEAR"},
    {"PRESETTOUR"},  {"ZOOMIN"},      {"ZOOMOUT"},      {"ZOOMSTOP"},      {"BLC"},
    {"BLC"},         {"DAYNIGHT"},    {"DAYNIGHT"},     {"DAYNIGHTAUTO"},  {"DAYNIGHTAUTO"},
    {"MOVEUPLEFT"},  {"MOVEUPRIGHT"}, {"MOVEDOWNLEFT"}, {"MOVEDOWNRIGHT"},
}};

constexpr NameKey kPanelKey("PANEL");

}  // namespace

const NameKey* FunctionNameKey(int32_t functionId) {
    if (functionId < kFirstFunctionId || functionId > kLastFunctionId) {
        return nullptr;
    }
    return &kFunctionNames[static_cast<std::size_t>(functionId - kFirstFunctionId)];
}

std::string PanelListText(const CProtocol& definition) {
    std::string_view panel;
    if (!definition.GetAttribute(kPanelKey, panel)) {
        return "0";
    }
    if (panel.back() == ',') {
        panel.remove_suffix(1);
    }
    std::size_t count = 1;
    for (char c : panel) {
        count += c == ',' ? 1 : 0;
    }
    std::string list = std::to_string(count);
    list.push_back(',');
    list.append(panel);
    return list;
}

}  // namespace velandrix
