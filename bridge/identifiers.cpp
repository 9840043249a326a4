/*
 * Makes UUID URNs from 16 bytes, either hashed from a name, so they repeat, or random, so they
 * differ; both ways end in UuidText.
 */
#include "identifiers.h"

#include <openssl/rand.h>

#include <random>

#include "common/bytes.h"
#include "ws_security.h"

namespace velandrix::bridge {
namespace {

// Needs at least 16 bytes and drops the rest. The version fills the high half of byte 6 and the
// variant the top two bits of byte 8: 0xFF there becomes 0xBF.
std::string UuidText(std::string bytes, unsigned version) {
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = common::HexDigits(common::Bytes(bytes.begin(), bytes.begin() + 16));
    return "urn:uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace

std::string NameUuid(const std::string& name) {
    return UuidText(Sha1("velandrix-onvif-camera:" + name), 5);
}

std::string RandomUuid() {
    std::string bytes(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), 16) != 1) {
        // OpenSSL without entropy: the system's source, so that two identifiers never share
        // the bytes left zero.
        std::random_device source;
        for (char& byte : bytes) {
            byte = static_cast<char>(source());
        }
    }
    return UuidText(bytes, 4);
}

}  // namespace velandrix::bridge
