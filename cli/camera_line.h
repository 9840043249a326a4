// The line to a camera: a serial device configured with termios, or a TCP connection to a
// serial device server.
#ifndef VELANDRIX_CLI_CAMERA_LINE_H
#define VELANDRIX_CLI_CAMERA_LINE_H

#include <string>

#include "bytes.h"

namespace velandrix::cli {

struct SerialSettings {
    int baud = 9600;
    char parity = 'n';  // n, e or o
    int dataBits = 8;
    int stopBits = 1;
};

// The speeds a serial line can be set to.
const std::vector<int>& SerialSpeeds();

// An open line; failures to open, configure, write or read are "not done" with the reason.
class CameraLine {
  public:
    // Opens `device` and sets it to raw bytes with `settings`; input waiting from before is
    // dropped, so that a reply read later is the camera's answer.
    static CameraLine OpenSerial(const std::string& device, const SerialSettings& settings);
    // Connects to `hostAndPort` ("HOST:PORT"; an IPv6 host in brackets).
    static CameraLine OpenTcp(const std::string& hostAndPort);

    CameraLine(CameraLine&& other) noexcept;
    CameraLine& operator=(CameraLine&&) = delete;
    ~CameraLine();

    // Writes every byte, and for a serial line waits until they have left.
    void Write(const Bytes& bytes);
    // Everything that arrives within `milliseconds`.
    Bytes ReadFor(int milliseconds);

  private:
    CameraLine(int fd, std::string name, bool serial)
        : fd_(fd), name_(std::move(name)), serial_(serial) {}

    int fd_;
    std::string name_;  // the device or HOST:PORT, for messages
    bool serial_;
};

}  // namespace velandrix::cli

#endif
