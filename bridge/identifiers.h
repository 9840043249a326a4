// UUIDs for WS-Addressing: a camera's endpoint reference, the same for the same name at every
// start, and a fresh one for each message.
#ifndef VELANDRIX_BRIDGE_IDENTIFIERS_H
#define VELANDRIX_BRIDGE_IDENTIFIERS_H

#include <string>

namespace velandrix::bridge {

// urn:uuid:... of the version 5 layout, from the SHA-1 of `name`.
std::string NameUuid(const std::string& name);
// urn:uuid:... of the version 4 layout, from the system's random bytes.
std::string RandomUuid();

}  // namespace velandrix::bridge

#endif
