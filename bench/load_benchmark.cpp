// Loading every built-in text: time per text and per byte, and the heap a loaded camera holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue/builtin_texts.h"
#include "counting_allocator.h"
#include "interface/camera.h"

namespace {

using velandrix::BuiltInText;

void BM_LoadBuiltIn(benchmark::State& state) {
    const BuiltInText& text = velandrix::kBuiltInTexts[state.range(0)];
    velandrix::Camera h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.LoadBuiltIn(text.name));
    }
    state.SetLabel(text.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size));
    state.counters["text_bytes"] = static_cast<double>(text.size);
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(text.size) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Heap of a freshly loaded camera, compared with the size of its text.
    const std::size_t before = velandrix::bench::HeapBytesInUse();
    auto fresh = std::make_unique<velandrix::Camera>();
    fresh->LoadBuiltIn(text.name);
    const std::size_t held = velandrix::bench::HeapBytesInUse() - before;
    state.counters["heap_bytes"] = static_cast<double>(held);
    state.counters["heap_per_text_byte"] = static_cast<double>(held) / text.size;
}

void EveryBuiltInText(benchmark::internal::Benchmark* b) {
    for (std::size_t i = 0; i < velandrix::kBuiltInTextCount; ++i) {
        b->Arg(static_cast<int64_t>(i));
    }
}

BENCHMARK(BM_LoadBuiltIn)->Apply(EveryBuiltInText);

}  // namespace
