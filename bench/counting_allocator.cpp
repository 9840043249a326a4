/*
 * Keeps two process-wide atomic counters current from the replaced global operator new and delete.
 * The forms of new end in one of two allocating helpers, plain or aligned, which add the block's
 * usable size and one call. The forms of delete end in a single helper that subtracts the usable
 * size again. Both sides ask the allocator for the size, so a block adds and removes the same
 * amount, whatever size was requested.
 */
#include "counting_allocator.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made by other static initializers before main are already
// counted correctly.
std::atomic<std::size_t> bytesInUse{0};
std::atomic<std::size_t> allocations{0};

void* CountedAllocate(std::size_t size) {
    // malloc(0) may return null, which would be taken for exhaustion here; one byte gives a
    // distinct pointer.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    bytesInUse += malloc_usable_size(p);
    ++allocations;
    return p;
}

void* CountedAllocateAligned(std::size_t size, std::align_val_t alignment) {
    // Rounding up by example: size 100 at alignment 64 gives (100 + 63) / 64 * 64 = 128, and size
    // 0 counts as 1 and gives 64.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a size that is a multiple of the alignment.
    void* p =
        std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    bytesInUse += malloc_usable_size(p);
    ++allocations;
    return p;
}

void CountedFree(void* p) {
    if (p != nullptr) {
        // The size must be read before free, after which p is no longer valid. free takes blocks
        // from malloc and aligned_alloc alike, so aligned deletes need no path of their own.
        bytesInUse -= malloc_usable_size(p);
        std::free(p);
    }
}

}  // namespace

// Every form of operator new and delete is replaced, so that no allocation escapes the count
// and no memory is freed by another allocator than the one that gave it.
void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The function is noexcept, so a bad_alloc that got out would end the program; it becomes the
    // null that nothrow callers test for.
    try {
        return CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return operator new(size, nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return CountedAllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return CountedAllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& nothrow) noexcept {
    return operator new(size, alignment, nothrow);
}

void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
// The size passed in is ignored, since the count works with usable sizes.
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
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
