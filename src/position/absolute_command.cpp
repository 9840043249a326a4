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

// Without the attribute the mask is 0, and the counterclockwise option then leaves the pan value
// as it is.
uint32_t CounterClockwiseMask(const CProtocol& definition) {
    std::string_view value;
    return definition.GetAttribute(kCounterClockwiseMask, value) ? ReadHexNumber(value) : 0;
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
// This checks the number of entries, not their order, which must follow TemplateItem. For a tilt
// of 0x1234, T_H1 takes shift 28 and gives 0x1, and T_H2 takes shift 24 and gives 0x2.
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
    if (CountFrames(templateText) > 1 && !CompileFrames(templateText, addressIndex)) {
        return false;
    }
    // The address position within the frame that holds item `index`.
    const auto isAddress = [&](std::size_t index) {
        for (std::size_t frame = frameCount_; frame-- > 1;) {
            if (index >= frames_[frame].start) {
                return index - frames_[frame].start == addressIndex;
            }
        }
        return index == addressIndex;
    };
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        if (kind == TemplateItem::kCheck) {
            xorPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kSum) {
            sumPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kHexByte) {
            fixed_[index] = static_cast<uint8_t>(ReadHexNumber(item));
        } else if (IsPlaceholder(kind) && !isAddress(index)) {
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
    for (std::size_t frame = 1; frame < frameCount_; ++frame) {
        fixed_[frames_[frame].start + addressIndex] = address.value;
    }
    for (std::size_t i = 0; i < count; ++i) {
        fixedXor_ ^= fixed_[i];
        fixedSum_ = static_cast<uint8_t>(fixedSum_ + (i > 0 ? fixed_[i] : 0));
    }
    written_ = static_cast<uint8_t>(std::max(count, addressIndex + 1));
    counterClockwiseMask_ = CounterClockwiseMask(definition);
    if (IsConstant() && frameCount_ > 1) {
        WriteFrameChecks(fixed_.data());
    } else if (IsConstant()) {
        WriteChecks(fixed_.data(), fixedXor_, fixedSum_);
    }
    GatherNibbleRuns();
    return true;
}

bool CompiledTemplate::CompileFrames(std::string_view templateText, std::size_t addressIndex) {
    if (CountFrames(templateText) > kMaxTemplateFrames) {
        return false;
    }
    bool fits = true;
    frameCount_ = 0;
    ForEachFrame(templateText, [&](std::string_view frameText, std::size_t start) {
        FrameChecks frame{static_cast<uint8_t>(start),
                          static_cast<uint8_t>(start + CountItems(frameText)), kNoCheck, kNoCheck};
        fits = fits && start + addressIndex < frame.end;
        ForEachItem(frameText, [&](std::string_view item, std::size_t index) {
            const TemplateItem kind = ClassifyItem(item);
            if (kind == TemplateItem::kCheck) {
                frame.xorPosition = static_cast<int16_t>(start + index);
            } else if (kind == TemplateItem::kSum) {
                frame.sumPosition = static_cast<int16_t>(start + index);
            }
        });
        frames_[frameCount_++] = frame;
    });
    return fits;
}

void CompiledTemplate::WriteFrameChecks(uint8_t* bytes) const {
    for (std::size_t k = 0; k < frameCount_; ++k) {
        const FrameChecks& frame = frames_[k];
        for (int16_t position : {frame.xorPosition, frame.sumPosition}) {
            if (position != kNoCheck) {
                bytes[position] = 0x00;
            }
        }
        uint8_t xorByte = bytes[frame.start];
        uint8_t sumByte = 0;
        for (std::size_t i = frame.start + 1u; i < frame.end; ++i) {
            xorByte ^= bytes[i];
            sumByte = static_cast<uint8_t>(sumByte + bytes[i]);
        }
        if (frame.xorPosition != kNoCheck) {
            bytes[frame.xorPosition] = xorByte;
        }
        if (frame.sumPosition != kNoCheck) {
            bytes[frame.sumPosition] = sumByte;
        }
    }
}

void CompiledTemplate::GatherNibbleRuns() {
    if (xorPosition_ != kNoCheck || sumPosition_ != kNoCheck ||
        __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
        return;
    }
    // Four nibbles of one value, high first, at four items in a row.
    const auto startsRun = [&](std::size_t i) {
        if (i + 4 > placeholderCount_ || placeholders_[i].shift < 12 ||
            (placeholders_[i].shift - 12) % 16 != 0) {
            return false;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const Placeholder& p = placeholders_[i + k];
            if (p.mask != 0x0F || p.index != placeholders_[i].index + k ||
                p.shift != placeholders_[i].shift - 4 * k) {
                return false;
            }
        }
        return true;
    };
    uint8_t kept = 0;
    for (std::size_t i = 0; i < placeholderCount_;) {
        if (startsRun(i)) {
            nibbleRuns_[nibbleRunCount_++] = NibbleRun{
                placeholders_[i].index, static_cast<uint8_t>((placeholders_[i].shift - 12) / 16)};
            i += 4;
        } else {
            placeholders_[kept++] = placeholders_[i++];
        }
    }
    placeholderCount_ = kept;
    valueRunsOnly_ = placeholderCount_ == 0 && nibbleRunCount_ > 0;
    // Nibbles are of pan, tilt and zoom (fields 0 to 2), never of the zoom row's bytes.
    for (std::size_t i = 0; i < nibbleRunCount_; ++i) {
        const NibbleRun run = nibbleRuns_[i];
        if (run.field >= valueRuns_.size() || valueRuns_[run.field] != kNoRun) {
            valueRunsOnly_ = false;
        } else {
            valueRuns_[run.field] = run.index;
        }
    }
}

void CompiledTemplate::WriteChecks(uint8_t* bytes, uint8_t xorByte, uint8_t sumByte) const {
    if (xorPosition_ != kNoCheck) {
        bytes[xorPosition_] = xorByte;
    }
    if (sumPosition_ != kNoCheck) {
        bytes[sumPosition_] = sumByte;
    }
}

std::size_t CompiledTemplate::BuildChecked(uint64_t values, uint8_t* bytes) const {
    uint8_t xorByte = fixedXor_;
    uint8_t sumByte = fixedSum_;
    const Placeholder* const end = placeholders_.data() + placeholderCount_;
    for (const Placeholder* placeholder = placeholders_.data(); placeholder != end; ++placeholder) {
        const uint8_t value = ValueByte(values, *placeholder);
        bytes[placeholder->index] = value;
        xorByte ^= value;
        sumByte = static_cast<uint8_t>(sumByte + (value & placeholder->summed));
    }
    if (frameCount_ > 1) {
        WriteFrameChecks(bytes);
        return count_;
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
