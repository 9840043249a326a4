/*
 * Reads speed ranges and variable-speed lines from a definition's text and turns velocities into
 * speed bytes. A range text becomes a SpeedRange, whose SpeedOf maps a magnitude to a byte. A
 * command text becomes a SpeedFields, which keeps the plain bytes and, for each placeholder, its
 * position, axis and mask. Read has to succeed before Fill, since Fill works only from what Read
 * stored. Text that does not fit the expected form is answered with an empty result or false.
 */
#include "command/speed_fields.h"

#include <algorithm>

#include "base/attribute_names.h"
#include "base/hex_numbers.h"
#include "base/text_numbers.h"
#include "command/byte_list.h"
#include "command/byte_store.h"

namespace velandrix {
namespace {

// Both arrays are indexed by the value of a SpeedAxis, so their order must follow kPan, kTilt,
// kZoom.
constexpr std::array<std::string_view, kSpeedAxisCount> kAttributes = {
    names::kPanSpeed, names::kTiltSpeed, names::kZoomSpeed};
constexpr std::array<std::string_view, kSpeedAxisCount> kPlaceholders = {"P_SP", "T_SP", "Z_SP"};

// Calls visit(item, index) for each comma-separated item of `text`, none trimmed.
template <class Visit>
void ForEachCommaItem(std::string_view text, Visit visit) {
    // Empty items are visited too: "1,,2" gives three items and an empty text gives one. The
    // number of visits therefore equals CountCommaItems, which callers check before they index a
    // fixed array.
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
        const std::size_t comma = text.find(',', start);
        visit(text.substr(start, comma == std::string_view::npos ? comma : comma - start), index);
        if (comma == std::string_view::npos) {
            return;
        }
        start = comma + 1;
    }
}

std::size_t CountCommaItems(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

// A whole number 0..255: decimal digits, or 0x and hexadecimal digits.
std::optional<uint8_t> ReadSpeedNumber(std::string_view text) {
    uint64_t value = 0;
    std::size_t digits = 0;
    constexpr std::size_t kMaxHexDigits = 4;  // more could wrap the value around
    if (HasHexPrefix(text, false)) {
        text.remove_prefix(2);
        digits = text.size() <= kMaxHexDigits ? ReadHexDigits(text, value) : 0;
    } else {
        // Stopping once the value passes 255 keeps a long run of digits from overflowing. "2560"
        // stops after three digits, and the unread fourth makes the check below refuse it.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' &&
               value <= UINT8_MAX) {
            value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
            ++digits;
        }
    }
    if (digits == 0 || digits != text.size() || value > UINT8_MAX) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

uint8_t SpeedRange::SpeedOf(float magnitude) const {
    // Written as a negation so that NaN also ends here, before the cast to an integer, which is
    // undefined for it.
    if (!(magnitude > 0.0f)) {
        return lowest;
    }
    if (magnitude >= 1.0f) {
        return turbo.value_or(highest);
    }
    // In float, as the velocity is given: 0.45 x 10 is 4.5 and rounds to 5. The fraction of a
    // product below 256 is exact, so a half is seen as one.
    const float scaled = magnitude * static_cast<float>(highest);
    auto speed = static_cast<uint32_t>(scaled);
    if (scaled - static_cast<float>(speed) >= 0.5f) {
        ++speed;
    }
    // With a range of 1 to 24, a magnitude of 0.01 scales to 0.24, rounds to 0 and is raised to 1.
    // The product never passes `highest`, so the cast to a byte loses nothing.
    return speed < lowest ? lowest : static_cast<uint8_t>(speed);
}

std::string_view SpeedAttributeOf(SpeedAxis axis) {
    return kAttributes[static_cast<std::size_t>(axis)];
}

std::string_view SpeedPlaceholderOf(SpeedAxis axis) {
    return kPlaceholders[static_cast<std::size_t>(axis)];
}

std::optional<SpeedRange> ReadSpeedRange(std::string_view value) {
    std::array<uint8_t, 3> numbers{};
    std::size_t count = 0;
    bool readable = true;
    // The count is checked before the walk because the visitor writes numbers[index] without a
    // bound of its own.
    if (CountCommaItems(value) > numbers.size()) {
        return std::nullopt;
    }
    ForEachCommaItem(value, [&](std::string_view item, std::size_t index) {
        const std::optional<uint8_t> number = ReadSpeedNumber(item);
        readable = readable && number.has_value();
        numbers[index] = number.value_or(0);
        count = index + 1;
    });
    // "5,5" is a valid range of a single speed, while "0,0" is refused. The third number is not
    // compared with the other two, so a turbo speed may lie anywhere in 0..255.
    if (!readable || count < 2 || numbers[0] > numbers[1] || numbers[1] == 0) {
        return std::nullopt;
    }
    SpeedRange range;
    range.lowest = numbers[0];
    range.highest = numbers[1];
    if (count == 3) {
        range.turbo = numbers[2];
    }
    return range;
}

std::optional<SpeedRange> SpeedRangeOf(const CProtocol& definition, SpeedAxis axis) {
    std::string_view value;
    if (!definition.GetAttribute(SpeedAttributeOf(axis), value)) {
        return std::nullopt;
    }
    return ReadSpeedRange(value);
}

std::optional<SpeedItem> ReadSpeedItem(std::string_view item) {
    constexpr std::size_t kPlaceholderLength = 4;
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        if (item.substr(0, kPlaceholderLength) != kPlaceholders[axis]) {
            continue;
        }
        const std::string_view rest = item.substr(kPlaceholderLength);
        if (rest.empty()) {
            // A mask of 0 leaves the speed unchanged when Fill ORs the two.
            return SpeedItem{static_cast<SpeedAxis>(axis), 0};
        }
        if (rest.front() != '|') {
            return std::nullopt;
        }
        const std::string_view mask = rest.substr(1);
        // The mask must be a hexadecimal byte: "Z_SP|0x20" gives the zoom axis with mask 0x20, and
        // "Z_SP|32" is no speed item.
        if (!HasHexPrefix(mask, false) || ClassifyByteItem(mask) != ByteItemForm::kByte) {
            return std::nullopt;
        }
        return SpeedItem{static_cast<SpeedAxis>(axis), ReadByteItem(mask)};
    }
    return std::nullopt;
}

bool SpeedFields::Read(const CProtocol& definition, LineId line) {
    std::string_view text;
    // The limit on items guards bytes_[index] in the walk below.
    if ((definition.CommandType() != 0 && definition.CommandType() != 1) ||
        !definition.CommandTextOf(line, text) || text.empty() ||
        CountCommaItems(text) > kMaxCommandBytes) {
        return false;
    }
    bool fits = true;
    fieldCount_ = 0;
    axes_ = 0;
    ForEachCommaItem(text, [&](std::string_view item, std::size_t index) {
        const std::optional<SpeedItem> speed = ReadSpeedItem(item);
        // The 0 only holds the place; Fill writes the speed there.
        bytes_[index] = speed ? 0 : ReadByteItem(item);
        if (!speed) {
            return;
        }
        // The visitor cannot end the walk, so it notes the excess and stores no further field.
        // After a false result the object is partly filled and must not be used.
        if (fieldCount_ == kMaxFields) {
            fits = false;
            return;
        }
        fields_[fieldCount_++] = Field{static_cast<uint8_t>(index), *speed};
        // One bit for each axis: a line with P_SP and T_SP sets bits 0 and 1, giving 3.
        axes_ = static_cast<uint8_t>(axes_ | 1u << static_cast<unsigned>(speed->axis));
    });
    count_ = static_cast<uint8_t>(CountCommaItems(text));
    return fits && fieldCount_ > 0;
}

void SpeedFields::Fill(const std::array<uint8_t, kSpeedAxisCount>& speeds, uint8_t* bytes) const {
    CopyCommandBytes(bytes, bytes_.data(), count_);
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        const Field& field = fields_[i];
        // A speed of 5 with mask 0x20 gives 0x25. Fields of the same axis all get the same speed,
        // each with its own mask.
        bytes[field.position] = static_cast<uint8_t>(
            speeds[static_cast<std::size_t>(field.item.axis)] | field.item.mask);
    }
}

}  // namespace velandrix
