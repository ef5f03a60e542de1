#pragma once
// The program's icon as PNG images of the sizes desktops ask for.

#include <array>
#include <cstdint>
#include <span>

namespace scribolta::shell {

struct ProgramIcon {
    int size;  // pixels on each side
    std::span<const std::uint8_t> png;
};

std::array<ProgramIcon, 7> programIcons();

}  // namespace scribolta::shell
