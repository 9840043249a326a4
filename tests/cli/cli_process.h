// Runs the built velandrix binary with arguments and standard input, and collects what it
// writes and its exit status.
#ifndef VELANDRIX_TESTS_CLI_CLI_PROCESS_H
#define VELANDRIX_TESTS_CLI_CLI_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct CliResult {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// A running velandrix process, for tests that talk to it while it runs.
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& arguments, const std::string& input);
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess();

    // Reads everything the process writes until it ends, then reaps it; what the waits below
    // have read is part of it.
    CliResult Finish();

    // Reads standard error until it holds `text` or `wait` has passed; what it holds then.
    std::string WaitForErr(const std::string& text, std::chrono::milliseconds wait);
    // Reads standard output until it holds `lines` whole lines or `wait` has passed.
    std::string WaitForOutLines(std::size_t lines, std::chrono::milliseconds wait);

    void Signal(int signal);

  private:
    // Reads what is there within `wait` into out_ and err_'s texts; false when both have ended.
    bool ReadSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    CliResult read_;
};

// Runs velandrix to its end.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input = "");

#endif
