#pragma once
// A PNG file the program wrote where the user chose: owner-only, decoded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/Png.h"

namespace scribolta::testing {

inline Result<image::Image> savedPng(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure("no file at " + path);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    return image::decodePng(bytes);
}

}  // namespace scribolta::testing
