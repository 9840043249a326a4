// WS-Discovery probes: which probes a camera matches, by types and scopes, and what the match
// tells the prober.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "discovery.h"

namespace velandrix::bridge {
namespace {

// Inner goes straight into d:Probe, so fragments may use the prefixes declared here (s, a, d and
// dn). The message ID holds an escaped ampersand on purpose: in the raw text it is "probe&amp;1",
// but once parsed it is "probe&1", and a test checks the parsed form.
std::string Probe(const std::string& inner) {
    return "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'"
           " xmlns:a='http://schemas.xmlsoap.org/ws/2004/08/addressing'"
           " xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery'"
           " xmlns:dn='http://www.onvif.org/ver10/network/wsdl'><s:Header>"
           "<a:MessageID>urn:uuid:probe&amp;1</a:MessageID></s:Header><s:Body><d:Probe>" +
           inner + "</d:Probe></s:Body></s:Envelope>";
}

// Both cameras share the ptz scope and differ in the name scope, so a probe can pick out both or
// just one. The first has no address of its own, only a port; the second has a full one.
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
    // All scopes in a probe must match the same camera. In the case with two, ptz fits both
    // cameras and gate only the second, hence 1; its spaces and newline also show that any such
    // whitespace separates scopes.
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
        const std::vector<std::string> answers = AnswerProbe(Probe(c.inner), kCameras, "127.0.0.2");
        EXPECT_EQ(answers.size(), static_cast<std::size_t>(c.matches)) << c.inner;
    }
}

// Each camera is a device of its own: one message each, with its own message ID, its own
// endpoint and one ProbeMatch, each relating to the probe.
TEST(Discovery, EachMatchIsAMessageOfItsOwnThatRelatesToTheProbe) {
    const std::vector<std::string> answers = AnswerProbe(Probe(""), kCameras, "127.0.0.2");
    // Stops the test here on a wrong count, since the lines below index answers, kCameras and
    // messageIds by position.
    ASSERT_EQ(answers.size(), 2u);
    std::vector<std::string> messageIds;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(answers[i].c_str())) << answers[i];
        const pugi::xml_node envelope = document.document_element();
        const pugi::xml_node header = Child(envelope, "Header");
        // The ID comes back unescaped after parsing, so an answer that escaped it twice or not at
        // all would fail here or at the load above.
        EXPECT_EQ(ChildText(header, "RelatesTo"), "urn:uuid:probe&1");
        messageIds.push_back(ChildText(header, "MessageID"));
        const pugi::xml_node matches = Child(Child(envelope, "Body"), "ProbeMatches");
        EXPECT_EQ(std::distance(matches.children().begin(), matches.children().end()), 1);
        EXPECT_EQ(ChildText(Child(Child(matches, "ProbeMatch"), "EndpointReference"), "Address"),
                  kCameras[i].endpoint);
    }
    EXPECT_NE(messageIds[0], messageIds[1]);
    // A camera on every address gets the address the probe came to; one on its own address keeps
    // it.
    EXPECT_NE(
        answers[0].find("<wsd:XAddrs>http://127.0.0.2:8080/onvif/device_service</wsd:XAddrs>"),
        std::string::npos);
    // This searches the raw text, so the wsd prefix and the exact spelling of the element count as
    // well as the address.
    EXPECT_NE(
        answers[1].find("<wsd:XAddrs>http://127.0.0.7:8081/onvif/device_service</wsd:XAddrs>"),
        std::string::npos);
    // Three kinds of input that are no probe: empty text, XML that is no envelope, and a proper
    // envelope with another discovery message. Each gives an empty list.
    for (const char* notProbe :
         {"", "<x/>",
          "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body>"
          "<d:Hello xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery'/>"
          "</s:Body></s:Envelope>"}) {
        EXPECT_TRUE(AnswerProbe(notProbe, kCameras, "127.0.0.2").empty()) << notProbe;
    }
}

TEST(Discovery, AMessageIdLongerThanNeededGetsNoAnswer) {
    const std::string probe = Probe("");
    const std::string id = "urn:uuid:probe&amp;1";
    std::string longer = probe;
    // The search uses the escaped form because it works on the raw text. Only the ID changes, to
    // 300 characters.
    longer.replace(longer.find(id), id.size(), std::string(300, 'x'));
    // The unchanged probe is answered, which shows that the length of the ID alone causes the
    // refusal below.
    EXPECT_FALSE(AnswerProbe(probe, kCameras, "127.0.0.2").empty());
    EXPECT_TRUE(AnswerProbe(longer, kCameras, "127.0.0.2").empty());
}

in_addr Ip(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

TEST(Discovery, OnlyProbesFromTheSubnetAndAFewASecondAreAnswered) {
    // The second net lies inside the first, so the interface number has to decide. With the second
    // mask, a source ending in 4.77 agrees with 4.10 in its first three bytes, while 5.77 does
    // not.
    const std::vector<InterfaceNet> nets = {{1, Ip("127.0.0.1"), Ip("255.0.0.0")},
                                            {2, Ip("127.4.4.10"), Ip("255.255.255.0")}};
    EXPECT_TRUE(OnSubnet(Ip("127.4.4.77"), 2, nets));
    EXPECT_FALSE(OnSubnet(Ip("127.4.5.77"), 2, nets));  // a forged source elsewhere
    EXPECT_FALSE(OnSubnet(Ip("127.0.0.1"), 2, nets));   // another interface's subnet
    EXPECT_TRUE(OnSubnet(Ip("127.0.0.1"), 1, nets));

    // The filter keeps its counts between calls, so the order of the checks below matters. They
    // all use one fixed time plus whole seconds, never the running clock.
    ProbeFilter filter;
    const ProbeFilter::Clock::time_point now = ProbeFilter::Clock::now();
    EXPECT_FALSE(filter.Allow(Ip("127.4.5.77"), false, now));
    for (int i = 0; i < ProbeFilter::kPerSource; ++i) {
        EXPECT_TRUE(filter.Allow(Ip("127.4.4.77"), true, now));
    }
    EXPECT_FALSE(filter.Allow(Ip("127.4.4.77"), true, now));
    // Another source is still let through in the same second, so the refusal above was for that
    // source and not for the total.
    EXPECT_TRUE(filter.Allow(Ip("127.4.4.78"), true, now));
    EXPECT_TRUE(filter.Allow(Ip("127.4.4.77"), true, now + std::chrono::seconds(1)));
    // In all, a bounded number a second, whatever the sources.
    int answered = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        in_addr source{};
        // A thousand different sources send one probe each, so the limit per source cannot be what
        // stops them.
        source.s_addr = htonl(0x0A000000 + i);
        // Two seconds on is a second not used above, so the probes allowed earlier take nothing
        // from this total.
        answered += filter.Allow(source, true, now + std::chrono::seconds(2)) ? 1 : 0;
    }
    EXPECT_EQ(answered, ProbeFilter::kTotal);
}

}  // namespace
}  // namespace velandrix::bridge
