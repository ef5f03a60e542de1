#pragma once
// A queue of bytes on one growable block, for what a connection has
// received but not parsed, or encrypted but not sent. Its memory can be
// given back whenever it is empty.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace scribolta::net::detail {

class ByteQueue {
  public:
    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return begin_ == end_; }
    std::span<const std::uint8_t> bytes() const { return {data_.get() + begin_, size()}; }

    // Room for at least `want` more bytes at the end; commit() what was
    // filled.
    std::span<std::uint8_t> space(std::size_t want) {
        if (capacity_ - end_ < want) makeRoom(want);
        return {data_.get() + end_, capacity_ - end_};
    }
    void commit(std::size_t n) { end_ += n; }
    void append(const void* bytes, std::size_t n) {
        auto room = space(n);
        std::memcpy(room.data(), bytes, n);
        commit(n);
    }
    void consume(std::size_t n) {
        begin_ += std::min(n, size());
        if (begin_ == end_) begin_ = end_ = 0;
    }
    // Grows the block ahead of appends whose total is known.
    void reserve(std::size_t n) {
        if (capacity_ - end_ < n) makeRoom(n);
    }
    void release() {
        if (!empty()) return;
        data_.reset();
        capacity_ = 0;
    }

  private:
    void makeRoom(std::size_t want) {
        const std::size_t held = size();
        if (begin_ > 0 && capacity_ - held >= want) {
            std::memmove(data_.get(), data_.get() + begin_, held);
        } else {
            std::size_t grown = std::max({capacity_ * 2, held + want, std::size_t{4096}});
            auto fresh = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
            if (held > 0) std::memcpy(fresh.get(), data_.get() + begin_, held);
            data_ = std::move(fresh);
            capacity_ = grown;
        }
        begin_ = 0;
        end_ = held;
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

}  // namespace scribolta::net::detail
