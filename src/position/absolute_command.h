// Absolute-position commands and the position request, built from a template of the loaded
// definition whose items mix hexadecimal bytes with placeholders (P_LO, T_H1, Z_HI, Z_L2, CHEK,
// ...).
#ifndef VELANDRIX_POSITION_ABSOLUTE_COMMAND_H
#define VELANDRIX_POSITION_ABSOLUTE_COMMAND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "definition/limits.h"

namespace velandrix {

class CProtocol;

// The target and the options of one command.
struct AbsoluteRequest {
    int32_t pan = 0;  // device units; only the low 16 bits are sent, as two's complement
    int32_t tilt = 0;
    // The zoom unit: the bytes of its ABSZOOM row (Z_LO, Z_HI), its own low 16 bits as nibbles
    // (Z_H1 to Z_L2).
    int32_t zoom = 0;
    int32_t zoomMode = 0;  // 0 sends the zoom row's bytes, anything else 0x00 0x00; not nibbles
    uint8_t counterClockwise = 0;  // exactly 1 ORs the PANCOUNTERCLOCK mask into the pan value
};

// Where the address byte goes and what it is.
struct AddressByte {
    int32_t position = 0;  // 1-based, as ADDRIDPOS counts
    uint8_t value = 0;
};

struct AbsoluteCommand {
    std::array<uint8_t, kMaxTemplateItems> bytes{};
    std::size_t count = 0;  // the number of template items, which is the length sent
};

// Fills `command` from `templateText`: each item gives its byte at its index (an item that is
// neither a placeholder nor holds "0x" gives 0x00), then the address byte is written over its
// position (beyond the count it is written but not sent), then the XOR of bytes 0..count-1 goes
// to the last CHEK item and the sum of bytes 1..count-1 to the last SUM item, both computed
// with the check items still 0x00. False, with `command` unspecified, for a template of more
// than 128 items or an address position outside 1..128.
bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command);

}  // namespace velandrix

#endif
