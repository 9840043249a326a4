// A global operator new/delete that counts the heap the process holds, for memory figures.
#ifndef VELANDRIX_BENCH_COUNTING_ALLOCATOR_H
#define VELANDRIX_BENCH_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace velandrix::bench {

// Bytes currently held through operator new (usable sizes, as the allocator hands them out).
std::size_t HeapBytesInUse();
// Calls of operator new since the program started.
std::size_t HeapAllocationCount();

}  // namespace velandrix::bench

#endif
