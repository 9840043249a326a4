// The zoom table: ABSZOOM rows mapping a zoom unit (the first parameter) to the two bytes that
// stand for it in commands and replies, as in "ABSZOOM; 19; 0;0xBC,0x3D".
#ifndef VELANDRIX_POSITION_ZOOM_TABLE_H
#define VELANDRIX_POSITION_ZOOM_TABLE_H

#include <cstdint>
#include <optional>

namespace velandrix {

class CProtocol;

struct ZoomBytes {
    uint8_t low = 0;   // Z_LO: the row's first number
    uint8_t high = 0;  // Z_HI: the row's second number
};

// The bytes of the row of `unit`. A missing or empty row gives 0x00 0x00; a number that cannot
// be read leaves its byte 0x00.
ZoomBytes ZoomBytesOfUnit(const CProtocol& definition, int32_t unit);

// The smallest unit from `minimum` to `maximum` whose row (the one ZoomBytesOfUnit reads) holds
// two readable numbers equal to `bytes`; none when no row does. The search walks the rows the
// definition has rather than every unit of the range, so its cost is bounded by the size of
// the definition whatever range ZMIN and ZMAX give.
std::optional<int32_t> FindZoomUnit(const CProtocol& definition, ZoomBytes bytes, int32_t minimum,
                                    int32_t maximum);

}  // namespace velandrix

#endif
