// Runs the built velandrix binary with arguments and standard input, and collects what it
// writes and its exit status.
#ifndef VELANDRIX_TESTS_CLI_CLI_PROCESS_H
#define VELANDRIX_TESTS_CLI_CLI_PROCESS_H

#include <sys/types.h>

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

    // Reads everything the process writes until it ends, then reaps it.
    CliResult Finish();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Runs velandrix to its end.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input = "");

#endif
