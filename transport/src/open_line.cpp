/*
 * Opens the line that the settings describe and hands it back as a plain Line. OpenLine refuses
 * settings that don't fit together, sends serial ports off by path, and parses an endpoint for the
 * rest; OpenNetworkLine then picks the transport. With VISCA over IP, the UDP line is wrapped in a
 * controller or camera object that owns it, so callers read and write bare VISCA packets either
 * way.
 */
#include "transport/open_line.h"

#include "transport/endpoint.h"
#include "transport/sockets.h"
#include "transport/visca_ip.h"

namespace velandrix::transport {
namespace {

bool IsListener(LineKind kind) {
    return kind == LineKind::kTcpListen || kind == LineKind::kUdpListen;
}

Result<Endpoint> EndpointOf(const LineSettings& settings) {
    // Only VISCA over IP has a port to fall back on: "cam" then means port 52381, while without it
    // the same text fails for want of a port.
    const std::optional<uint16_t> defaultPort =
        settings.viscaIp ? std::optional<uint16_t>(kViscaIpPort) : std::nullopt;
    return IsListener(settings.kind) ? ParseListenEndpoint(settings.endpoint, defaultPort)
                                     : ParseEndpoint(settings.endpoint, defaultPort);
}

Result<std::unique_ptr<Line>> OpenViscaIpController(const Endpoint& camera,
                                                    const LineSettings& settings) {
    Result<std::unique_ptr<Line>> datagrams = ConnectUdp(camera);
    if (!datagrams) {
        return datagrams;
    }
    auto controller = std::make_unique<ViscaIpController>(std::move(datagrams.Value()));
    if (settings.resetSequence) {
        // The reset waits for the camera's answer for up to openTimeout. If it fails, the
        // controller and the UDP line it owns are destroyed on return, so no half-opened line gets
        // out.
        Result<void> reset = controller->ResetSequence(settings.openTimeout);
        if (!reset) {
            return reset.GetError();
        }
    }
    return std::unique_ptr<Line>(std::move(controller));
}

Result<std::unique_ptr<Line>> OpenViscaIpCamera(const Endpoint& at) {
    Result<std::unique_ptr<ListeningLine>> datagrams = ListenUdp(at);
    if (!datagrams) {
        return datagrams.GetError();
    }
    return std::unique_ptr<Line>(std::make_unique<ViscaIpCamera>(std::move(datagrams.Value())));
}

Result<std::unique_ptr<Line>> OpenNetworkLine(const Endpoint& endpoint,
                                              const LineSettings& settings) {
    switch (settings.kind) {
        case LineKind::kTcp:
            return ConnectTcp(endpoint, settings.openTimeout);
        case LineKind::kTcpListen:
            return ListenTcp(endpoint);
        case LineKind::kUdp:
            return settings.viscaIp ? OpenViscaIpController(endpoint, settings)
                                    : ConnectUdp(endpoint);
        case LineKind::kUdpListen:
        // OpenLine has already returned for a serial port, so what leaves the switch is a UDP
        // listener.
        case LineKind::kSerial:
            break;
    }
    return settings.viscaIp ? OpenViscaIpCamera(endpoint) : ListenUdp(endpoint);
}

}  // namespace

Result<std::unique_ptr<Line>> OpenLine(const LineSettings& settings) {
    // Tested ahead of the serial branch, so that a serial port with viscaIp set is refused instead
    // of opened with the setting ignored.
    if (settings.viscaIp && settings.kind != LineKind::kUdp &&
        settings.kind != LineKind::kUdpListen) {
        return Error{ErrorKind::kSettings,
                     "VISCA over IP runs over UDP: it takes a UDP peer or a UDP listener"};
    }
    // A serial port has a path and no endpoint, so it must branch off before the endpoint is
    // parsed.
    if (settings.kind == LineKind::kSerial) {
        return OpenSerialLine(settings.path, settings.serial);
    }
    Result<Endpoint> endpoint = EndpointOf(settings);
    if (!endpoint) {
        return endpoint.GetError();
    }
    return OpenNetworkLine(endpoint.Value(), settings);
}

}  // namespace velandrix::transport
