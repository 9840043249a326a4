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

constexpr std::size_t IndexOf(int32_t functionId) {
    return static_cast<std::size_t>(functionId - kFirstFunctionId);
}

// A name stands at most twice, and then at two identifiers in a row.
constexpr bool SharedNamesStandTogether() {
    // Starting at i + 2 lets a name equal its neighbour but rejects three in a row, as the first
    // and third would match.
    for (std::size_t i = 0; i < kFunctionNames.size(); ++i) {
        for (std::size_t j = i + 2; j < kFunctionNames.size(); ++j) {
            if (kFunctionNames[i].Name() == kFunctionNames[j].Name()) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SharedNamesStandTogether(), "identifiers of one name are adjacent, two at most");

// Open addressing over the distinct names: a slot holds the first identifier of its name, or 0.
constexpr std::size_t kNameSlots = 128;
static_assert(kNameSlots >= 2 * kFunctionNames.size(), "the name slots stay at most half full");

// Mixes the upper half of the hash into the lower; the mask works as a modulo only while
// kNameSlots is a power of two.
constexpr std::size_t HomeSlotOf(uint64_t hash) {
    return static_cast<std::size_t>(hash ^ (hash >> 32)) & (kNameSlots - 1);
}

// A name's first identifier (0 in an empty slot) and how many identifiers it has.
struct NameSlot {
    int8_t first;
    int8_t count;
};

constexpr std::array<NameSlot, kNameSlots> MakeNameSlots() {
    std::array<NameSlot, kNameSlots> slots{};
    for (int32_t id = kFirstFunctionId; id <= kLastFunctionId; ++id) {
        const NameKey& key = kFunctionNames[IndexOf(id)];
        if (id > kFirstFunctionId && kFunctionNames[IndexOf(id - 1)].Name() == key.Name()) {
            continue;
        }
        std::size_t i = HomeSlotOf(key.Hash());
        while (slots[i].first != 0) {
            i = (i + 1) & (kNameSlots - 1);
        }
        const bool shared =
            id < kLastFunctionId && kFunctionNames[IndexOf(id + 1)].Name() == key.Name();
        slots[i] = NameSlot{static_cast<int8_t>(id), static_cast<int8_t>(shared ? 2 : 1)};
    }
    return slots;
}
constexpr std::array<NameSlot, kNameSlots> kNameSlotTable = MakeNameSlots();

constexpr NameKey kPanelKey("PANEL");

}  // namespace

const NameKey* FunctionNameKey(int32_t functionId) {
    if (functionId < kFirstFunctionId || functionId > kLastFunctionId) {
        return nullptr;
    }
    return &kFunctionNames[IndexOf(functionId)];
}

bool FunctionIdsOf(NameKey name, int32_t& first, int32_t& count) {
    for (std::size_t i = HomeSlotOf(name.Hash()); kNameSlotTable[i].first != 0;
         i = (i + 1) & (kNameSlots - 1)) {
        const NameSlot slot = kNameSlotTable[i];
        const NameKey& key = kFunctionNames[IndexOf(slot.first)];
        if (key.Hash() == name.Hash() && SameName(key.Name(), name.Name())) {
            first = slot.first;
            count = slot.count;
            return true;
        }
    }
    return false;
}

std::string PanelListText(const CProtocol& definition) {
    std::string_view panel;
    if (!definition.GetAttribute(kPanelKey, panel)) {
        return "0";
    }
    if (panel.back() == ',') {
        panel.remove_suffix(1);
    }
    // Entries are one more than the commas left: "PANTILT,MOVE," becomes "2,PANTILT,MOVE".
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
