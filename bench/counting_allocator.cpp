#include "counting_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> bytesInUse{0};
std::atomic<std::size_t> allocations{0};

void* CountedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    bytesInUse += malloc_usable_size(p);
    ++allocations;
    return p;
}

void CountedFree(void* p) {
    if (p != nullptr) {
        bytesInUse -= malloc_usable_size(p);
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}

namespace velandrix::bench {

std::size_t HeapBytesInUse() {
    return bytesInUse.load();
}
std::size_t HeapAllocationCount() {
    return allocations.load();
}

}  // namespace velandrix::bench
