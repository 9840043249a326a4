/*
 * Writes the given bytes to a newly created file on construction and deletes that file on
 * destruction; no destructor runs for a constructor that throws, so a failed write removes the
 * file there.
 */
#include "support/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace velandrix::test {
namespace {

std::string UniqueName() {
    static std::atomic<unsigned> count{0};
    char random[9];
    std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(std::random_device{}()));
    return "velandrix_" + std::to_string(getpid()) + "_" + std::to_string(++count) + "_" + random +
           ".txt";
}

}  // namespace

TempFile::TempFile(const std::string& bytes) : path_(testing::TempDir() + UniqueName()) {
    // "x": the file is new, never one that is already there.
    std::FILE* file = std::fopen(path_.c_str(), "wbx");
    if (file == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + path_);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write. Buffered bytes may reach the disk only here, so a full disk
    // can show up first in this result.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // Saved first, since std::remove may overwrite errno.
        const int error = errno;
        std::remove(path_.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path_);
    }
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

}  // namespace velandrix::test
