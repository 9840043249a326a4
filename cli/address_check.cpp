/*
 * Stops a command whose camera address lies outside the span its loaded definition reports, both
 * ends included.
 */
#include "address_check.h"

#include <string>

#include "failure.h"

namespace velandrix::cli {

void RequireCarriedAddress(const LoadedDefinition& loaded, int64_t address, const char* option) {
    const velandrix::AddressSpan span = loaded.camera->Addresses();
    if (address >= span.lowest && address <= span.highest) {
        return;
    }
    const std::string given = std::string(option) + " " + std::to_string(address);
    // An empty span has its highest below its lowest; without this case the message would show a
    // range running backwards.
    if (span.highest < span.lowest) {
        FailUsage(given + ": " + loaded.label + " carries no address (its ADDRIDMAX is below 1)");
    }
    FailUsage(given + " is outside the addresses " + loaded.label + " carries (" +
              std::to_string(span.lowest) + "-" + std::to_string(span.highest) + ")");
}

}  // namespace velandrix::cli
