#include "definition/line_index.h"

#include <algorithm>

namespace velandrix {

bool FirstLineIndex::MakeRoom(std::size_t keys) {
    // At most two thirds full, so that a probe meets an empty slot soon; one slot always stays
    // empty, which ends every probe.
    const std::size_t needed = keys + keys / 2 + 1;
    if (slots_.size() >= needed) {
        return false;
    }
    // Growing one line at a time doubles, so that adding lines one by one stays linear.
    slots_.assign(std::max(needed, 2 * slots_.size()), 0);
    return true;
}

}  // namespace velandrix
