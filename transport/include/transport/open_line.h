// Opening a line from a small description, the way a command line asks for one: a serial
// device with its settings, a TCP or UDP peer to connect to, a TCP or UDP address to listen on,
// and VISCA over IP framing on a UDP line (the controller) or a UDP listener (the camera side).
// The listeners are ListeningLines (sockets.h), the VISCA over IP lines ViscaIpController and
// ViscaIpCamera (visca_ip.h), for callers that need more than a Line.
//
// Errors: those of the opening functions, ParseEndpoint's for the endpoint text, and
// "VISCA over IP runs over UDP: ..." (kSettings).
#ifndef VELANDRIX_TRANSPORT_OPEN_LINE_H
#define VELANDRIX_TRANSPORT_OPEN_LINE_H

#include <memory>
#include <string>

#include "transport/line.h"
#include "transport/serial_line.h"

namespace velandrix::transport {

enum class LineKind { kSerial, kTcp, kUdp, kTcpListen, kUdpListen };

struct LineSettings {
    LineKind kind = LineKind::kSerial;
    std::string path;       // kSerial: the device
    SerialSettings serial;  // kSerial
    std::string endpoint;   // the others: HOST:PORT to connect to or to listen on
    // kUdp and kUdpListen: VISCA over IP; the endpoint's port may then be left out (52381).
    bool viscaIp = false;
    // A VISCA over IP controller sends RESET once open and waits for its reply, so that a
    // camera that counted another controller's messages takes this one's.
    bool resetSequence = true;
    Duration openTimeout{2000};  // a TCP connection; the reply to RESET
};

Result<std::unique_ptr<Line>> OpenLine(const LineSettings& settings);

}  // namespace velandrix::transport

#endif
