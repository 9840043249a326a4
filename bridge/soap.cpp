/*
 * Turns the bytes of a SOAP request into a SoapRequest or a fault, and turns bodies and faults
 * back into envelope text. ReadSoapRequest parses with pugixml and then checks in order: size,
 * well-formedness, envelope version, header blocks that must be understood, and the operation in
 * the Body. The small helpers walk the tree and compare local names and resolved namespaces, never
 * prefixes. Replies are built as strings by Envelope and FaultEnvelope, so whoever supplies markup
 * must have escaped the values in it.
 */
#include "soap.h"

#include <algorithm>
#include <cstring>

namespace velandrix::bridge {
namespace {

constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
// Header blocks the bridge processes (WS-Addressing's are read as they come and need nothing).
const std::string_view kUnderstoodHeaders[] = {kSecurity,
                                               "http://schemas.xmlsoap.org/ws/2004/08/addressing",
                                               "http://www.w3.org/2005/08/addressing"};

// Empty for a name without a colon, which NamespaceOf takes as a question for the default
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
    // The walk starts at the element itself, so an inner declaration hides an outer one. An
    // undeclared prefix ends at the document node and yields the same empty string as no
    // namespace.
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
            return declared.value();
        }
    }
    return "";
}

// The result is a view into the argument, so it must be copied before the source goes away.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A null parent gives a null node, so a missing Body can be passed straight in.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return pugi::xml_node();
}

// The namespace of a prefixed attribute's prefix, from the declarations in scope.
std::string AttributeNamespace(const pugi::xml_node& node, std::string_view attributeName) {
    // Only prefixed names make sense here: in XML the default namespace does not apply to
    // attributes, so plain "xmlns" is never looked up.
    const std::string attribute = "xmlns:" + std::string(PrefixOf(attributeName));
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
            return declared.value();
        }
    }
    return "";
}

bool MustBeUnderstood(const pugi::xml_node& block) {
    for (const pugi::xml_attribute attribute : block.attributes()) {
        const std::string_view name = attribute.name();
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == "mustUnderstand" &&
            AttributeNamespace(block, name) == kSoap12) {
            // Both spellings of a true xs:boolean count; with any other value the block may be
            // ignored.
            const std::string_view value = Trim(attribute.value());
            return value == "true" || value == "1";
        }
    }
    return false;
}

// The NotUnderstood blocks of a MustUnderstand fault for the header blocks that need it.
std::string NotUnderstood(const pugi::xml_node& header) {
    std::string blocks;
    for (pugi::xml_node block = header.first_child(); block; block = block.next_sibling()) {
        if (block.type() != pugi::node_element || !MustBeUnderstood(block)) {
            continue;
        }
        const std::string space = NamespaceOf(block);
        // Understanding is decided by namespace alone; the block's local name is not compared.
        if (std::find(std::begin(kUnderstoodHeaders), std::end(kUnderstoodHeaders), space) ==
            std::end(kUnderstoodHeaders)) {
            // Each block declares the prefix h on itself, so several blocks with different
            // namespaces can stand side by side. The env prefix comes from Envelope.
            blocks += "<env:NotUnderstood qname=\"h:" + XmlEscape(LocalName(block)) +
                      "\" xmlns:h=\"" + XmlEscape(space) + "\"/>";
        }
    }
    return blocks;
}

// The first Security block that holds a UsernameToken wins; one without it is passed over. The
// values are only collected here, not checked, and a missing child becomes an empty string instead
// of making the token absent.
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
        return UsernameToken{ChildText(token, "Username"), std::string(Trim(password.text().get())),
                             password.attribute("Type").value(), ChildText(token, "Nonce"),
                             ChildText(token, "Created")};
    }
    return std::nullopt;
}

// Nests by recursion, as SOAP 1.2 wants subcodes inside one another: for subcodes A and B the
// result is a Subcode with value A that contains a Subcode with value B. The index reaching the
// size ends it, so an empty list adds nothing.
std::string FaultCode(const std::vector<std::string>& subcodes, std::size_t index) {
    if (index == subcodes.size()) {
        return "";
    }
    return "<env:Subcode><env:Value>" + XmlEscape(subcodes[index]) + "</env:Value>" +
           FaultCode(subcodes, index + 1) + "</env:Subcode>";
}

}  // namespace

