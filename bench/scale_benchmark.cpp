// Many handles (one camera each) at once: heap and time per command across 1,000 of them, and
// threads on cameras of their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "command/function_catalogue.h"
#include "counting_allocator.h"
#include "interface/camera.h"

namespace {

// A camera with a built-in text loaded and one relative command that text gives.
struct LoadedHandle {
    std::unique_ptr<velandrix::Camera> handle;
    int32_t functionId = 0;
    int32_t parameter = 0;
};

// The first identifier and parameter (0 or 1) that give a command; texts without any (text
// commands, menu-only texts) are left out.
bool FindCommand(velandrix::Camera& h, LoadedHandle& loaded) {
    for (int32_t id = velandrix::kFirstFunctionId; id <= velandrix::kLastFunctionId; ++id) {
        for (int32_t parameter : {1, 0}) {
            if (h.Command(id, 1, parameter)) {
                loaded.functionId = id;
                loaded.parameter = parameter;
                return true;
            }
        }
    }
    return false;
}

// Handles opened and loaded one after the other, as a host adds cameras; or all opened first and
// loaded after, so that the handles stand side by side on the heap, apart from their
// definitions.
std::vector<LoadedHandle> OpenHandles(std::size_t count, bool openedFirst) {
    std::vector<std::unique_ptr<velandrix::Camera>> opened;
    for (std::size_t i = 0; openedFirst && i < count * 2; ++i) {
        opened.push_back(std::make_unique<velandrix::Camera>());
    }
    std::vector<LoadedHandle> handles;
    for (std::size_t i = 0; handles.size() < count; ++i) {
        LoadedHandle loaded;
        loaded.handle = openedFirst ? std::move(opened[i]) : std::make_unique<velandrix::Camera>();
        const char* name = velandrix::kBuiltInTexts[i % velandrix::kBuiltInTextCount].name;
        if (loaded.handle->LoadBuiltIn(name) && FindCommand(*loaded.handle, loaded)) {
            handles.push_back(std::move(loaded));
        }
    }
    return handles;
}

void RoundRobinCommands(benchmark::State& state) {
    const std::size_t before = velandrix::bench::HeapBytesInUse();
    std::vector<LoadedHandle> handles =
        OpenHandles(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const std::size_t heap = velandrix::bench::HeapBytesInUse() - before;
    std::size_t next = 0;
    for (auto _ : state) {
        LoadedHandle& h = handles[next];
        std::optional<velandrix::Frame> frame = h.handle->Command(h.functionId, 1, h.parameter);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
        next = next + 1 == handles.size() ? 0 : next + 1;
    }
    state.counters["handles"] = static_cast<double>(handles.size());
    state.counters["heap_bytes"] = static_cast<double>(heap);
}
BENCHMARK(RoundRobinCommands)
    ->ArgNames({"handles", "opened_first"})
    ->Args({1, 0})
    ->Args({1000, 0})
    ->Args({1000, 1});

// Each thread builds commands on a camera of its own; items per second compare with one thread.
void CommandsOnOwnHandle(benchmark::State& state) {
    velandrix::Camera h;
    h.LoadBuiltIn("PELCO_PELCO-D");
    int32_t address = 1;
    for (auto _ : state) {
        std::optional<velandrix::Frame> frame = h.Command(2, address, 3);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
        address = address % 250 + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

int ThreadCount() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

BENCHMARK(CommandsOnOwnHandle)->Threads(1)->Threads(ThreadCount())->UseRealTime();

}  // namespace
