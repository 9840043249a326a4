/*
 * Starts the velandrix binary with pipes in place of its three standard streams, feeds it the
 * whole input and gathers what it writes. The constructor spawns the process, writes the input and
 * closes that end, so the process meets the end of its input. Reading goes through ReadSome, which
 * waits on both outputs at once and appends to the result that the waits and Finish share. Finish
 * reads until both outputs have ended and then reaps the process; a pid of -1 marks one that is
 * already reaped.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    // O_CLOEXEC closes these ends when the child starts; it keeps just the copies dup2 makes,
    // which do not carry the flag. Otherwise it would hold the write end of its own input and
    // never see that input end.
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
    // The child's ends must be closed here: while this process still held out.write or err.write,
    // reading the other end would never report the end, and Finish would not return.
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
        Signal(SIGKILL);  // a test that failed before it ended the process
        Finish();
    }
}

bool CliProcess::ReadSome(std::chrono::milliseconds wait) {
    pollfd ends[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* texts[2] = {&read_.out, &read_.err};
    int* fds[2] = {&out_, &err_};
    // poll passes over a negative descriptor, so a stream that has ended drops out. When the time
    // runs out the answer is still true as long as one stream is open.
    if ((out_ < 0 && err_ < 0) || poll(ends, 2, static_cast<int>(wait.count())) <= 0) {
        return out_ >= 0 || err_ >= 0;
    }
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, not POLLIN alone: a writer that closes without more data
        // gives POLLHUP, and the read of 0 bytes then closes this end.
        if (ends[i].fd < 0 || ends[i].revents == 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t count = read(ends[i].fd, chunk, sizeof chunk);
        if (count <= 0) {
            close(ends[i].fd);
            *fds[i] = -1;
        } else {
            texts[i]->append(chunk, static_cast<std::size_t>(count));
        }
    }
    return out_ >= 0 || err_ >= 0;
}

CliResult CliProcess::Finish() {
    while (ReadSome(std::chrono::milliseconds(-1))) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor and Signal from sending to a number the system may have given to
    // another process.
    pid_ = -1;
    read_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return read_;
}

std::string CliProcess::WaitForErr(const std::string& text, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (read_.err.find(text) == std::string::npos && std::chrono::steady_clock::now() < end &&
           ReadSome(std::chrono::milliseconds(10))) {
    }
    return read_.err;
}

std::string CliProcess::WaitForOutLines(std::size_t lines, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    auto count = [this] {
        return static_cast<std::size_t>(std::count(read_.out.begin(), read_.out.end(), '\n'));
    };
    while (count() < lines && std::chrono::steady_clock::now() < end &&
           ReadSome(std::chrono::milliseconds(10))) {
    }
    return read_.out;
}

void CliProcess::Signal(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input) {
    CliProcess process(arguments, input);
    return process.Finish();
}
