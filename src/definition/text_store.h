// The bytes of a definition's stored lines, one after another, with room after them where the
// next line is written while it is being cleaned.
#ifndef VELANDRIX_DEFINITION_TEXT_STORE_H
#define VELANDRIX_DEFINITION_TEXT_STORE_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace velandrix {

class TextStore {
  public:
    TextStore() = default;
    TextStore(TextStore&& other) noexcept { *this = std::move(other); }
    TextStore& operator=(TextStore&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    const char* Data() const { return bytes_.get(); }
    std::size_t Size() const { return size_; }

    // Where the bytes after the stored ones go: the line being cleaned is written there.
    char* End() { return bytes_.get() + size_; }
    // Makes room for `room` bytes after the `written` bytes already written at End(), which stay.
    // Like any change of the room, it may move the bytes.
    void Reserve(std::size_t written, std::size_t room) {
        if (capacity_ - size_ < written + room) {
            Reallocate(size_ + written + room + capacity_ / 2, std::string_view(End(), written));
        }
    }
    // Keeps `count` bytes written at End() as stored bytes.
    void Keep(std::size_t count) { size_ += count; }
    // Stores `bytes`: a line cleaned in place at End() is kept as it stands; any other text is
    // copied, also one that lies in this store.
    void Append(std::string_view bytes) {
        if (bytes.data() == End()) {
            Keep(bytes.size());
            return;
        }
        if (capacity_ - size_ < bytes.size()) {
            Reallocate(size_ + bytes.size() + capacity_ / 2, bytes);
        } else {
            std::memmove(End(), bytes.data(), bytes.size());
        }
        size_ += bytes.size();
    }
    // Gives back the room beyond the stored bytes.
    void ShrinkToFit() {
        if (capacity_ != size_) {
            Reallocate(size_);
        }
    }
    // Drops every stored byte and the room.
    void Release() {
        bytes_.reset();
        size_ = 0;
        capacity_ = 0;
    }

  private:
    // Moves the stored bytes into a new block of `capacity` bytes, then writes `tail` after them.
    void Reallocate(std::size_t capacity, std::string_view tail = {}) {
        std::unique_ptr<char[]> bytes(capacity == 0 ? nullptr : new char[capacity]);
        if (size_ > 0) {
            std::memcpy(bytes.get(), bytes_.get(), size_);
        }
        if (!tail.empty()) {
            std::memcpy(bytes.get() + size_, tail.data(), tail.size());
        }
        bytes_ = std::move(bytes);  // after the copies, so that `tail` may point into the old block
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace velandrix

#endif
