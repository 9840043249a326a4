#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return Pipe{ends[0], ends[1]};
}

void WriteAll(int fd, const std::string& text) {
    // SIGPIPE is ignored so that a process that does not read its input cannot stop the test.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::string& input) {
    const Pipe in = MakePipe();
    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    std::vector<std::string> words = {VELANDRIX_CLI};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, VELANDRIX_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in.read);
    close(out.write);
    close(err.write);
    out_ = out.read;
    err_ = err.read;
    if (spawned != 0) {
        close(in.write);
        throw std::runtime_error("cannot start " VELANDRIX_CLI);
    }
    WriteAll(in.write, input);
    close(in.write);
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        Finish();
    }
}

CliResult CliProcess::Finish() {
    CliResult result;
    pollfd ends[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && poll(ends, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t count = read(ends[i].fd, chunk, sizeof chunk);
            if (count <= 0) {
                close(ends[i].fd);
                ends[i].fd = -1;
                --open;
            } else {
                texts[i]->append(chunk, static_cast<std::size_t>(count));
            }
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input) {
    CliProcess process(arguments, input);
    return process.Finish();
}
