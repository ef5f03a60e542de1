#pragma once
// Bytes that stay in memory up to a limit and continue in an unnamed
// temporary file beyond it. The file has no name from the start, so it goes
// away when the spool is dropped, and also when the program is killed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::net {

class Spool {
  public:
    Spool() = default;
    ~Spool();
    Spool(Spool&& other) noexcept;
    Spool& operator=(Spool&& other) noexcept;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends; beyond `memoryLimit` bytes in memory everything moves to the
    // file. Errors carry the system's text.
    Result<void> append(std::span<const std::uint8_t> bytes, std::uint64_t memoryLimit);

    std::uint64_t size() const { return size_; }
    bool inFile() const { return fd_ >= 0; }
    // The bytes while they are in memory.
    std::string_view memory() const { return memory_; }
    // The file while they are in it (read with pread from offset 0).
    int fd() const { return fd_; }
    // The first bytes, at most `n`, wherever they are.
    std::string head(std::size_t n) const;

  private:
    Result<void> spill();

    std::string memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace scribolta::net
