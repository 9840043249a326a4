#include "discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "identifiers.h"

namespace velandrix::bridge {
namespace {

constexpr const char* kMulticastGroup = "239.255.255.250";
constexpr const char* kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kDiscoveryNamespace = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr int kPollMs = 100;
// Longer MessageIDs are refused: the answers echo it, once for each camera. A UUID URN has 45.
constexpr std::size_t kMaxMessageId = 256;

// Opens the envelope and leaves the body open: the caller appends its content and then Footer().
// Each call draws a new MessageID. relatesTo comes from the network in a reply and is escaped;
// `to` and `action` are literals from this code and are not. An empty relatesTo drops the element,
// as for Hello and Bye, which answer nothing.
std::string Header(const std::string& action, const std::string& to, const std::string& relatesTo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:wsa=\"" +
           std::string(kAddressing) + "\" xmlns:wsd=\"" + kDiscoveryNamespace +
           "\" xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><env:Header>"
           "<wsa:MessageID>" +
           RandomUuid() + "</wsa:MessageID>" +
           (relatesTo.empty() ? ""
                              : "<wsa:RelatesTo>" + XmlEscape(relatesTo) + "</wsa:RelatesTo>") +
           "<wsa:To>" + to + "</wsa:To><wsa:Action>" + kDiscoveryNamespace + "/" + action +
           "</wsa:Action></env:Header><env:Body>";
}

std::string Footer() {
    return "</env:Body></env:Envelope>";
}

// The protocol sends scopes as one space-separated list, so a scope with a space in it would
// arrive as two.
std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        joined += (joined.empty() ? "" : " ") + item;
    }
    return joined;
}

// A camera's own xaddr wins. Otherwise the address is built from the local one that reaches this
// peer, so askers on two networks can get different answers for the same camera.
std::string AddressOf(const DiscoveredCamera& camera, const std::string& localAddress) {
    return camera.xaddr.empty() ? "http://" + localAddress + ":" + std::to_string(camera.port) +
                                      "/onvif/device_service"
                                : camera.xaddr;
}

// Endpoint reference, types, scopes, addresses and metadata version of a camera.
std::string Description(const DiscoveredCamera& camera, const std::string& localAddress) {
    // The endpoint is the camera's lasting identity: Announce sends the same one in Bye, which is
    // how a client knows which device left. It is inserted without escaping, so it must be plain
    // text such as a UUID URN.
    return "<wsa:EndpointReference><wsa:Address>" + camera.endpoint +
           "</wsa:Address></wsa:EndpointReference>"
           "<wsd:Types>dn:NetworkVideoTransmitter</wsd:Types><wsd:Scopes>" +
           XmlEscape(Join(camera.scopes)) + "</wsd:Scopes><wsd:XAddrs>" +
           XmlEscape(AddressOf(camera, localAddress)) +
           "</wsd:XAddrs><wsd:MetadataVersion>1</wsd:MetadataVersion>";
}

// Splits at any whitespace, line breaks included, so indented XML text works; blank text gives no
// words.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// A probe's types (QNames) match when absent or when one is the NetworkVideoTransmitter or
// the Device type.
bool TypesMatch(const std::string& types) {
    const std::vector<std::string> names = Words(types);
    if (names.empty()) {
        return true;
    }
    for (const std::string& name : names) {
        // Drops the namespace prefix: in "dn:Device" the colon is at 2 and the name starts at 3.
        // Without a colon find() gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        const std::string local = name.substr(name.find(':') + 1);
        if (local == "NetworkVideoTransmitter" || local == "Device") {
            return true;
        }
    }
    return false;
}

