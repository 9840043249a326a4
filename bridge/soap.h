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

// A SOAP fault: the code (env:Sender or env:Receiver), the ONVIF subcodes, outermost first, and
// a reason for people.
struct SoapFault {
    std::string code;
    std::vector<std::string> subcodes;
    std::string reason;

    // env:Sender faults are the client's: HTTP 400; env:Receiver ones 500.
    int HttpStatus() const { return code == "env:Sender" ? 400 : 500; }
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

// Malformed XML, a document that is no SOAP 1.2 envelope, a Body without an operation, or more
// than kMaxRequestBytes, as a fault.
actions::Outcome<SoapRequest, SoapFault> ReadSoapRequest(std::string_view body);

// The local part of an element name ("tptz:ContinuousMove" -> "ContinuousMove").
std::string_view LocalName(const pugi::xml_node& node);
// The first child element with the local name `name`, whatever its prefix.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name);
// The text of the child `name`, trimmed of blanks; empty when there is none.
std::string ChildText(const pugi::xml_node& parent, std::string_view name);

// Text escaped for an XML element or attribute value.
std::string XmlEscape(std::string_view text);

// A whole response envelope around `body` (elements using the prefixes env, tt, tds, trt,
// tptz, ter).
std::string Envelope(std::string_view body);
std::string FaultEnvelope(const SoapFault& fault);

}  // namespace velandrix::bridge

#endif
