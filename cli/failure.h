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

}  // namespace velandrix::cli

#endif
