// The bridge's SOAP request reader, over any bytes: the ONVIF service and WS-Discovery read
// every request with it. A request it takes names its operation; one it refuses gets a fault,
// and every fault envelope, whatever its reason text, must read back as well-formed XML.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string_view>

#include "discovery.h"
#include "fuzz_support.h"
#include "soap.h"

namespace {

using velandrix_fuzz::Check;

void CheckFaultReadsBack(const velandrix::bridge::SoapFault& fault) {
    const std::string envelope = velandrix::bridge::FaultEnvelope(fault);
    pugi::xml_document document;
    Check(static_cast<bool>(document.load_buffer(envelope.data(), envelope.size())),
          "a fault envelope is not well-formed XML");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto request = velandrix::bridge::ReadSoapRequest(body);
    if (request) {
        Check(!request.Value().operationName.empty(), "a request without an operation name");
        Check(request.Value().operationName ==
                  velandrix::bridge::LocalName(request.Value().operation),
              "the operation name is not the Body element's");
        // A fault whose reason holds the client's text, as the service's faults may.
        CheckFaultReadsBack(velandrix::bridge::SenderFault(
            {"ter:InvalidArgVal"},
            request.Value().operationNamespace + std::string(body.substr(0, 64))));
    } else {
        CheckFaultReadsBack(request.GetError());
    }
    const std::vector<velandrix::bridge::DiscoveredCamera> cameras = {
        {"urn:uuid:00000000-0000-5000-8000-000000000000",
         {"onvif://www.onvif.org/type/ptz"},
         "",
         80}};
    for (const std::string& answer : velandrix::bridge::AnswerProbe(body, cameras, "127.0.0.1")) {
        pugi::xml_document document;
        Check(static_cast<bool>(document.load_buffer(answer.data(), answer.size())),
              "a ProbeMatches answer is not well-formed XML");
    }
    return 0;
}
