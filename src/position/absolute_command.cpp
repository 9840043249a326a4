#include "position/absolute_command.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/hex_scan.h"
#include "command/byte_store.h"
#include "definition/protocol.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {
namespace {

constexpr NameKey kCounterClockwiseMask("PANCOUNTERCLOCK");

uint32_t CounterClockwiseMask(const CProtocol& definition) {
    std::string_view value;
    return definition.GetAttribute(kCounterClockwiseMask, value) ? ReadHexNumber(value) : 0;
}

// The values of one command in one word, so that each placeholder's byte is a shift and a mask
// of it: pan in bits 0..15, tilt in 16..31, the zoom unit (which the zoom nibbles carry) in
// 32..47, the zoom table row's bytes in 48..55 (Z_LO) and 56..63 (Z_HI).
uint64_t ValueWord(const AbsoluteRequest& request, uint32_t counterClockwiseMask,
                   ZoomBytes zoomRow) {
    uint32_t pan = static_cast<uint32_t>(request.pan);
    if (request.counterClockwise == 1) {
        pan |= counterClockwiseMask;
    }
    return uint64_t{pan & 0xFFFFu} | uint64_t{static_cast<uint32_t>(request.tilt) & 0xFFFFu} << 16 |
           uint64_t{static_cast<uint32_t>(request.zoom) & 0xFFFFu} << 32 |
           uint64_t{zoomRow.low} << 48 | uint64_t{zoomRow.high} << 56;
}

// Where a placeholder's byte stands in the value word.
struct ValueBits {
    uint8_t shift;
    uint8_t mask;
};

// By TemplateItem, P_HI to Z_L2; the items after them are no placeholders.
constexpr ValueBits kValueBits[] = {
    {8, 0xFF},  {0, 0xFF},  {24, 0xFF}, {16, 0xFF}, {48, 0xFF}, {56, 0xFF},  // P_HI .. Z_HI
    {12, 0x0F}, {8, 0x0F},  {4, 0x0F},  {0, 0x0F},                           // P_H1 .. P_L2
    {28, 0x0F}, {24, 0x0F}, {20, 0x0F}, {16, 0x0F},                          // T_H1 .. T_L2
    {44, 0x0F}, {40, 0x0F}, {36, 0x0F}, {32, 0x0F},                          // Z_H1 .. Z_L2
};
static_assert(std::size(kValueBits) == static_cast<std::size_t>(TemplateItem::kZoomLow2) + 1,
              "one entry for each placeholder");

bool IsPlaceholder(TemplateItem kind) {
    return static_cast<std::size_t>(kind) < std::size(kValueBits);
}

}  // namespace

bool CompiledTemplate::Compile(const CProtocol& definition, std::string_view templateText,
                               AddressByte address) {
    *this = CompiledTemplate();
    const std::size_t count = CountItems(templateText);
    if (count > kMaxTemplateItems || address.position < 1 ||
        static_cast<std::size_t>(address.position) > kMaxTemplateItems) {
        return false;
    }
    const std::size_t addressIndex = static_cast<std::size_t>(address.position) - 1;
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        if (kind == TemplateItem::kCheck) {
            xorPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kSum) {
            sumPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kHexByte) {
            fixed_[index] = static_cast<uint8_t>(ReadHexNumber(item));
        } else if (IsPlaceholder(kind) && index != addressIndex) {
            const ValueBits bits = kValueBits[static_cast<std::size_t>(kind)];
            // The sum leaves out byte 0.
            placeholders_[placeholderCount_++] =
                Placeholder{static_cast<uint8_t>(index), bits.shift, bits.mask,
                            static_cast<uint8_t>(index > 0 ? 0xFF : 0x00)};
            readsZoomRows_ =
                readsZoomRows_ || kind == TemplateItem::kZoomLow || kind == TemplateItem::kZoomHigh;
        }
    });
    count_ = static_cast<uint8_t>(count);
    fixed_[addressIndex] = address.value;
    for (std::size_t i = 0; i < count; ++i) {
        fixedXor_ ^= fixed_[i];
        fixedSum_ = static_cast<uint8_t>(fixedSum_ + (i > 0 ? fixed_[i] : 0));
    }
    written_ = static_cast<uint8_t>(std::max(count, addressIndex + 1));
    counterClockwiseMask_ = CounterClockwiseMask(definition);
    if (IsConstant()) {
        WriteChecks(fixed_.data(), fixedXor_, fixedSum_);
    }
    return true;
}

void CompiledTemplate::WriteChecks(uint8_t* bytes, uint8_t xorByte, uint8_t sumByte) const {
    if (xorPosition_ != kNoCheck) {
        bytes[xorPosition_] = xorByte;
    }
    if (sumPosition_ != kNoCheck) {
        bytes[sumPosition_] = sumByte;
    }
}

std::size_t CompiledTemplate::Build(const CProtocol& definition, const ZoomRowTable& zoomRows,
                                    const AbsoluteRequest& request, uint8_t* bytes) const {
    const ZoomBytes zoomRow = readsZoomRows_ && request.zoomMode == 0
                                  ? zoomRows.Of(definition, request.zoom)
                                  : ZoomBytes{};
    const uint64_t values = ValueWord(request, counterClockwiseMask_, zoomRow);
    // Past the written items a frame's room keeps what it held: nothing reads it.
    CopyCommandBytes(bytes, fixed_.data(), written_);
    // The count is read once: the stores into `bytes` could otherwise change it.
    const Placeholder* const end = placeholders_.data() + placeholderCount_;
    if (xorPosition_ == kNoCheck && sumPosition_ == kNoCheck) {
        for (const Placeholder* placeholder = placeholders_.data(); placeholder != end;
             ++placeholder) {
            bytes[placeholder->index] = ValueByte(values, *placeholder);
        }
        return count_;
    }
    uint8_t xorByte = fixedXor_;
    uint8_t sumByte = fixedSum_;
    for (const Placeholder* placeholder = placeholders_.data(); placeholder != end; ++placeholder) {
        const uint8_t value = ValueByte(values, *placeholder);
        bytes[placeholder->index] = value;
        xorByte ^= value;
        sumByte = static_cast<uint8_t>(sumByte + (value & placeholder->summed));
    }
    WriteChecks(bytes, xorByte, sumByte);
    return count_;
}

bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command) {
    CompiledTemplate compiled;
    if (!compiled.Compile(definition, templateText, address)) {
        return false;
    }
    command.count = compiled.Build(definition, ZoomRowTable(), request, command.bytes.data());
    return true;
}

}  // namespace velandrix
