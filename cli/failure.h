// How a subcommand reports that it could not do its work: an exit status and one line for stderr.
#ifndef VELANDRIX_CLI_FAILURE_H
#define VELANDRIX_CLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace velandrix::cli {

// The exit statuses of every subcommand.
constexpr int kExitDone = 0;
constexpr int kExitNotDone = 1;  // the library (or the line) did not do it
constexpr int kExitUsage = 2;    // the command line asks for something that cannot be

class Failure : public std::runtime_error {
  public:
    Failure(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int Status() const { return status_; }

  private:
    int status_;
};

[[noreturn]] inline void FailNotDone(const std::string& message) {
    throw Failure(kExitNotDone, message);
}

[[noreturn]] inline void FailUsage(const std::string& message) {
    throw Failure(kExitUsage, message);
}

// A reason the library, the system or the parser words with a capital ("No such file or
// directory"), in the tool's lower-case style, as the transport layer words the system's reasons;
// a name in capitals (VENDOR, DEF) stays as it is.
inline std::string LowerFirst(std::string text) {
    const bool capitalised =
        text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z');
    if (capitalised) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace velandrix::cli

#endif