// Each scope of a probe must be one of the camera's, or a prefix of one that ends at a "/".
bool ScopesMatch(const std::string& scopes, const std::vector<std::string>& ours) {
    // Taken by copy because its trailing slashes are trimmed below. A probe without scopes has no
    // words, so the loop does not run and the camera matches.
    for (std::string wanted : Words(scopes)) {
        while (wanted.size() > 1 && wanted.back() == '/') {
            wanted.pop_back();
        }
        bool found = false;
        for (const std::string& scope : ours) {
            // The "/" test keeps a match on whole path segments: "x/location" matches
            // "x/location/hall" but not "x/locations". A scope shorter than the wanted one already
            // fails compare(), so the index never goes past the terminating NUL.
            found = found || scope == wanted ||
                    (scope.compare(0, wanted.size(), wanted) == 0 && scope[wanted.size()] == '/');
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

std::string AddressText(const in_addr& address) {
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

// The local address toward `peer` by the routing table: the address a reply's XAddrs should
// name for that peer when the datagram did not say which interface it reached; empty when
// there is no route.
std::string LocalAddressToward(const sockaddr_in& peer) {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    std::string address;
    if (probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY)) {
        address = AddressText(local.sin_addr);
    }
    if (probe >= 0) {
        close(probe);
    }
    return address;
}

// The IPv4 addresses and netmasks of the interfaces that are up; `multicastOnly`: of those that
// carry multicast.
std::vector<InterfaceNet> InterfaceNets(bool multicastOnly = false) {
    std::vector<InterfaceNet> nets;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return nets;
    }
    for (const ifaddrs* at = interfaces; at; at = at->ifa_next) {
        if (at->ifa_addr && at->ifa_netmask && at->ifa_addr->sa_family == AF_INET &&
            (at->ifa_flags & IFF_UP) && (!multicastOnly || (at->ifa_flags & IFF_MULTICAST))) {
            nets.push_back(
                InterfaceNet{if_nametoindex(at->ifa_name),
                             reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr,
                             reinterpret_cast<const sockaddr_in*>(at->ifa_netmask)->sin_addr});
        }
    }
    freeifaddrs(interfaces);
    return nets;
}

}  // namespace

std::vector<std::string> AnswerProbe(std::string_view datagram,
                                     const std::vector<DiscoveredCamera>& cameras,
                                     const std::string& localAddress) {
    const actions::Outcome<SoapRequest, SoapFault> request = ReadSoapRequest(datagram);
    if (!request || request.Value().operationName != "Probe" ||
        request.Value().operationNamespace != kDiscoveryNamespace) {
        return {};
    }
    const pugi::xml_node probe = request.Value().operation;
    const std::string messageId =
        ChildText(Child(request.Value().operation.parent().parent(), "Header"), "MessageID");
    if (messageId.size() > kMaxMessageId) {
        return {};
    }
    std::vector<std::string> answers;
    for (const DiscoveredCamera& camera : cameras) {
        if (TypesMatch(ChildText(probe, "Types")) &&
            ScopesMatch(ChildText(probe, "Scopes"), camera.scopes)) {
            answers.push_back(
                Header("ProbeMatches",
                       "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous",
                       messageId) +
                "<wsd:ProbeMatches><wsd:ProbeMatch>" + Description(camera, localAddress) +
                "</wsd:ProbeMatch></wsd:ProbeMatches>" + Footer());
        }
    }
    return answers;
}

bool ProbeFilter::Allow(in_addr source, bool reachable, Clock::time_point now) {
    if (!reachable) {
        return false;
    }
    if (now - window_ >= std::chrono::seconds(1)) {
        window_ = now;
        total_ = 0;
        perSource_.clear();
    }
    if (total_ >= kTotal ||
        (perSource_.size() >= kSources && perSource_.count(source.s_addr) == 0)) {
        return false;
    }
    int& count = perSource_[source.s_addr];
    if (count >= kPerSource) {
        return false;
    }
    ++count;
    ++total_;
    return true;
}

bool OnSubnet(in_addr peer, unsigned index, const std::vector<InterfaceNet>& nets) {
    for (const InterfaceNet& net : nets) {
        if (net.index == index &&
            (peer.s_addr & net.mask.s_addr) == (net.address.s_addr & net.mask.s_addr)) {
            return true;
        }
    }
    return false;
}

Discovery::Discovery(std::vector<DiscoveredCamera> cameras, uint16_t port, bool loopbackOnly,
                     RequestLog& log)
    : cameras_(std::move(cameras)), port_(port), loopbackOnly_(loopbackOnly), log_(log) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is stopped here
// if the owner has not done so.
Discovery::~Discovery() {
    Stop();
}

Checked<bool> Discovery::Start() {
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(loopbackOnly_ ? INADDR_LOOPBACK : INADDR_ANY);
    setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (socket_ < 0 ||
        bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return "discovery cannot listen on UDP port " + std::to_string(port_) + ": " +
               std::strerror(errno) + " (--no-discovery turns it off)";
    }
    if (!loopbackOnly_) {
        ip_mreq group{};
        inet_pton(AF_INET, kMulticastGroup, &group.imr_multiaddr);
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
            log_.Note("discovery", std::string("cannot join the multicast group: ") +
                                       std::strerror(errno) + "; unicast probes only");
        }
        Announce(true);
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Discovery::Stop() {
    // The thread exists only after a successful Start, so a call before that, or a second one,
    // does nothing. The destructor relies on this after an explicit Stop().
    if (!thread_.joinable()) {
        return;
    }
    // The flag must be set before join(), or Run would loop forever and the join with it. Bye
    // comes after the thread has ended and before close(), as it still needs the socket.
    stopping_ = true;
    thread_.join();
    if (!loopbackOnly_) {
        Announce(false);
    }
    close(socket_);
    socket_ = -1;
}

// Hello and Bye go out on every interface that carries multicast, each Hello with the address
// of its interface.
void Discovery::Announce(bool hello) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, kMulticastGroup, &group.sin_addr);
    for (const InterfaceNet& net : InterfaceNets(true)) {
        const in_addr& interface = net.address;
        if (setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) {
            continue;
        }
        for (const DiscoveredCamera& camera : cameras_) {
            const std::string body =
                hello ? "<wsd:Hello>" + Description(camera, AddressText(interface)) + "</wsd:Hello>"
                      : "<wsd:Bye><wsa:EndpointReference><wsa:Address>" + camera.endpoint +
                            "</wsa:Address></wsa:EndpointReference></wsd:Bye>";
            const std::string message = Header(hello ? "Hello" : "Bye",
                                               "urn:schemas-xmlsoap-org:ws:2005:04:discovery", "") +
                                        body + Footer();
            if (sendto(socket_, message.data(), message.size(), 0,
                       reinterpret_cast<const sockaddr*>(&group), sizeof group) < 0) {
                log_.Note("discovery", std::string("cannot send ") + (hello ? "Hello" : "Bye") +
                                           " on " + AddressText(interface) + ": " +
                                           std::strerror(errno));
                break;
            }
        }
    }
}

