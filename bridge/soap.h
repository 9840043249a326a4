// SOAP 1.2 envelopes: reading a request (the operation, its namespace and the WS-Security
// UsernameToken) and writing responses and faults. Prefixes are resolved to namespaces by the
// xmlns declarations in scope, so a request may use any prefixes it likes.
#ifndef VELANDRIX_BRIDGE_SOAP_H
#define VELANDRIX_BRIDGE_SOAP_H

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "actions/outcome.h"

namespace velandrix::bridge {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr const char* kSoap12Type = "application/soap+xml; charset=utf-8";
constexpr const char* kSoap11Type = "text/xml; charset=utf-8";

// A SOAP fault: the code (env:Sender, env:Receiver, env:MustUnderstand or env:VersionMismatch),
// the ONVIF subcodes, outermost first, a reason for people, and the header blocks that go with
// it (the headers not understood, the envelope versions supported).
struct SoapFault {
    std::string code;
    std::vector<std::string> subcodes;
    std::string reason;
    std::string header;

    // env:Sender faults are the client's: HTTP 400; all others 500 (SOAP 1.2's HTTP binding).
    int HttpStatus() const { return code == "env:Sender" ? 400 : 500; }
    // A VersionMismatch answers a SOAP 1.1 envelope in a SOAP 1.1 envelope.
    bool IsSoap11() const { return code == "env:VersionMismatch"; }
};

SoapFault SenderFault(std::vector<std::string> subcodes, std::string reason);
SoapFault ReceiverFault(std::vector<std::string> subcodes, std::string reason);

struct UsernameToken {
    std::string username;
    std::string password;
    std::string passwordType;  // the Type attribute of Password: digest or text
    std::string nonce;         // Base64, as sent
    std::string created;       // xs:dateTime, as sent
};

struct SoapRequest {
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node operation;  // the first element of the Body
    std::string operationName;
    std::string operationNamespace;
    std::optional<UsernameToken> token;
};

// Malformed XML, a document that is no SOAP 1.2 envelope, a Body without an operation, a header
// block with mustUnderstand that the bridge does not know (it knows WS-Security and
// WS-Addressing), or more than kMaxRequestBytes, as a fault.
actions::Outcome<SoapRequest, SoapFault> ReadSoapRequest(std::string_view body);

// The local part of an element name ("tptz:ContinuousMove" -> "ContinuousMove").
std::string_view LocalName(const pugi::xml_node& node);
// The first child element with the local name `name`, whatever its prefix.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name);
// The text of the child `name`, trimmed of blanks; empty when there is none.
std::string ChildText(const pugi::xml_node& parent, std::string_view name);

// Text escaped for an XML element or attribute value.
std::string XmlEscape(std::string_view text);

// A whole response envelope around `body` (elements using the prefixes env, tt, tds, trt, tr2,
// tptz, timg, ter), with `header` blocks where there are any.
std::string Envelope(std::string_view body, std::string_view header = {});
// A fault in a SOAP 1.2 envelope, or for a VersionMismatch a SOAP 1.1 one with an Upgrade header
// that names SOAP 1.2.
std::string FaultEnvelope(const SoapFault& fault);

}  // namespace velandrix::bridge

#endif
