/*
 * Turns 16 bytes, from a hash of a name or from the random generator, into UUID text with the
 * version and variant bits set.
 */
#include "identifiers.h"

#include <openssl/rand.h>

#include <cstdio>

#include "ws_security.h"

namespace velandrix::bridge {
namespace {

std::string UuidText(std::string bytes, unsigned version) {
    // The high half of byte 6 becomes the version: 0xAB with version 5 gives 0x5B.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    std::string text = "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        text += digits;
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            text += '-';
        }
    }
    return text;
}

}  // namespace

std::string NameUuid(const std::string& name) {
    // Another prefix here would give existing names new UUIDs.
    return UuidText(Sha1("velandrix-onvif-camera:" + name), 5);
}

std::string RandomUuid() {
    std::string bytes(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), 16);
    return UuidText(bytes, 4);
}

}  // namespace velandrix::bridge
