// A file of given bytes in the tests' temporary directory, removed when the object goes.
#ifndef VELANDRIX_TESTS_SUPPORT_TEMP_FILE_H
#define VELANDRIX_TESTS_SUPPORT_TEMP_FILE_H

#include <string>

namespace velandrix::test {

// The file is made in testing::TempDir() (TEST_TMPDIR, else TMPDIR, else /tmp). Its name holds
// the process id, a count of the files this process made and a random part: test processes run
// at once by ctest -j never share a file, nor two calls in one process, nor a process whose id
// another one had in a directory that outlived it.
class TempFile {
  public:
    explicit TempFile(const std::string& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace velandrix::test

#endif
