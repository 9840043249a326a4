#include "definition/line_index.h"

namespace velandrix {

void FirstLineIndex::Place(Slot slot) {
    std::size_t i = slot.hash & Mask();
    while (slots_[i].linePlusOne != 0) {
        i = (i + 1) & Mask();
    }
    slots_[i] = slot;
}

void FirstLineIndex::Resize(std::size_t size) {
    std::vector<Slot> old(size, Slot{0, 0});
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.linePlusOne != 0) {
            Place(slot);
        }
    }
}

void FirstLineIndex::Grow() {
    Resize(slots_.empty() ? 16 : slots_.size() * 2);
}

void FirstLineIndex::Reserve(std::size_t keys) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (size < keys * 2) {
        size *= 2;
    }
    if (size != slots_.size()) {
        Resize(size);
    }
}

}  // namespace velandrix
