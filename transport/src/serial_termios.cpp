/*
 * Turns SerialSettings into termios flags, and reads flags back into words for error messages.
 * SettingsProblem comes first: ApplySerialSettings relies on its checks and repeats none of them.
 * SettingNotTaken then compares the flags asked for with those read back from the device. A single
 * table of speeds serves the checks, the flags and the messages, so they cannot disagree about
 * which speeds exist.
 */
#include "serial_termios.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velandrix::transport {
namespace {

// Searched in both directions, and SerialSpeeds lists it in this order. A new row is at once
// accepted by SettingsProblem and applied by ApplySerialSettings.
constexpr std::array<std::pair<int, speed_t>, 9> kSpeeds = {{{1200, B1200},
                                                             {2400, B2400},
                                                             {4800, B4800},
                                                             {9600, B9600},
                                                             {19200, B19200},
                                                             {38400, B38400},
                                                             {57600, B57600},
                                                             {115200, B115200},
                                                             {230400, B230400}}};

std::optional<speed_t> SpeedOf(int baud) {
    const auto found = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                    [baud](const auto& speed) { return speed.first == baud; });
    return found == kSpeeds.end() ? std::nullopt : std::optional(found->second);
}

// Gives 0 for a speed outside the table. SettingNotTaken passes the speed that was asked for,
// which ApplySerialSettings took from the table.
int BaudOf(speed_t speed) {
    const auto found = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                    [speed](const auto& entry) { return entry.second == speed; });
    return found == kSpeeds.end() ? 0 : found->first;
}

// The index is the count less 5: 5 gives CS5 at index 0, 8 gives CS8 at index 3. Nothing here
// checks the range; any other count would read outside the array.
tcflag_t CharacterSize(int dataBits) {
    constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
    return kSizes[static_cast<std::size_t>(dataBits - 5)];
}

int DataBitsOf(tcflag_t flags) {
    switch (flags & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

Parity ParityOf(tcflag_t flags) {
    // PARENB decides first, since PARODD has no meaning while parity is off.
    if ((flags & PARENB) == 0) {
        return Parity::kNone;
    }
    return (flags & PARODD) != 0 ? Parity::kOdd : Parity::kEven;
}

// "no parity", "even parity", "odd parity".
std::string ParityText(Parity parity) {
    return parity == Parity::kNone ? "no parity" : std::string(ParityName(parity)) + " parity";
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const std::vector<int>& SerialSpeeds() {
    static const std::vector<int> speeds = [] {
        std::vector<int> list;
        for (const auto& speed : kSpeeds) {
            list.push_back(speed.first);
        }
        return list;
    }();
    return speeds;
}

std::string_view ParityName(Parity parity) {
    switch (parity) {
        case Parity::kEven:
            return "even";
        case Parity::kOdd:
            return "odd";
        case Parity::kNone:
            break;
    }
    return "none";
}

// Reports the first problem found, in the order speed, data bits, stop bits.
std::optional<std::string> SettingsProblem(const SerialSettings& settings) {
    if (!SpeedOf(settings.baud)) {
        return std::to_string(settings.baud) + " baud is not a speed a serial line can be set to";
    }
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        return std::to_string(settings.dataBits) + " data bits: a serial line takes 5 to 8";
    }
    if (settings.stopBits != 1 && settings.stopBits != 2) {
        return std::to_string(settings.stopBits) + " stop bits: a serial line takes 1 or 2";
    }
    return std::nullopt;
}

void ApplySerialSettings(const SerialSettings& settings, termios& terminal) {
    cfmakeraw(&terminal);
    // The lines below only set bits, so old values must go first. cfmakeraw leaves CS8 behind, for
    // example, and CS7 or'ed onto the CSIZE field would still read as CS8.
    terminal.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier does not matter; CREAD turns
    // the receiver on.
    terminal.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits);
    if (settings.parity != Parity::kNone) {
        terminal.c_cflag |= PARENB | (settings.parity == Parity::kOdd ? PARODD : 0);
    }
    if (settings.stopBits == 2) {
        terminal.c_cflag |= CSTOPB;
    }
    // With software flow control on, the bytes 0x11 and 0x13 would be taken as start and stop
    // signs instead of reaching the reader. cfmakeraw clears only IXON of the three.
    terminal.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A read waits for one byte: with VMIN 0, a read with nothing there would return 0 bytes,
    // which tells the end of the line, instead of "try again".
    terminal.c_cc[VMIN] = 1;
    terminal.c_cc[VTIME] = 0;
    // Dereferenced without a check: a speed outside kSpeeds must have been refused before.
    const speed_t speed = *SpeedOf(settings.baud);
    cfsetispeed(&terminal, speed);
    cfsetospeed(&terminal, speed);
}

std::string SettingsText(const SerialSettings& settings) {
    return std::to_string(settings.baud) + " baud, " + std::to_string(settings.dataBits) +
           " data bits, " + ParityText(settings.parity) + ", " + std::to_string(settings.stopBits) +
           " stop bit" + (settings.stopBits == 1 ? "" : "s");
}

// Names only the first difference, by the value asked for and not the one the device kept. Only
// the fields compared here count; other flags may differ unnoticed.
std::optional<std::string> SettingNotTaken(const termios& asked, const termios& taken) {
    if (cfgetospeed(&taken) != cfgetospeed(&asked) || cfgetispeed(&taken) != cfgetispeed(&asked)) {
        return std::to_string(BaudOf(cfgetospeed(&asked))) + " baud";
    }
    if ((taken.c_cflag & CSIZE) != (asked.c_cflag & CSIZE)) {
        return std::to_string(DataBitsOf(asked.c_cflag)) + " data bits";
    }
    // Both bits are compared, so odd asked and even kept is noticed although PARENB is set in
    // both; the result is then "odd parity".
    if ((taken.c_cflag & (PARENB | PARODD)) != (asked.c_cflag & (PARENB | PARODD))) {
        return ParityText(ParityOf(asked.c_cflag));
    }
    if ((taken.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB)) {
        return std::string((asked.c_cflag & CSTOPB) != 0 ? "2" : "1") + " stop bits";
    }
    return std::nullopt;
}

}  // namespace velandrix::transport
