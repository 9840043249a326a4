/*
 * Turns the bytes of a SOAP 1.2 request into its operation and an optional WS-Security login, and
 * builds the XML of answers and faults. ReadSoapRequest checks the size, then the XML, the
 * envelope and the Body, and the first check that fails becomes the SoapFault it returns. The
 * request it hands out shares ownership of the parsed document, because the operation is only a
 * handle into that document. The writing half works on plain strings: FaultEnvelope nests the
 * subcodes and has Envelope wrap the result in a root that declares the prefixes used.
 */
#include "soap.h"

#include <cstring>

namespace velandrix::bridge {
namespace {

constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

// The result is a view into `name`, so it lasts only as long as that text. "tptz:Stop" gives
// "tptz"; a name without a colon gives an empty view, which NamespaceOf takes to mean the default
// namespace.
std::string_view PrefixOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// The namespace of an element: the nearest declaration of its prefix (or of the default
// namespace) on it or an ancestor.
std::string NamespaceOf(const pugi::xml_node& node) {
    const std::string_view prefix = PrefixOf(node.name());
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // The walk starts at the node itself, so its own declaration wins over an ancestor's. For
    // "tptz:Stop" it looks for the attribute xmlns:tptz on each level up, and an undeclared prefix
    // ends in the empty string.
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
            return declared.value();
        }
    }
    return "";
}

// Text of blanks alone gives an empty view. For " a b " the first kept index is 1 and the last 3,
// so the length is 3 - 1 + 1 = 3 and the inner blank stays.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return pugi::xml_node();
}

// A Security block in another namespace, or one without a UsernameToken, is passed over and the
// search goes on, so the first block that has a token wins. No token at all gives nullopt, which
// is not a fault here: the request is still returned.
std::optional<UsernameToken> ReadUsernameToken(const pugi::xml_node& header) {
    for (pugi::xml_node block = header.first_child(); block; block = block.next_sibling()) {
        if (LocalName(block) != "Security" || NamespaceOf(block) != kSecurity) {
            continue;
        }
        const pugi::xml_node token = Child(block, "UsernameToken");
        if (!token) {
            continue;
        }
        const pugi::xml_node password = Child(token, "Password");
        // Child fields that are missing come out as empty strings, since pugixml's null handles
        // yield empty text. The caller must therefore be ready for a token with empty fields.
        return UsernameToken{ChildText(token, "Username"), std::string(Trim(password.text().get())),
                             password.attribute("Type").value(), ChildText(token, "Nonce"),
                             ChildText(token, "Created")};
    }
    return std::nullopt;
}

// Builds the subcodes by recursion, because SOAP 1.2 puts each Subcode inside the one before it.
// With two subcodes, the second element is written after the first one's Value and before the
// first one's closing tag; the call with index 2 returns nothing and ends the nesting.
std::string FaultCode(const std::vector<std::string>& subcodes, std::size_t index) {
    if (index == subcodes.size()) {
        return "";
    }
    return "<env:Subcode><env:Value>" + XmlEscape(subcodes[index]) + "</env:Value>" +
           FaultCode(subcodes, index + 1) + "</env:Subcode>";
}

}  // namespace

SoapFault SenderFault(std::vector<std::string> subcodes, std::string reason) {
    return SoapFault{"env:Sender", std::move(subcodes), std::move(reason)};
}

SoapFault ReceiverFault(std::vector<std::string> subcodes, std::string reason) {
    return SoapFault{"env:Receiver", std::move(subcodes), std::move(reason)};
}

std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and skips text nodes. A null parent has no children and gives a
// null node, so calls can be chained without a check between them.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == name) {
            return child;
        }
    }
    return pugi::xml_node();
}

std::string ChildText(const pugi::xml_node& parent, std::string_view name) {
    return std::string(Trim(Child(parent, name).text().get()));
}

actions::Outcome<SoapRequest, SoapFault> ReadSoapRequest(std::string_view body) {
    // The size is tested before parsing, so an oversized body costs no parse. Exactly 65536 bytes
    // still pass.
    if (body.size() > kMaxRequestBytes) {
        return SenderFault({"ter:InvalidArgs"}, "the request is larger than 64 KiB");
    }
    // The document lives on the heap behind a shared pointer so that its address stays the same
    // when the request is moved or copied; the node handles point into it.
    auto document = std::make_shared<pugi::xml_document>();
    // pugixml expands only the five predefined entities and never loads a DTD.
    const pugi::xml_parse_result parsed =
        document->load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        return SenderFault({"ter:WellFormed"}, std::string("the request is not well-formed XML: ") +
                                                   parsed.description());
    }
    const pugi::xml_node envelope = document->document_element();
    if (LocalName(envelope) != "Envelope" || NamespaceOf(envelope) != kSoap12) {
        // A SOAP 1.1 namespace gets VersionMismatch, so the client learns that only the version is
        // wrong. That code is not env:Sender, so HttpStatus gives 500 for it, while the other
        // faults of this function give 400.
        return NamespaceOf(envelope) == kSoap11
                   ? SoapFault{"env:VersionMismatch", {}, "SOAP 1.2 envelopes only"}
                   : SenderFault({"ter:WellFormed"}, "the request is not a SOAP 1.2 envelope");
    }
    const pugi::xml_node operation = FirstElement(Child(envelope, "Body"));
    if (!operation) {
        return SenderFault({"ter:InvalidArgs"}, "the SOAP Body holds no operation");
    }
    // pugixml takes names such as ":" or "p:", which have no local part.
    if (LocalName(operation).empty()) {
        return SenderFault({"ter:WellFormed"}, "the operation's name has no local part");
    }
    SoapRequest request;
    request.operation = operation;
    request.operationName = std::string(LocalName(operation));
    request.operationNamespace = NamespaceOf(operation);
    request.token = ReadUsernameToken(Child(envelope, "Header"));
    request.document = std::move(document);
    return request;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters go through unchanged.
std::string XmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// `body` is inserted as it stands, so the caller must have escaped its text with XmlEscape
// already.
std::string Envelope(std::string_view body) {
    std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
        " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
        " xmlns:ter=\"http://www.onvif.org/ver10/error\"><env:Body>";
    envelope += body;
    envelope += "</env:Body></env:Envelope>\n";
    return envelope;
}

std::string FaultEnvelope(const SoapFault& fault) {
    return Envelope("<env:Fault><env:Code><env:Value>" + XmlEscape(fault.code) + "</env:Value>" +
                    FaultCode(fault.subcodes, 0) +
                    "</env:Code><env:Reason><env:Text xml:lang=\"en\">" + XmlEscape(fault.reason) +
                    "</env:Text></env:Reason></env:Fault>");
}

}  // namespace velandrix::bridge
