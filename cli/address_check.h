// Camera addresses as the tool takes them: only those a definition carries as its own.
#ifndef VELANDRIX_CLI_ADDRESS_CHECK_H
#define VELANDRIX_CLI_ADDRESS_CHECK_H

#include <cstdint>

#include "definition_choice.h"

namespace velandrix::cli {

// Fails as a usage error naming `option` ("--address") when `address` is not one of
// Camera::Addresses() of the loaded definition: beyond ADDRIDMAX the library builds nothing, and
// an address whose byte wraps would reach another camera, which the library does not refuse.
void RequireCarriedAddress(const LoadedDefinition& loaded, int64_t address, const char* option);

}  // namespace velandrix::cli

#endif
