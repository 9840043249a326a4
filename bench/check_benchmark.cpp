// The checker against the loader on one 50 MB definition file: time per byte of each, for a file
// whose lines are all sound and for one with an error on every line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "check/definition_check.h"
#include "interface/camera.h"

namespace {

constexpr std::size_t kFileBytes = 50u << 20;

// A definition of preset lines with parameters 1, 2, 3, ...: no line shadows another. In the
// faulty one every line holds a byte item with an upper-case 0X.
std::string MakeText(bool faulty) {
    std::string text =
        "[ATTRIBUTES]\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\nADDRIDPOS; 2\nADDRIDSTART; 1\n"
        "PANEL; PRESET\n[PRESET]\n";
    text.reserve(kFileBytes + 64);
    const char* const digits = "0123456789ABCDEF";
    for (int n = 1; text.size() < kFileBytes; ++n) {
        text += "PRESETGOTO; " + std::to_string(n) + "; 0; 0xFF,0x01,0x00,0x07,0x00," +
                (faulty ? "0X" : "0x") + digits[(n >> 4) & 15] + digits[n & 15] + ",0x00\n";
    }
    return text;
}

// The text written to a file of its own, removed at exit.
class TextFile {
  public:
    explicit TextFile(bool faulty) {
        char name[] = "/tmp/velandrix_check_benchXXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        const std::string text = MakeText(faulty);
        size_ = text.size();
        std::FILE* file = fdopen(fd, "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, size_, file) != size_) {
            std::abort();
        }
        std::fclose(file);
    }
    ~TextFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }
    std::size_t Size() const { return size_; }

  private:
    std::string path_;
    std::size_t size_ = 0;
};

const TextFile& FileOf(bool faulty) {
    if (faulty) {
        static const TextFile withErrors(true);
        return withErrors;
    }
    static const TextFile sound(false);
    return sound;
}

void CountBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoadFile(benchmark::State& state) {
    const TextFile& file = FileOf(state.range(0) != 0);
    velandrix::Camera camera;
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.LoadFile(file.Path()));
    }
    CountBytes(state, file.Size());
}

void BM_CheckFile(benchmark::State& state) {
    const TextFile& file = FileOf(state.range(0) != 0);
    std::size_t findings = 0;
    for (auto _ : state) {
        const velandrix::DefinitionCheck check = velandrix::CheckDefinitionFile(file.Path());
        findings = check.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    CountBytes(state, file.Size());
    state.counters["findings"] = static_cast<double>(findings);
}

// 0: every line sound; 1: an error on every line.
BENCHMARK(BM_LoadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
