/*
 * Hands out slots from a linked list of blocks, each headed by a mask of its free slots. Allocate
 * takes a slot from the first block with the right slot size and a free bit, or puts a new block
 * at the front; Free finds the block by the address of the room and releases it once all its slots
 * are free. Both hold one mutex from search to change, as nothing else protects the list and the
 * masks.
 */
#include "interface/handle_room.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

namespace velandrix {
namespace {

// With steps of 64, a size of 100 becomes 163 / 64 * 64 = 128.
constexpr std::size_t RoundUp(std::size_t size, std::size_t to) {
    return (size + to - 1) / to * to;
}

// Stands at the start of its block; the slots follow.
struct Block {
    Block* next;
    // A set bit means free; bit 0 stands for Slot(0).
    uint32_t freeSlots;  // one bit per slot
    uint32_t slotCount;
    std::size_t slotSize;

    // A full alignment step, so that the first slot is aligned just as the block is.
    static constexpr std::size_t kHeaderSize = HandleRoom::kSlotAlignment;

    unsigned char* Slot(std::size_t index) {
        return reinterpret_cast<unsigned char*>(this) + kHeaderSize + index * slotSize;
    }
    bool Holds(const void* room) {
        const auto* p = static_cast<const unsigned char*>(room);
        return p >= Slot(0) && p < Slot(slotCount);
    }
    // Shifting a 32-bit value by 32 is undefined, hence the case of its own. Four slots give 16 -
    // 1 = 15, the four low bits.
    uint32_t AllSlots() const { return slotCount == 32 ? UINT32_MAX : (1u << slotCount) - 1; }
};
static_assert(sizeof(Block) <= Block::kHeaderSize, "the header fits before the slots");
static_assert(HandleRoom::kMaxBlockSlots <= 32, "a slot for each bit of freeSlots");

struct Blocks {
    std::mutex mutex;
    Block* first = nullptr;
    std::size_t count = 0;
};

Blocks& OpenBlocks() {
    static Blocks blocks;
    return blocks;
}

Block* NewBlock(std::size_t slotSize, std::size_t slotCount) {
    // The nothrow form reports lack of memory as null; an exception would end the program in the
    // noexcept Allocate.
    void* memory = ::operator new(Block::kHeaderSize + slotCount * slotSize,
                                  std::align_val_t(HandleRoom::kSlotAlignment), std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
    Block* block = new (memory) Block{nullptr, 0, static_cast<uint32_t>(slotCount), slotSize};
    block->freeSlots = block->AllSlots();
    return block;
}

// Needs at least one set bit, or the loop would not end. Allocate passes only masks of blocks with
// a free slot.
std::size_t LowestBit(uint32_t bits) {
    std::size_t index = 0;
    while ((bits & 1u) == 0) {
        bits >>= 1;
        ++index;
    }
    return index;
}

}  // namespace

void* HandleRoom::Allocate(std::size_t size) noexcept {
    const std::size_t slotSize = RoundUp(std::max<std::size_t>(size, 1), kSlotAlignment);
    Blocks& blocks = OpenBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    Block* block = blocks.first;
    while (block != nullptr && (block->freeSlots == 0 || block->slotSize != slotSize)) {
        block = block->next;
    }
    if (block == nullptr) {
        // 1, 2, 4, ... slots: the blocks double until they hold kMaxBlockSlots.
        const std::size_t doublings = std::min<std::size_t>(blocks.count, 5);
        // The count covers blocks of every slot size: no block yet gives 1 slot, three blocks give
        // 8, five or more give 32.
        const std::size_t slots = std::min(kMaxBlockSlots, std::size_t{1} << doublings);
        block = NewBlock(slotSize, slots);
        if (block == nullptr) {
            return nullptr;
        }
        block->next = blocks.first;
        blocks.first = block;
        ++blocks.count;
    }
    const std::size_t slot = LowestBit(block->freeSlots);
    block->freeSlots &= ~(1u << slot);
    return block->Slot(slot);
}

void HandleRoom::Free(void* room) noexcept {
    if (room == nullptr) {
        return;
    }
    Blocks& blocks = OpenBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    // Follows the pointers that lead to the blocks, so the first block is unlinked in the same way
    // as a later one.
    Block** link = &blocks.first;
    while (*link != nullptr && !(*link)->Holds(room)) {
        link = &(*link)->next;
    }
    Block* block = *link;
    if (block == nullptr) {
        return;  // not room of ours: nothing to give back
    }
    const auto offset =
        static_cast<std::size_t>(static_cast<unsigned char*>(room) - block->Slot(0));
    // Dividing by the slot size gives the bit: offset 128 with slots of 64 bytes is bit 2.
    block->freeSlots |= 1u << (offset / block->slotSize);
    if (block->freeSlots == block->AllSlots()) {
        *link = block->next;
        --blocks.count;
        // The memory came from the aligned operator new, so it has to go back through the aligned
        // delete with the same alignment.
        block->~Block();
        ::operator delete(block, std::align_val_t(kSlotAlignment));
    }
}

}  // namespace velandrix
