// A definition file in the test's temporary directory, removed afterwards. The name holds the
// process id, so that tests running as parallel processes never share a file.
#ifndef VELANDRIX_TESTS_SUPPORT_TEMP_FILE_H
#define VELANDRIX_TESTS_SUPPORT_TEMP_FILE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace velandrix::test {

class TempFile {
  public:
    explicit TempFile(const std::string& bytes) {
        static int counter = 0;
        path_ = testing::TempDir() + "velandrix_" + std::to_string(getpid()) + "_" +
                std::to_string(++counter) + ".txt";
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace velandrix::test

#endif
