// Room for open handles, many to a block of their own.
#ifndef VELANDRIX_INTERFACE_HANDLE_ROOM_H
#define VELANDRIX_INTERFACE_HANDLE_ROOM_H

#include <cstddef>

namespace velandrix {

// A host with many handles open builds each command from its handle and its definition's command
// table. Allocated one by one, each handle lands among what its load allocates, so every handle
// is a page of its own and a few hundred handles exhaust the address translation caches. Here
// handles stand side by side in blocks apart from their loads: the first block holds one, each
// further block twice as many as the one before, up to kMaxBlockSlots, so that a host with one
// handle pays for one. A block is given back when its last handle is freed. Safe to call from
// any thread.
class HandleRoom {
  public:
    static constexpr std::size_t kMaxBlockSlots = 32;
    static constexpr std::size_t kSlotAlignment = 64;  // slots start on a cache line

    // Room for an object of `size` bytes; null when no memory is left.
    static void* Allocate(std::size_t size) noexcept;
    // Gives back room that Allocate gave; null is ignored.
    static void Free(void* room) noexcept;
};

}  // namespace velandrix

#endif
