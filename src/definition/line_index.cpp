#include "definition/line_index.h"

namespace velandrix {

void FirstLineIndex::Place(Slot slot) {
    std::size_t i = slot.hash & Mask();
    while (slots_[i].linePlusOne != 0) {
        i = (i + 1) & Mask();
    }
    slots_[i] = slot;
}

void FirstLineIndex::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{0, 0});
    for (const Slot& slot : old) {
        if (slot.linePlusOne != 0) {
            Place(slot);
        }
    }
}

}  // namespace velandrix
