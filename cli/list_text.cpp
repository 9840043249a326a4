/*
 * Fetches a comma-separated list through the caller's write operation, doubling the buffer until
 * the text fits, then drops the leading count and splits the rest into names.
 */
#include "list_text.h"

#include <string_view>

namespace velandrix::cli {
namespace {

constexpr uint32_t kFirstRoom = 1024;

std::vector<std::string> NamesAfterCount(std::string_view list) {
    std::vector<std::string> names;
    std::size_t comma = list.find(',');
    // For "2,PAN,TILT" the first comma is at 1, so PAN and then TILT are taken; "0" has no comma
    // and gives no names.
    while (comma != std::string_view::npos) {
        const std::size_t next = list.find(',', comma + 1);
        names.emplace_back(list.substr(
            comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1));
        comma = next;
    }
    return names;
}

}  // namespace

bool ListNames(const std::function<bool(char*, uint32_t*)>& write,
               std::vector<std::string>& names) {
    for (uint32_t room = kFirstRoom;; room *= 2) {
        std::string buffer(room, '\0');
        uint32_t length = room;
        if (!write(buffer.data(), &length)) {
            return false;
        }
        // A length below the room means the whole text and its NUL were written.
        if (length < room) {
            // The NUL is counted in the length, hence the minus one.
            names = NamesAfterCount(std::string_view(buffer.data(), length - 1));
            return true;
        }
    }
}

}  // namespace velandrix::cli