// The code chosen here also sets the HTTP status, 400 through SoapFault::HttpStatus; ReceiverFault
// leads to 500.
SoapFault SenderFault(std::vector<std::string> subcodes, std::string reason) {
    return SoapFault{"env:Sender", std::move(subcodes), std::move(reason), ""};
}

SoapFault ReceiverFault(std::vector<std::string> subcodes, std::string reason) {
    return SoapFault{"env:Receiver", std::move(subcodes), std::move(reason), ""};
}

// Returns a view into the node's own name, valid as long as the document. A name such as "p:"
// gives an empty view.
std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Later children of the same name are ignored. A null parent yields a null node, so lookups can be
// chained without a check at each step.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == name) {
            return child;
        }
    }
    return pugi::xml_node();
}

// Copies the text, since the trimmed view points into the document.
std::string ChildText(const pugi::xml_node& parent, std::string_view name) {
    return std::string(Trim(Child(parent, name).text().get()));
}

actions::Outcome<SoapRequest, SoapFault> ReadSoapRequest(std::string_view body) {
    // Checked before parsing, so the parser's work is bounded; a body of exactly 65536 bytes still
    // passes.
    if (body.size() > kMaxRequestBytes) {
        return SenderFault({"ter:InvalidArgs"}, "the request is larger than 64 KiB");
    }
    // Nodes are mere handles into their document, so the document lives on the heap and travels
    // with the request. load_buffer parses a copy, so the body need not outlive this call.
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
        // A SOAP 1.1 client gets a VersionMismatch with an Upgrade block naming the 1.2 envelope;
        // any other root element is a plain sender fault.
        return NamespaceOf(envelope) == kSoap11
                   ? SoapFault{"env:VersionMismatch",
                               {},
                               "SOAP 1.2 envelopes only",
                               "<env:Upgrade xmlns:env=\"" + std::string(kSoap12) +
                                   "\"><env:SupportedEnvelope qname=\"v:Envelope\" xmlns:v=\"" +
                                   std::string(kSoap12) + "\"/></env:Upgrade>"}
                   : SenderFault({"ter:WellFormed"}, "the request is not a SOAP 1.2 envelope");
    }
    // This comes before the Body is looked at, because a request with such a block must not be
    // processed. Without a Header the lookup gives a null node and no blocks.
    if (std::string blocks = NotUnderstood(Child(envelope, "Header")); !blocks.empty()) {
        return SoapFault{"env:MustUnderstand",
                         {},
                         "a header block that must be understood is not",
                         std::move(blocks)};
    }
    // Only the first element counts as the operation; further ones are ignored.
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
    // Moving the shared pointer leaves the document where it is, so the operation node stays
    // valid.
    request.document = std::move(document);
    return request;
}

// Works byte by byte; multi-byte UTF-8 characters pass unchanged, as none of their bytes equals an
// escaped character. Escape a value exactly once: "&lt;" given again becomes "&amp;lt;".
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

// Body and header are inserted as they are, so their values must already be escaped.
std::string Envelope(std::string_view body, std::string_view header) {
    std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
        " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
        " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
        " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
        " xmlns:ter=\"http://www.onvif.org/ver10/error\">";
    // Without header blocks the Header element is left out altogether.
    if (!header.empty()) {
        envelope += "<env:Header>";
        envelope += header;
        envelope += "</env:Header>";
    }
    envelope += "<env:Body>";
    envelope += body;
    envelope += "</env:Body></env:Envelope>\n";
    return envelope;
}

std::string FaultEnvelope(const SoapFault& fault) {
    if (fault.IsSoap11()) {
        // Only the prefix s is declared in this envelope, so the header must declare its own, as
        // the Upgrade block from ReadSoapRequest does. Code and subcodes are not used on this
        // path.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"" +
               std::string(kSoap11) + "\"><s:Header>" + fault.header +
               "</s:Header><s:Body><s:Fault><faultcode>s:VersionMismatch</faultcode><faultstring>" +
               XmlEscape(fault.reason) + "</faultstring></s:Fault></s:Body></s:Envelope>\n";
    }
    return Envelope("<env:Fault><env:Code><env:Value>" + XmlEscape(fault.code) + "</env:Value>" +
                        FaultCode(fault.subcodes, 0) +
                        "</env:Code><env:Reason><env:Text xml:lang=\"en\">" +
                        XmlEscape(fault.reason) + "</env:Text></env:Reason></env:Fault>",
                    fault.header);
}

}  // namespace velandrix::bridge