// The datagram and the local address of the interface it reached (from IP_PKTINFO), which is
// the address the prober can reach the cameras on.
void Discovery::Run() {
    std::string datagram(65536, '\0');
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0) {
            continue;
        }
        sockaddr_in peer{};
        iovec buffer{datagram.data(), datagram.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t count = recvmsg(socket_, &message, 0);
        if (count <= 0 || message.msg_namelen != sizeof peer) {
            continue;
        }
        std::string local;
        std::optional<in_pktinfo> arrival;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                local = AddressText(info.ipi_spec_dst);
                arrival = info;
            }
        }
        in_addr group{};
        inet_pton(AF_INET, kMulticastGroup, &group);
        const bool reachable =
            arrival &&
            (arrival->ipi_addr.s_addr == group.s_addr ||
             OnSubnet(peer.sin_addr, static_cast<unsigned>(arrival->ipi_ifindex), InterfaceNets()));
        if (!filter_.Allow(peer.sin_addr, reachable, ProbeFilter::Clock::now())) {
            continue;
        }
        if (local.empty() || local == "0.0.0.0") {
            local = LocalAddressToward(peer);
        }
        if (local.empty()) {
            continue;  // no address the prober could reach
        }
        const std::vector<std::string> answers = AnswerProbe(
            std::string_view(datagram.data(), static_cast<std::size_t>(count)), cameras_, local);
        for (const std::string& answer : answers) {
            sendto(socket_, answer.data(), answer.size(), 0,
                   reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        }
        if (!answers.empty()) {
            log_.Note("discovery", "Probe from " + AddressText(peer.sin_addr) + " answered for " +
                                       std::to_string(answers.size()) + " camera" +
                                       (answers.size() == 1 ? "" : "s"));
        }
    }
}

}  // namespace velandrix::bridge
