// The fixed catalogue of vendors and protocols that the built-in definitions cover.
#ifndef VELANDRIX_CATALOGUE_VENDOR_CATALOGUE_H
#define VELANDRIX_CATALOGUE_VENDOR_CATALOGUE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velandrix {

constexpr std::size_t kMaxProtocolsPerVendor = 5;

// One row of the vendor table: the vendor and its protocols; the built-in definition of a pair
// is named vendor, underscore, protocol.
struct VendorRow {
    std::string_view vendor;
    std::array<std::string_view, kMaxProtocolsPerVendor> protocols;

    std::size_t ProtocolCount() const;
};

constexpr std::size_t kVendorCount = 31;
extern const std::array<VendorRow, kVendorCount> kVendorTable;

// "31,RQ-3301,RQ-3302,...": every vendor in table order.
std::string VendorListText();
// The first row whose vendor name begins with `prefix` (case matters); null when none does.
const VendorRow* FindVendorRow(std::string_view prefix);
// The protocols of the first row whose vendor name begins with `prefix` (case matters);
// "0" when no row does.
std::string ProtocolListText(std::string_view prefix);

// The indexes of the built-in definition numbering.
constexpr int32_t kFirstDefinitionIndex = 4;
constexpr int32_t kLastDefinitionIndex = 55;
// The names of the three index numberings; empty for an index that names nothing.
std::string_view VendorOfIndex(int32_t index);
std::string_view ProtocolOfIndex(int32_t index);
std::string_view DefinitionOfIndex(int32_t index);

}  // namespace velandrix

#endif
