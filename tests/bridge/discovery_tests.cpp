// WS-Discovery probes: which probes a camera matches, by types and scopes, and what the match
// tells the prober.
#include <gtest/gtest.h>

#include "discovery.h"

namespace velandrix::bridge {
namespace {

// The inner text goes in as raw XML. The message id holds an escaped "&", so that the answer has
// to decode it and escape it again. The prefix "tds" is not declared here, although one of the
// cases uses it.
std::string Probe(const std::string& inner) {
    return "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'"
           " xmlns:a='http://schemas.xmlsoap.org/ws/2004/08/addressing'"
           " xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery'"
           " xmlns:dn='http://www.onvif.org/ver10/network/wsdl'><s:Header>"
           "<a:MessageID>urn:uuid:probe&amp;1</a:MessageID></s:Header><s:Body><d:Probe>" +
           inner + "</d:Probe></s:Body></s:Envelope>";
}

// Both cameras have the same type scope and differ in the name scope, so a probe can pick out both
// of them, one or none.
const std::vector<DiscoveredCamera> kCameras = {
    {"urn:uuid:1",
     {"onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/name/lobby"},
     "",
     8080},
    {"urn:uuid:2",
     {"onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/name/gate"},
     "http://127.0.0.7:8081/onvif/device_service",
     8081},
};

TEST(Discovery, ProbesMatchByTypesAndScopePrefixes) {
    // Where a probe lists several scopes, a camera must fit all of them: "type/ptz" fits both
    // cameras and "name/gate" only the second, which gives 1. The spaces and line break around the
    // scopes only separate them.
    const struct {
        std::string inner;
        int matches;
    } cases[] = {
        {"", 2},
        {"<d:Types>dn:NetworkVideoTransmitter</d:Types>", 2},
        {"<d:Types>tds:Device</d:Types>", 2},
        {"<d:Types>dn:Printer</d:Types>", 0},
        {"<d:Scopes>onvif://www.onvif.org/name/lobby</d:Scopes>", 1},
        {"<d:Scopes>onvif://www.onvif.org/type/</d:Scopes>", 2},  // a prefix at a "/"
        {"<d:Scopes>onvif://www.onvif.org/ty</d:Scopes>", 0},     // not at a "/"
        {"<d:Scopes> onvif://www.onvif.org/type/ptz\n onvif://www.onvif.org/name/gate </d:Scopes>",
         1},
        {"<d:Scopes>onvif://www.onvif.org/name/other</d:Scopes>", 0},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> answer =
            AnswerProbe(Probe(c.inner), kCameras, "127.0.0.2");
        int matches = 0;
        // Counts the cameras in the answer by their opening tags. Without an answer the loop does
        // not run and the count stays 0, so a case with 0 matches passes whether no answer or an
        // empty one comes back. The ++at steps past the tag just found; otherwise the search would
        // find it for ever.
        for (std::size_t at = 0;
             answer && (at = answer->find("<wsd:ProbeMatch>", at)) != std::string::npos; ++at) {
            ++matches;
        }
        EXPECT_EQ(matches, c.matches) << c.inner;
    }
}

TEST(Discovery, AMatchRelatesToTheProbeAndGivesReachableAddresses) {
    const std::string answer = *AnswerProbe(Probe(""), kCameras, "127.0.0.2");
    // The id comes back with its "&" escaped exactly once. Copied undecoded and then escaped, it
    // would read "&amp;amp;"; written without escaping, it would break the XML.
    EXPECT_NE(answer.find("<wsa:RelatesTo>urn:uuid:probe&amp;1</wsa:RelatesTo>"),
              std::string::npos);
    // A camera on every address gets the address the probe came to; one on its own address keeps
    // it.
    EXPECT_NE(answer.find("<wsd:XAddrs>http://127.0.0.2:8080/onvif/device_service</wsd:XAddrs>"),
              std::string::npos);
    EXPECT_NE(answer.find("<wsd:XAddrs>http://127.0.0.7:8081/onvif/device_service</wsd:XAddrs>"),
              std::string::npos);
    // The last text is a proper envelope in the discovery namespace, but with a Hello in its body:
    // the element's name decides as well as its namespace.
    for (const char* notProbe :
         {"", "<x/>",
          "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body>"
          "<d:Hello xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery'/>"
          "</s:Body></s:Envelope>"}) {
        EXPECT_FALSE(AnswerProbe(notProbe, kCameras, "127.0.0.2")) << notProbe;
    }
}

}  // namespace
}  // namespace velandrix::bridge
